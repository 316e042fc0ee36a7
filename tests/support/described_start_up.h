// The start-up of a test program whose tests read descriptions: the slot
// kinds, as a program that reads descriptions installs them at its start;
// under Windows also the platform's start-up (sockets included) and the
// described objects' views. Natively the tests install the other fakes they
// need.
#pragma once

#include "gen/slots/factory.h"
#include "tests/support/start_up.h"

#ifdef _WIN32
#include "gen/slots/win/screen.h"
#include "qaw/platform/sockets.h"
#endif

inline void startDescribedProgram()
{
    installSlotKinds();
#ifdef _WIN32
    startSockets();
    installPlatformAndDescribedScreen();
#endif
}
