// The Windows link platform: TCP and MAC-address transports on window
// messages, and CryptoAPI random bytes.
#pragma once

#include "api/connection/platform.h"

struct addrinfo;

Connection* createWinTcpConnection();
// The name look-up of TCP links, with getaddrinfo's signature; the result is
// freed with freeaddrinfo. Tests script it; null restores getaddrinfo.
// Answers the previous one.
typedef int(__stdcall* TcpResolver)(
    char const* name, char const* service, addrinfo const* hints, addrinfo** result);
TcpResolver setTcpResolver(TcpResolver lookUp);
Connection* createWinMacConnection();
bool cryptoApiRandom(unsigned char* out, unsigned length);

LinkPlatform const& windowsLinkPlatform();
