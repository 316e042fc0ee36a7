// Linked as an object into every Windows executable, so the Windows timers
// are installed before main() whether or not anything names TimerManager.
#include "qaw/window/timer.h"

namespace {

const bool installed = (installTimers(TimerManager::get()), true);

}  // namespace
