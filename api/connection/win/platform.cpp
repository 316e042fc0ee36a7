/*
 * Ties the Windows transports and random source into one LinkPlatform, built on first use, and
 * installs it.
 */
#include "api/connection/win/platform.h"

#include "qaw/startup/toolkit.h"

LinkPlatform const& windowsLinkPlatform()
{
    static const LinkPlatform platform {createWinTcpConnection, createWinMacConnection, cryptoApiRandom};
    return platform;
}

void installWindowsPlatform()
{
    installToolkit();
    installLinkPlatform(&windowsLinkPlatform());
}
