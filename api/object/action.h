// Object actions: a device command that runs for a while. The user fills the
// arguments object and starts it (CMD_START); the program polls the results
// (CMD_POLL) every poll interval until the device reports STD_FINISHED, and
// the user may stop it (CMD_CANCEL).
//
// Every start begins a new run. Replies carry the run they belong to, so a
// restart while the previous run's cancel is still outstanding is not undone
// by that cancel's reply: the new run supersedes it and is polled to its end.
#pragma once

#include "api/object/object.h"

// Given to the running listener when an action or query starts or stops.
class RunningEvent : public IEvent {
public:
    explicit RunningEvent(bool running) : running(running) {}
    bool isRunning() const { return running; }

private:
    bool running;
};

// iid::ObjectAction.
class IObjectAction : public IObjectOwner {
public:
    virtual void fetchPolicies() = 0;
    virtual void setPollInterval(unsigned milliseconds) = 0;
    virtual void setRunningListener(EventListener* listener) = 0;
    virtual void clearRunningListener() = 0;
    virtual bool isRunning() = 0;
    virtual IObject* getArguments() = 0;
    virtual IObject* getResults() = 0;
    virtual void setStartCommand(unsigned command, bool supported) = 0;
    virtual void setPollCommand(unsigned command, bool supported) = 0;
    virtual void setCancelCommand(unsigned command, bool supported) = 0;
    // The action's id on the device, sent with the start.
    virtual void setId(unsigned id) = 0;
    // The listener (may be null) gets an ObjectEvent for the arguments when
    // the device answers the start.
    virtual void start(EventListener* listener) = 0;
    // The listener (may be null) gets an ObjectEvent once the action is idle.
    virtual void cancel(EventListener* listener) = 0;
    virtual void addResultObserver(EventListener* listener) = 0;
    virtual void removeResultObserver(EventListener* listener) = 0;
};

constexpr unsigned kDefaultPollInterval = 1000;

// A new action (count 0) owning both objects; the path is copied.
IObjectAction* createObjectAction(IObject* arguments, IObject* results, unsigned const* path);
