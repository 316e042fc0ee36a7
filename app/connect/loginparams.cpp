// The parts of the login sequence that only read texts and messages.
#include "app/connect/login.h"
#include "app/connect/loginseams.h"

namespace {

// The login reply's fields that describe the device (versions, board,
// skin); whatever else a reply carries must not reach the credentials, the
// link or the hand-off state of the parameters.
bool deviceField(unsigned number)
{
    // This list decides what a reply may change: a number added here lets the device overwrite
    // that parameter. A number above 38 also needs the loop bound in mergeLoginReply raised.
    return number == 2 || number == 11 || (number >= 17 && number <= 24) || number == 28 || number == 38;
}

template <class Id> void copyField(zq::message& to, zq::message const& from, Id id)
{
    // A field missing from the reply is skipped, so the parameter keeps its earlier value instead
    // of being replaced by a default.
    if (from.has(id))
        to.set(id, from.get(id));
}

// Plain ASCII ranges, independent of the locale. Characters such as '@', '%', '?', quotes and
// spaces fail, which is how plainWebAddress refuses user names and queries.
bool hostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

}  // namespace

void mergeLoginReply(zq::message& params, zq::message const& reply)
{
    for (unsigned number = 0; number <= 38; ++number) {
        if (!deviceField(number))
            continue;
        // The loop knows only the number, not the type the reply used, so each number is tried
        // under every id type.
        copyField(params, reply, zq::bool_id(number));
        copyField(params, reply, zq::u32_id(number));
        copyField(params, reply, zq::u64_id(number));
        copyField(params, reply, zq::string_id(number));
        copyField(params, reply, zq::message_id(number));
        copyField(params, reply, zq::raw_id(number));
        copyField(params, reply, zq::bool_array_id(number));
        copyField(params, reply, zq::u32_array_id(number));
        copyField(params, reply, zq::u64_array_id(number));
        copyField(params, reply, zq::string_array_id(number));
        copyField(params, reply, zq::message_array_id(number));
        copyField(params, reply, zq::raw_array_id(number));
        if (reply.has(zq::addr6_id(number)))
            params.set(zq::addr6_id(number), reply.get(zq::addr6_id(number)));
        if (reply.has(zq::addr6_array_id(number)))
            params.set(zq::addr6_array_id(number), reply.get(zq::addr6_array_id(number)));
    }
}

string plainWebAddress(string const& text)
{
    static char const scheme[] = "http://";
    if (!text.startsWith(scheme))
        return string();
    // sizeof counts the terminating zero, so 8 - 1 skips the seven characters of the scheme.
    string rest = text.substr(sizeof scheme - 1);
    // Only the authority counts; a path after it is dropped.
    uint32_t slash = rest.find('/');
    if (slash != string::npos)
        rest = rest.substr(0, slash);
    string host = rest, port;
    // A bracketed host contains colons itself, so the port is looked for only after the closing
    // bracket.
    if (rest.startsWith("[")) {
        uint32_t close = rest.find(']');
        if (close == string::npos)
            return string();
        host = rest.substr(0, close + 1);
        for (uint32_t i = 1; i < close; ++i) {
            char c = host[i];
            bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            if (!hex && c != ':' && c != '.')
                return string();
        }
        // "[]" passes the loop above without a single check, so it is refused here.
        if (close == 1)
            return string();
        string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':')
                return string();
            port = after.substr(1);
        }
    } else {
        uint32_t colon = rest.find(':');
        if (colon != string::npos) {
            host = rest.substr(0, colon);
            port = rest.substr(colon + 1);
        }
        if (host.empty() || host[0] == '-' || host[0] == '.')
            return string();
        for (uint32_t i = 0; i < host.size(); ++i)
            if (!hostCharacter(host[i]))
                return string();
    }
    // "host:" leaves port empty, just like "host", and would otherwise pass as an address without
    // a port.
    if (!rest.empty() && rest[rest.size() - 1] == ':')
        return string();
    if (!port.empty()) {
        // Five digits give at most 99999, so value cannot overflow before the range check below.
        if (port.size() > 5)
            return string();
        unsigned value = 0;
        for (uint32_t i = 0; i < port.size(); ++i) {
            if (port[i] < '0' || port[i] > '9')
                return string();
            value = value * 10 + unsigned(port[i] - '0');
        }
        if (value == 0 || value > 65535)
            return string();
        return "http://" + host + ":" + port + "/";
    }
    return "http://" + host + "/";
}
