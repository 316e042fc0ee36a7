// What the protocol core takes from the platform besides its timers
// (core/timer.h): the two link transports and a cryptographic random source.
// The Windows start-up installs its own (api/connection/win/platform.h);
// tests install fakes.
#pragma once

class Connection;

struct LinkPlatform {
    Connection* (*createTcp)();  // a new link, count 0
    Connection* (*createMac)();
    bool (*random)(unsigned char* out, unsigned length);  // false when the source fails
};

// Makes `platform` the process's (kept by address) and answers the one it
// replaces; the session keys are secret for the dumps from then on
// (markSessionKeysSecret). With none installed, making a link or taking
// random bytes is a fatal stop.
LinkPlatform const* installLinkPlatform(LinkPlatform const* platform);
