#include "core/loginresult.h"

LoginResult* createLoginResult(bool success, bool noAnswer) { return new LoginResult(success, noAnswer); }
