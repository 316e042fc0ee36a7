// Linked as an object into every Windows executable, so the Windows link
// platform is installed before main().
#include "api/connection/win/platform.h"

namespace {

const bool installed = (installLinkPlatform(&windowsLinkPlatform()), true);

}  // namespace
