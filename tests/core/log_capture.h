// Moved to tests/support; this name stays until the last includes move.
#pragma once

#include "tests/support/log_capture.h"
