#include "core/launcher.h"

#include "core/hook.h"

namespace {

Hook<ILauncher*> bound("launcher");

}  // namespace

ILauncher* setLauncher(ILauncher* launcher) { return bound.bind(launcher); }

ILauncher* launcher() { return bound(); }
