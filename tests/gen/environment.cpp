// Under Windows, the platform's start-up (the toolkit's and the link
// platform) before every test of this program; natively the tests install
// the fakes they need.
#ifdef _WIN32

#include "api/connection/win/platform.h"
#include "tests/support/start_up.h"

namespace {

testing::Environment* const startUp = testing::AddGlobalTestEnvironment(new StartUp<installWindowsPlatform>);

}  // namespace

#endif
