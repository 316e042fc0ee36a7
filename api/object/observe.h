// Telling the observers of a holder, action, query or setup manager that its
// object changed: the change event of the maps' rows (changed, no id), so
// that windows read one event form from every container.
#pragma once

#include "core/listener.h"

void notifyChanged(Notifier& observers);
