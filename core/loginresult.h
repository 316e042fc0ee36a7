// Outcome of a login attempt, handed to the login listener as its event.
#pragma once

#include "core/listener.h"

// How the device proved that it knows the password, weakest first: not at
// all (the legacy channel, or no secure login yet), by the unsalted secure
// login's MS-CHAPv2 answer, or by the salted login's answer from the
// password verifier.
enum class LoginProof : unsigned {
    none = 0,
    unsalted = 1,
    salted = 2,
};

class LoginResult : public IEvent {
public:
    LoginResult(bool success, bool noAnswer, bool unsaltedRefused = false)
        : success(success), silent(noAnswer), downgrade(unsaltedRefused)
    {
    }
    // True when the device did not answer the first challenge in time.
    virtual bool noAnswer() const { return silent; }
    // True when the device proved the password and the session is up.
    virtual bool isSuccess() const { return success; }
    // True when the device offered only the unsalted login to a login that
    // required the salted one; it got no answer.
    virtual bool unsaltedRefused() const { return downgrade; }

private:
    bool success;
    bool silent;
    bool downgrade;
};

// A new event with count 0.
LoginResult* createLoginResult(bool success, bool noAnswer, bool unsaltedRefused = false);
