// The text dump of a message: full for our own messages, bounded for the log
// of messages from outside.
#include "core/message.h"

#include "core/message_private.h"
#include "core/msgnames.h"
#include "core/stream.h"

#include <stdio.h>

namespace zq {

// The dump's way to the body of a message.
struct MessageDumper {
    static message::body const* bodyOf(message const& m) { return m.b; }
};

namespace {

// Where the lines of a dump go. Unbounded, straight to the stream, each line
// flushed. Bounded, each line is made apart and let through while the line
// and byte budget lasts (a line that does not fit is cut); then the walk
// stops, and nothing is flushed before the end.
class DumpSink {
public:
    explicit DumpSink(ostream& out) : out(out), bounded(false) {}
    DumpSink(ostream& out, unsigned lines, size_t bytes)
        : out(out), bounded(true), linesLeft(lines), bytesLeft(bytes)
    {
    }

    // The stream of the line being made.
    ostream& text() { return bounded ? line : out; }

    void endLine()
    {
        if (!bounded) {
            out << endl;
            return;
        }
        string made = line.str();
        line.str(string());
        if (cut)
            return;
        size_t n = made.size();
        if (linesLeft == 0 || n + 1 > bytesLeft) {
            cut = true;
            n = linesLeft == 0 || bytesLeft == 0 ? 0 : bytesLeft - 1;
        }
        if (n) {
            out.write(made.c_str(), n);
            out.put('\n');
            bytesLeft -= n + 1;
            linesLeft -= 1;
        }
    }

    // Nothing more gets through: the walk may stop.
    bool done() const { return cut; }

private:
    ostream& out;
    bool bounded;
    bool cut = false;
    unsigned linesLeft = 0;
    size_t bytesLeft = 0;
    ostringstream line;
};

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
template <class T> size_t valueSize(T const&) { return sizeof(T); }
size_t valueSize(string const& s) { return s.size(); }
size_t valueSize(bytes const& b) { return b.size(); }
size_t valueSize(flat_message const& m) { return m.size(); }

template <class T> void writeSecretSizes(ostream& out, vector<T> const& elements)
{
    for (T const& e : elements) {
        writeSecret(out, valueSize(e));
        out << ", ";
    }
}

char const* typeWord(unsigned id)
{
    switch (id & TypeMask) {
    case U64Type:
        return "u64";
    case Addr6Type:
        return "addr6";
    case StringType:
        return "string";
    case RawType:
        return "raw";
    case MessageType:
        return "message";
    case BoolArrayType:
        return "bool[]";
    case U32ArrayType:
        return "u32[]";
    case U64ArrayType:
        return "u64[]";
    case Addr6ArrayType:
        return "addr6[]";
    case StringArrayType:
        return "string[]";
    case RawArrayType:
        return "raw[]";
    case MessageArrayType:
        return "message[]";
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
}

void dumpBody(DumpSink& sink, message::body const* b, char const* prefix, int depth);

void dumpNested(DumpSink& sink, char const* prefix, int depth, flat_message const& flat)
{
    if (depth > message::kMaxDumpDepth) {
        // A hostile peer can nest thousands of levels; the stack cannot.
        indent(sink.text(), prefix, depth);
        sink.text() << "--- zq::message nested too deep, not shown ---";
        sink.endLine();
        return;
    }
    message nested(flat);
    dumpBody(sink, MessageDumper::bodyOf(nested), prefix, depth);
}

// The line (or lines) of one scalar or array field.
void dumpNode(DumpSink& sink, Node const* n, char const* prefix, int depth)
{
    ostream& out = sink.text();
    indent(out, prefix, depth);
    char const* name = fieldName(n->id);
    if (isSecretField(n->id)) {
        dumpSecretNode(out, n, name, (n->id & ArrayBit) != 0);
        sink.endLine();
        return;
    }
    switch (n->id & TypeMask) {
    case U64Type:
        out << " u64 [" << name << "]=" << nodeValue<unsigned long long>(n);
        break;
    case Addr6Type:
        out << " addr6 [" << name << "]=";
        writeAddr6(out, nodeValue<addr6>(n));
        break;
    case StringType:
        out << " string [" << name << "]=";
        // Whole: a bounded dump cuts its lines itself.
        writeLogText(out, nodeValue<string>(n), size_t(-1));
        break;
    case RawType:
        out << " raw [" << name << "]=#" << (unsigned)nodeValue<bytes>(n).size();
        break;
    case MessageType:
        out << " message [" << name << "]...";
        sink.endLine();
        dumpNested(sink, prefix, depth + 1, nodeValue<flat_message>(n));
        return;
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
        for (string const& v : nodeValue<vector<string>>(n)) {
            writeLogText(out, v, size_t(-1));
            out << ", ";
        }
        break;
    case RawArrayType:
        out << " raw[] [" << name << "]=";
        for (bytes const& v : nodeValue<vector<bytes>>(n))
            out << "#" << (unsigned)v.size() << ", ";
        break;
    case MessageArrayType:
        out << " message[] [" << name << "]..";
        sink.endLine();
        for (flat_message const& v : nodeValue<vector<flat_message>>(n)) {
            if (sink.done())
                break;
            dumpNested(sink, prefix, depth + 1, v);
        }
        break;
    }
    // The line ends after the values, or stands empty after the
    // elements of a message array.
    sink.endLine();
}

void dumpBody(DumpSink& sink, message::body const* b, char const* prefix, int depth)
{
    ostream& out = sink.text();
    indent(out, prefix, depth);
    out << "--- zq::message --------";
    sink.endLine();

    b->forEachBool([&](unsigned id, bool v) {
        if (sink.done())
            return;
        indent(out, prefix, depth);
        out << " bool [" << fieldName(id) << "]=";
        if (isSecretField(id))
            writeSecret(out, 1);
        else
            out << (v ? "true" : "false");
        sink.endLine();
    });
    b->u32s.forEach([&](TableEntry const& e) {
        if (sink.done())
            return;
        indent(out, prefix, depth);
        out << " u32 [" << fieldName(e.id) << "]=";
        if (isSecretField(e.id)) {
            writeSecret(out, 4);
        } else {
            out.setf(ios::dec, ios::basefield);
            out << u32ValueText(e.id, e.u);
        }
        sink.endLine();
    });

    // Scalars, then arrays.
    for (Node const* list : {b->scalars, b->arrays}) {
        for (Node const* n = list; n && !sink.done(); n = n->next)
            dumpNode(sink, n, prefix, depth);
    }

    if (sink.done())
        return;
    indent(out, prefix, depth);
    out << "------------------------";
    sink.endLine();
}

}  // namespace

void message::dump(ostream& out, char const* prefix, int depth) const
{
    DumpSink sink(out);
    dumpBody(sink, b, prefix ? prefix : "", depth);
}

void message::dumpBounded(ostream& out, char const* prefix, unsigned maxLines, unsigned maxBytes) const
{
    if (!prefix)
        prefix = "";
    DumpSink sink(out, maxLines, maxBytes);
    dumpBody(sink, b, prefix, 0);
    if (sink.done()) {
        vector<unsigned char> flat;
        flattenToVector(flat);
        out << prefix << "... (" << unsigned(flat.size()) << " bytes)\n";
    }
    out.flush();
}

string dumpText(message const& m, char const* prefix, int depth)
{
    ostringstream out;
    m.dump(out, prefix, depth);
    return out.str();
}

}  // namespace zq
