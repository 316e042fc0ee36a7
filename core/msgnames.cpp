// Field, command and error names, and the secret field registry.
#include "core/msgnames.h"

#include <stdio.h>

namespace zq {

namespace {

struct Name {
    unsigned value;
    char const* text;
};

Name const kFieldNames[] = {
    {0xFF0001, "SYS_TO"},
    {0xFF0002, "SYS_FROM"},
    {0xFF0003, "SYS_TYPE"},
    {0xFF0004, "SYS_STATUS"},
    {0xFF0005, "SYS_REPLYEXP"},
    {0xFF0006, "SYS_REQID"},
    {0xFF0007, "SYS_CMD"},
    {0xFF0008, "SYS_ERRNO"},
    {0xFF0009, "SYS_ERRSTR"},
    {0xFF000A, "SYS_USER"},
    {0xFF000B, "SYS_POLICY"},
    {0xFF000D, "SYS_CTRL"},
    {0xFF000F, "SYS_CTRL_ARG"},
    {0xFF0013, "SYS_RADDR6"},
    {0xFE0001, "STD_ID"},
    {0xFE0002, "STD_OBJS"},
    {0xFE0003, "STD_GETALLID"},
    {0xFE0004, "STD_GETALLNO"},
    {0xFE0005, "STD_NEXTID"},
    {0xFE0006, "STD_UNDOID"},
    {0xFE0007, "STD_DYNAMIC"},
    {0xFE0008, "STD_INACTIVE"},
    {0xFE0009, "STD_DESCR"},
    {0xFE000A, "STD_DISABLED"},
    {0xFE000B, "STD_FINISHED"},
    {0xFE0013, "STD_DEAD"},
};

Name const kCommandNames[] = {
    {0xFE0000, "CMD_NOOP"},
    {0xFE0001, "CMD_GETPOLICIES"},
    {0xFE0002, "CMD_GETOBJ"},
    {0xFE0003, "CMD_SETOBJ"},
    {0xFE0004, "CMD_GETALL"},
    {0xFE0005, "CMD_ADDOBJ"},
    {0xFE0006, "CMD_REMOVEOBJ"},
    {0xFE0007, "CMD_MOVEOBJ"},
    {0xFE000B, "CMD_NOTIFY"},
    {0xFE000D, "CMD_GET"},
    {0xFE000E, "CMD_SET"},
    {0xFE000F, "CMD_START"},
    {0xFE0010, "CMD_POLL"},
    {0xFE0011, "CMD_CANCEL"},
    {0xFE0016, "CMD_RESET"},
};

Name const kErrorNames[] = {
    {0, "ERROR_OK"},
    {0xFE0001, "ERROR_UNKNOWN"},
    {0xFE0002, "ERROR_BRKPATH"},
    {0xFE0003, "ERROR_NOTIMP"},
    {0xFE0004, "ERROR_UNKNOWNID"},
    {0xFE0005, "ERROR_MISSING"},
    {0xFE0006, "ERROR_FAILED"},
    {0xFE0007, "ERROR_EXISTS"},
    {0xFE0009, "ERROR_NOTALLOWED"},
    {0xFE000A, "ERROR_TOOBIG"},
    {0xFE000B, "ERROR_UNKNOWNNEXTID"},
    {0xFE000C, "ERROR_BUSY"},
    {0xFE000D, "ERROR_TIMEOUT"},
};

template <size_t N> char const* lookup(Name const (&names)[N], unsigned value)
{
    for (Name const& n : names)
        if (n.value == value)
            return n.text;
    return nullptr;
}

char nameBuffer[80];
char valueBuffer[80];

}  // namespace

char const* fieldName(unsigned id)
{
    unsigned low = id & 0xFFFFFF;
    if (char const* text = lookup(kFieldNames, low))
        return text;
    char const* space;
    switch (low >> 16) {
    case 0:
        space = "global";
        break;
    case 0xFD:
        space = "local";
        break;
    case 0xFE:
        space = "std";
        break;
    case 0xFF:
        space = "sys";
        break;
    default:
        space = "ns";
        break;
    }
    snprintf(nameBuffer, sizeof nameBuffer, "%s(%d)", space, int(low & 0xFFFF));
    return nameBuffer;
}

char const* commandName(unsigned value) { return lookup(kCommandNames, value); }
char const* errorName(unsigned value) { return lookup(kErrorNames, value); }

char const* u32ValueText(unsigned id, unsigned value)
{
    char const* text = nullptr;
    switch (id & 0xFFFFFF) {
    case 0xFF0003:  // SYS_TYPE: a type, else as a command
        text = value == TYPE_REQUEST ? "TYPE_REQUEST" : value == TYPE_REPLY ? "TYPE_REPLY" : nullptr;
        if (!text)
            text = commandName(value);
        if (!text)
            text = errorName(value);
        break;
    case 0xFF0004:  // SYS_STATUS: a status, else as a command
        text = value == STATUS_OK ? "STATUS_OK" : value == STATUS_ERROR ? "STATUS_ERROR" : nullptr;
        if (!text)
            text = commandName(value);
        if (!text)
            text = errorName(value);
        break;
    case 0xFF0007:  // SYS_CMD: a command, else as an error
        text = commandName(value);
        if (!text)
            text = errorName(value);
        break;
    case 0xFF0008:
        text = errorName(value);
        break;
    }
    if (text)
        return text;
    // The bytes as they lie in memory, lowest first: an IPv4 address value.
    snprintf(valueBuffer, sizeof valueBuffer, "%d 0x%x %u.%u.%u.%u", int(value), value, value & 0xFF,
        (value >> 8) & 0xFF, (value >> 16) & 0xFF, value >> 24);
    return valueBuffer;
}

// ---------------------------------------------------------------- secrets

namespace {

// Type, namespace and number: the flat form's short bit and the reader's
// key bits do not make a secret field a different one.
unsigned secretKey(unsigned id) { return id & (TypeMask | 0xFFFFFF); }

// Built on first use, so that marking from another file's static
// initialisation finds it ready.
vector<unsigned>& secretFields()
{
    static vector<unsigned> fields;
    return fields;
}

}  // namespace

void markSecretField(unsigned id)
{
    if (!isSecretField(id))
        secretFields().push_back(secretKey(id));
}

bool isSecretField(unsigned id)
{
    for (unsigned key : secretFields())
        if (key == secretKey(id))
            return true;
    return false;
}

}  // namespace zq
