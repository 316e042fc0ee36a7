// Field, command and error names, and the text dump of a message.
#include "core/msgnames.h"

#include "core/message_body.h"
#include "core/stream.h"

#include <stdio.h>

namespace zq {

namespace {

struct Name {
    unsigned value;
    char const* text;
};

Name const fieldNames[] = {
    {0xFF0001, "SYS_TO"},       {0xFF0002, "SYS_FROM"},     {0xFF0003, "SYS_TYPE"},
    {0xFF0004, "SYS_STATUS"},   {0xFF0005, "SYS_REPLYEXP"}, {0xFF0006, "SYS_REQID"},
    {0xFF0007, "SYS_CMD"},      {0xFF0008, "SYS_ERRNO"},    {0xFF0009, "SYS_ERRSTR"},
    {0xFF000A, "SYS_USER"},     {0xFF000B, "SYS_POLICY"},   {0xFF000D, "SYS_CTRL"},
    {0xFF000F, "SYS_CTRL_ARG"}, {0xFF0013, "SYS_RADDR6"},   {0xFE0001, "STD_ID"},
    {0xFE0002, "STD_OBJS"},     {0xFE0003, "STD_GETALLID"}, {0xFE0004, "STD_GETALLNO"},
    {0xFE0005, "STD_NEXTID"},   {0xFE0006, "STD_UNDOID"},   {0xFE0007, "STD_DYNAMIC"},
    {0xFE0008, "STD_INACTIVE"}, {0xFE0009, "STD_DESCR"},    {0xFE000A, "STD_DISABLED"},
    {0xFE000B, "STD_FINISHED"}, {0xFE0013, "STD_DEAD"},
};

Name const commandNames[] = {
    {0xFE0000, "CMD_NOOP"},   {0xFE0001, "CMD_GETPOLICIES"}, {0xFE0002, "CMD_GETOBJ"},
    {0xFE0003, "CMD_SETOBJ"}, {0xFE0004, "CMD_GETALL"},      {0xFE0005, "CMD_ADDOBJ"},
    {0xFE0006, "CMD_REMOVEOBJ"}, {0xFE0007, "CMD_MOVEOBJ"},  {0xFE000B, "CMD_NOTIFY"},
    {0xFE000D, "CMD_GET"},    {0xFE000E, "CMD_SET"},         {0xFE000F, "CMD_START"},
    {0xFE0010, "CMD_POLL"},   {0xFE0011, "CMD_CANCEL"},      {0xFE0016, "CMD_RESET"},
};

Name const errorNames[] = {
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

template <size_t N>
char const* lookup(Name const (&names)[N], unsigned value)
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
    if (char const* text = lookup(fieldNames, low))
        return text;
    char const* space;
    switch (low >> 16) {
    case 0: space = "global"; break;
    case 0xFD: space = "local"; break;
    case 0xFE: space = "std"; break;
    case 0xFF: space = "sys"; break;
    default: space = "ns"; break;
    }
    snprintf(nameBuffer, sizeof nameBuffer, "%s(%d)", space, int(low & 0xFFFF));
    return nameBuffer;
}

char const* commandName(unsigned value) { return lookup(commandNames, value); }
char const* errorName(unsigned value) { return lookup(errorNames, value); }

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
unsigned secretKey(unsigned id)
{
    return id & (TypeMask | 0xFFFFFF);
}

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

// ---------------------------------------------------------------- dump

namespace {

void indent(ostream& out, char const* prefix, int depth)
{
    out << prefix;
    for (int i = 0; i < depth; ++i)
        out << "    ";
}

void writeAddr6(ostream& out, addr6 const& a)
{
    char text[16 * 3 + 1];
    for (int i = 0; i < 16; ++i)
        snprintf(text + 3 * i, 4, "%2.2x:", a.bytes[i]);
    text[16 * 3 - 1] = 0;  // the last colon goes
    out << text;
}

void writeSecret(ostream& out, size_t size)
{
    out << "<secret, " << unsigned(size) << (size == 1 ? " byte>" : " bytes>");
}

// The size of a scalar value, or of one array element's.
template <class T>
size_t valueSize(T const&)
{
    return sizeof(T);
}
size_t valueSize(string const& s) { return s.size(); }
size_t valueSize(bytes const& b) { return b.size(); }
size_t valueSize(flat_message const& m) { return m.size(); }

template <class T>
void writeSecretSizes(ostream& out, vector<T> const& elements)
{
    for (T const& e : elements) {
        writeSecret(out, valueSize(e));
        out << ", ";
    }
}

char const* typeWord(unsigned id)
{
    switch (id & TypeMask) {
    case U64Type: return "u64";
    case Addr6Type: return "addr6";
    case StringType: return "string";
    case RawType: return "raw";
    case MessageType: return "message";
    case BoolArrayType: return "bool[]";
    case U32ArrayType: return "u32[]";
    case U64ArrayType: return "u64[]";
    case Addr6ArrayType: return "addr6[]";
    case StringArrayType: return "string[]";
    case RawArrayType: return "raw[]";
    case MessageArrayType: return "message[]";
    }
    return "?";
}

// The line of a secret scalar or array: its type word and name as on any
// other line, then only the size of its value or of each element. (A raw
// value is a byte vector too, so the caller says which list n is on.)
void dumpSecretNode(ostream& out, Node const* n, char const* name, bool array)
{
    out << " " << typeWord(n->id) << " [" << name << "]=";
    withValueType(n->id, [&](auto tag) {
        auto const& value = nodeValue<typename decltype(tag)::type>(n);
        if constexpr (requires { writeSecretSizes(out, value); }) {
            if (array) {
                writeSecretSizes(out, value);
                return;
            }
        }
        writeSecret(out, valueSize(value));
    });
    out << endl;
}

void dumpNested(ostream& out, char const* prefix, int depth, flat_message const& flat)
{
    if (depth > message::maxDumpDepth) {
        // A hostile peer can nest thousands of levels; the stack cannot.
        indent(out, prefix, depth);
        out << "--- zq::message nested too deep, not shown ---" << endl;
        return;
    }
    message(flat).dump(out, prefix, depth);
}

}  // namespace

void message::dump(ostream& out, char const* prefix, int depth) const
{
    if (!prefix)
        prefix = "";
    indent(out, prefix, depth);
    out << "--- zq::message --------" << endl;

    b->forEachBool([&](unsigned id, bool v) {
        indent(out, prefix, depth);
        out << " bool [" << fieldName(id) << "]=";
        if (isSecretField(id)) {
            writeSecret(out, 1);
            out << endl;
            return;
        }
        out << (v ? "true" : "false") << endl;
    });
    b->u32s.forEach([&](TableEntry const& e) {
        indent(out, prefix, depth);
        out << " u32 [" << fieldName(e.id) << "]=";
        if (isSecretField(e.id)) {
            writeSecret(out, 4);
            out << endl;
            return;
        }
        out.setf(ios::dec, ios::basefield);
        out << u32ValueText(e.id, e.u) << endl;
    });

    for (Node const* n = b->scalars; n; n = n->next) {
        indent(out, prefix, depth);
        char const* name = fieldName(n->id);
        if (isSecretField(n->id)) {
            dumpSecretNode(out, n, name, false);
            continue;
        }
        switch (n->id & TypeMask) {
        case U64Type:
            out << " u64 [" << name << "]=" << nodeValue<unsigned long long>(n) << endl;
            break;
        case Addr6Type:
            out << " addr6 [" << name << "]=";
            writeAddr6(out, nodeValue<addr6>(n));
            out << endl;
            break;
        case StringType:
            out << " string [" << name << "]=" << nodeValue<string>(n) << endl;
            break;
        case RawType:
            out << " raw [" << name << "]=#" << (unsigned)nodeValue<bytes>(n).size() << endl;
            break;
        case MessageType:
            out << " message [" << name << "]..." << endl;
            dumpNested(out, prefix, depth + 1, nodeValue<flat_message>(n));
            break;
        }
    }

    for (Node const* n = b->arrays; n; n = n->next) {
        indent(out, prefix, depth);
        char const* name = fieldName(n->id);
        if (isSecretField(n->id)) {
            dumpSecretNode(out, n, name, true);
            continue;
        }
        switch (n->id & TypeMask) {
        case BoolArrayType:
            out << " bool[] [" << name << "]=";
            for (unsigned char v : nodeValue<vector<unsigned char>>(n))
                out << (v ? "true" : "false") << ", ";
            break;
        case U32ArrayType:
            out << " u32[] [" << name << "]=";
            for (unsigned v : nodeValue<vector<unsigned>>(n))
                out << v << ", ";
            break;
        case U64ArrayType:
            out << " u64[] [" << name << "]=";
            for (unsigned long long v : nodeValue<vector<unsigned long long>>(n))
                out << v << ", ";
            break;
        case Addr6ArrayType:
            out << " addr6[] [" << name << "]=";
            for (addr6 const& v : nodeValue<vector<addr6>>(n)) {
                writeAddr6(out, v);
                out << ", ";
            }
            break;
        case StringArrayType:
            out << " string[] [" << name << "]=";
            for (string const& v : nodeValue<vector<string>>(n))
                out << v << ", ";
            break;
        case RawArrayType:
            out << " raw[] [" << name << "]=";
            for (bytes const& v : nodeValue<vector<bytes>>(n))
                out << "#" << (unsigned)v.size() << ", ";
            break;
        case MessageArrayType:
            out << " message[] [" << name << "].." << endl;
            for (flat_message const& v : nodeValue<vector<flat_message>>(n))
                dumpNested(out, prefix, depth + 1, v);
            break;
        }
        out << endl;
    }

    indent(out, prefix, depth);
    out << "------------------------" << endl;
}

string dumpText(message const& m, char const* prefix, int depth)
{
    ostringstream out;
    m.dump(out, prefix, depth);
    return out.str();
}

}  // namespace zq
