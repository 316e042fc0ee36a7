// The Windows link platform: TCP and MAC-address transports on window
// messages, and CryptoAPI random bytes.
#pragma once

#include "api/connection/platform.h"

Connection* createWinTcpConnection();
Connection* createWinMacConnection();
bool cryptoApiRandom(unsigned char* out, unsigned length);

LinkPlatform const& windowsLinkPlatform();
