/*
 * Builds login outcome events on the heap with uncounted ownership.
 */
#include "core/loginresult.h"

LoginResult* createLoginResult(bool success, bool noAnswer, bool unsaltedRefused)
{
    return new LoginResult(success, noAnswer, unsaltedRefused);
}
