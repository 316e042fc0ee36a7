// The program's start-up, as WinMain runs it, before every test of this
// program; tests replace only what they script (boxes, dialogs, clocks, the
// bell).
#include "app/main/seams.h"
#include "tests/support/start_up.h"

namespace {

testing::Environment* const startUp = testing::AddGlobalTestEnvironment(new StartUp<installProgramSeams>);

}  // namespace
