// The Windows link platform: TCP and MAC-address transports on window
// messages, and CryptoAPI random bytes.
#pragma once

#include "api/connection/platform.h"

struct addrinfo;

Connection* createWinTcpConnection();
// The name look-up of TCP links, with getaddrinfo's signature; the result is
// freed with freeaddrinfo. A hook (core/hook.h); answers the previous one.
typedef int(__stdcall* TcpResolver)(
    char const* name, char const* service, addrinfo const* hints, addrinfo** result);
TcpResolver setTcpResolver(TcpResolver lookUp);
Connection* createWinMacConnection();
bool cryptoApiRandom(unsigned char* out, unsigned length);

LinkPlatform const& windowsLinkPlatform();

// The platform every Windows program that talks to a device starts with: the
// toolkit's start-up (qaw/startup/toolkit.h), then the Windows link platform.
// The program's start-up calls it; so do the tests of the layers below the
// program. A second call changes nothing.
void installWindowsPlatform();
