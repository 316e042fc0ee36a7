// What the login sequence asks of the system and of the session start, so
// that it runs (and is tested) without either: hooks (core/hook.h) the
// program's start-up binds (app/connect/win/loginsystem.h), each used
// unbound stops the program with its name; tests bind their own. Each
// setter answers the one before.
#pragma once

#include "core/loginresult.h"
#include "core/message.h"
#include "core/string.h"

class Connection;
class DescriptorList;
class IProxy;
class IWindow;

// startSession of the session start.
typedef bool (*SessionStarter)(
    zq::message const& params, IWindow* window, DescriptorList* list, Connection* link);
SessionStarter setSessionStarter(SessionStarter start);
// handOffToNewInstance: a new process of the program takes params.
typedef bool (*SessionHandOff)(zq::message const& params);
SessionHandOff setSessionHandOff(SessionHandOff handOff);
// The shell's "open" of a web address; the process then ends with 0.
typedef void (*WebPageOpener)(string const& url);
WebPageOpener setWebPageOpener(WebPageOpener open);
// The legacy channel becomes the router's proxy.
typedef IProxy* (*LegacyChannelMaker)();
LegacyChannelMaker setLegacyChannelMaker(LegacyChannelMaker make);
// The skin text rebuilds the label tree.
typedef void (*SkinLoader)(char const* text, unsigned length);
SkinLoader setSkinLoader(SkinLoader load);
// What the device at peer (Connection::peer's text), reached through the
// connect-to host host, proved in its secure logins before (securehosts.h):
// a later attempt there that offers less is refused: no secure login after
// one (rather than the legacy channel), the unsalted login after the salted
// one. place: where the record says so, for the refusal to name
// (secureHostPlace).
typedef LoginProof (*ProofLookup)(string const& peer, string const& host, string& place);
ProofLookup setProofLookup(ProofLookup lookup);
typedef void (*ProofNote)(string const& peer, LoginProof proof);
ProofNote setProofNote(ProofNote note);
// The user's own secret that credentialTag keys the description cache's
// names with (kCacheKeyLength bytes); false when there is none: then no
// device's files are kept for a later session.
typedef bool (*CacheKeyReader)(unsigned char* key);
CacheKeyReader setCacheKeyReader(CacheKeyReader read);

// The web address the shell may open for a connect-to text that begins with
// "http://": "http://" + host [+ ":" + port] + "/" when the text names a
// plain host name, IPv4 address or bracketed IPv6 address with an optional
// port, else empty. Paths, queries, user names and anything the shell could
// read as more than an address are left out.
string plainWebAddress(string const& text);
