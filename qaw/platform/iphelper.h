// The IP helper, for the list of network adapters (see systemdll.h).
#pragma once

#include <winsock2.h>

#include <iphlpapi.h>

#include "qaw/platform/systemdll.h"

struct IpHelper : SystemDll {
    IpHelper() : SystemDll(L"iphlpapi.dll") {}
    SYSTEM_FUNCTION(GetAdaptersAddresses);
};

// Null when iphlpapi.dll is missing.
IpHelper const* iphlpapi();
