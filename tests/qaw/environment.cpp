// The toolkit's start-up before every test of this program.
#include "qaw/startup/toolkit.h"
#include "tests/support/start_up.h"

namespace {

testing::Environment* const startUp = testing::AddGlobalTestEnvironment(new StartUp<installToolkit>);

}  // namespace
