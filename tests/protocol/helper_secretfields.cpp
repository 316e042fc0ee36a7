// A fresh process that links the session layers: prints whether the session
// key fields are secret for the dumps when main starts ("before") and once a
// link platform is installed ("after"), each 0 or 1.
#include <cstdio>

#include "api/connection/platform.h"
#include "api/connection/session.h"
#include "core/msgnames.h"
#include "tests/support/fake_link.h"

namespace {

int secret()
{
    return zq::isSecretField(proxyparam::receiveKeys) && zq::isSecretField(proxyparam::sendKeys) ? 1 : 0;
}

}  // namespace

int main()
{
    // The session layers are linked in whatever start-up does.
    sessionTimings();
    int before = secret();
    FakeLinkPlatform platform;
    std::printf("before=%d after=%d\n", before, secret());
    return 0;
}
