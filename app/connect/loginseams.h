// What the login sequence asks of the system and of the session start, so
// that it runs (and is tested) without either. The start-up installs the
// real ones; a seam left null counts as a failure of that step.
#pragma once

#include "core/loginresult.h"
#include "core/message.h"
#include "core/string.h"

class Connection;
class DescriptorList;
class IProxy;
class IWindow;

struct LoginSeams {
    // startSession of the session start.
    bool (*startSession)(zq::message const& params, IWindow* window, DescriptorList* list, Connection* link);
    // handOffToNewInstance: a new process of the program takes params.
    bool (*handOff)(zq::message const& params);
    // The shell's "open" of a web address; the process then ends with 0.
    void (*openWebPage)(string const& url);
    // The legacy channel becomes the router's proxy.
    IProxy* (*createLegacyChannel)();
    // The skin text rebuilds the label tree.
    void (*loadSkin)(char const* text, unsigned length);
    // What the device at peer (Connection::peer's text), reached through
    // the connect-to host host, proved in its secure logins before
    // (securehosts.h): a later attempt there that offers less is refused:
    // no secure login after one (rather than the legacy channel), the
    // unsalted login after the salted one. place: where the record says so,
    // for the refusal to name (secureHostPlace). Null keeps the record for
    // this process only.
    LoginProof (*provenBefore)(string const& peer, string const& host, string& place);
    void (*noteProof)(string const& peer, LoginProof proof);
    // The user's own secret that credentialTag keys the description cache's
    // names with (kCacheKeyLength bytes); false when there is none. Null or
    // false: no device's files are kept for a later session.
    bool (*cacheKey)(unsigned char* key);
};

LoginSeams& loginSeams();

// The web address the shell may open for a connect-to text that begins with
// "http://": "http://" + host [+ ":" + port] + "/" when the text names a
// plain host name, IPv4 address or bracketed IPv6 address with an optional
// port, else empty. Paths, queries, user names and anything the shell could
// read as more than an address are left out.
string plainWebAddress(string const& text);

// The system's seams (the session start, the hand-off, the shell, the label
// tree); Windows only.
void installSystemLoginSeams();
