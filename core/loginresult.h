// Outcome of a login attempt, handed to the login listener as its event.
#pragma once

#include "core/listener.h"

class LoginResult : public IEvent {
public:
    LoginResult(bool success, bool noAnswer) : success(success), silent(noAnswer) {}
    // True when the device did not answer the first challenge in time.
    virtual bool noAnswer() const { return silent; }
    // True when the device proved the password and the session is up.
    virtual bool isSuccess() const { return success; }

private:
    bool success;
    bool silent;
};

// A new event with count 0.
LoginResult* createLoginResult(bool success, bool noAnswer);
