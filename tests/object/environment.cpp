// Under Windows, the platform's start-up (the toolkit's and the link
// platform) and the described objects' views before every test of this program; natively the tests install
// the fakes they need.
#ifdef _WIN32

#include "api/connection/win/platform.h"
#include "gen/slots/win/slotviews.h"
#include "tests/support/start_up.h"

namespace {

void installPlatformAndViews()
{
    installWindowsPlatform();
    installSlotViews();
}

testing::Environment* const startUp = testing::AddGlobalTestEnvironment(new StartUp<installPlatformAndViews>);

}  // namespace

#endif
