// Names of the system and standard message fields, of the commands and of
// the error codes: the vocabulary of routing and of the object protocol, and
// the names the message dump prints.
#pragma once

#include "core/message.h"
#include "core/platform.h"

namespace zq {

// System fields (namespace 0xff), with the types the router uses.
constexpr u32_array_id SYS_TO(0xFF0001);
constexpr u32_array_id SYS_FROM(0xFF0002);
constexpr u32_id SYS_TYPE(0xFF0003);
constexpr u32_id SYS_STATUS(0xFF0004);
constexpr bool_id SYS_REPLYEXP(0xFF0005);
constexpr u32_id SYS_REQID(0xFF0006);
constexpr u32_id SYS_CMD(0xFF0007);
constexpr u32_id SYS_ERRNO(0xFF0008);
constexpr string_id SYS_ERRSTR(0xFF0009);

// Standard fields (namespace 0xfe) whose type is fixed by the object protocol.
constexpr u32_id STD_ID(0xFE0001);
constexpr message_array_id STD_OBJS(0xFE0002);
constexpr u32_id STD_GETALLID(0xFE0003);
constexpr u32_id STD_NEXTID(0xFE0005);
constexpr bool_id STD_DYNAMIC(0xFE0007);
constexpr bool_id STD_INACTIVE(0xFE0008);
constexpr string_id STD_DESCR(0xFE0009);
constexpr bool_id STD_DISABLED(0xFE000A);
constexpr bool_id STD_FINISHED(0xFE000B);
constexpr u32_id STD_DEAD(0xFE0013);

// Values of SYS_TYPE and SYS_STATUS.
constexpr unsigned TYPE_REQUEST = 1;
constexpr unsigned TYPE_REPLY = 2;
constexpr unsigned STATUS_OK = 1;
constexpr unsigned STATUS_ERROR = 2;

// Commands (values of SYS_CMD).
constexpr unsigned CMD_NOOP = 0xFE0000;
constexpr unsigned CMD_GETPOLICIES = 0xFE0001;
constexpr unsigned CMD_GETOBJ = 0xFE0002;
constexpr unsigned CMD_SETOBJ = 0xFE0003;
constexpr unsigned CMD_GETALL = 0xFE0004;
constexpr unsigned CMD_ADDOBJ = 0xFE0005;
constexpr unsigned CMD_REMOVEOBJ = 0xFE0006;
constexpr unsigned CMD_MOVEOBJ = 0xFE0007;
constexpr unsigned CMD_NOTIFY = 0xFE000B;
constexpr unsigned CMD_GET = 0xFE000D;
constexpr unsigned CMD_SET = 0xFE000E;
constexpr unsigned CMD_START = 0xFE000F;
constexpr unsigned CMD_POLL = 0xFE0010;
constexpr unsigned CMD_CANCEL = 0xFE0011;
constexpr unsigned CMD_RESET = 0xFE0016;

// Error codes (values of SYS_ERRNO). core/platform.h keeps winerror.h's
// macros of the same names out of the way: the device's names win.
constexpr unsigned ERROR_OK = 0;
constexpr unsigned ERROR_UNKNOWN = 0xFE0001;
constexpr unsigned ERROR_BRKPATH = 0xFE0002;
constexpr unsigned ERROR_NOTIMP = 0xFE0003;
constexpr unsigned ERROR_UNKNOWNID = 0xFE0004;
constexpr unsigned ERROR_MISSING = 0xFE0005;
constexpr unsigned ERROR_FAILED = 0xFE0006;
constexpr unsigned ERROR_EXISTS = 0xFE0007;
constexpr unsigned ERROR_NOTALLOWED = 0xFE0009;
constexpr unsigned ERROR_TOOBIG = 0xFE000A;
constexpr unsigned ERROR_UNKNOWNNEXTID = 0xFE000B;
constexpr unsigned ERROR_BUSY = 0xFE000C;
constexpr unsigned ERROR_TIMEOUT = 0xFE000D;

// The name of a field by the low 24 bits of its id ("SYS_TO", "STD_ID"), or
// "global(5)", "sys(12)", "ns(3)" for others. The fallback text lives in one
// static buffer that the next call overwrites: use it at once.
char const* fieldName(unsigned id);

// "CMD_GETALL" and the like, or null when value is no command.
char const* commandName(unsigned value);
// "ERROR_OK" and the like, or null when value is no error code.
char const* errorName(unsigned value);

// The dump's text of a u32 value of field id: names for SYS_TYPE, SYS_STATUS,
// SYS_CMD and SYS_ERRNO, else "%d 0x%x a.b.c.d". The numeric text lives in a
// second static buffer that the next call overwrites.
char const* u32ValueText(unsigned id, unsigned value);

// Fields whose values no log may show (key material, passwords, proofs):
// the dump writes only their size, as "<secret, 36 bytes>", per element for
// arrays. A field is known by its type, namespace and number, so raw field 2
// being secret leaves u32 field 2 shown. Marking twice changes nothing and
// nothing is ever unmarked; mark at start-up, on the thread that dumps.
void markSecretField(unsigned id);
bool isSecretField(unsigned id);

// The text of message::dump as a string.
string dumpText(message const& m, char const* prefix = "", int depth = 0);

}  // namespace zq
