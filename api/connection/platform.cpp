/*
 * Forwards link creation and random bytes to whichever function table was installed last, looked
 * up afresh on each call.
 */
#include "api/connection/platform.h"

#include "api/connection/connection.h"
#include "api/connection/session.h"
#include "core/fatal.h"
#include "core/stream.h"

namespace {

// Not owned: the table must stay alive while installed. Null until the first install.
LinkPlatform const* current = nullptr;

LinkPlatform const& platform()
{
    if (!current) {
        logStream << "ERROR: no link platform installed" << endl;
        setFatalReason("no link platform installed");
        fatalStop();
    }
    return *current;
}

}  // namespace

LinkPlatform const* installLinkPlatform(LinkPlatform const* platform)
{
    // Comes first, so the key fields are already marked when the new table can make a link.
    markSessionKeysSecret();
    LinkPlatform const* previous = current;
    current = platform;
    return previous;
}

Connection* createTcpConnection() { return platform().createTcp(); }

Connection* createMacConnection() { return platform().createMac(); }

bool systemRandom(unsigned char* out, unsigned length) { return platform().random(out, length); }
