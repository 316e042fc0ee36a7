// The program's start-up, as WinMain runs it, before every test of this
// program; tests replace only what they script (boxes, dialogs, clocks, the
// bell). The native build tests the portable parts alone: they get the part
// of the start-up they need, the slot kinds.
#include "tests/support/start_up.h"

#ifdef _WIN32
#include "app/main/win/seams.h"
#else
#include "gen/slots/factory.h"
#endif

namespace {

#ifdef _WIN32
testing::Environment* const startUp = testing::AddGlobalTestEnvironment(new StartUp<installProgramSeams>);
#else
testing::Environment* const startUp = testing::AddGlobalTestEnvironment(new StartUp<installSlotKinds>);
#endif

}  // namespace
