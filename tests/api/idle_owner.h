// Owners that do nothing on their own: the base of the scripted actions,
// queries and command owners that window tests and the gallery hand to the
// windows. Each keeps the running flag and the running listener it is given
// and owns its arguments object.
#pragma once

#include "api/container/query.h"
#include "api/object/action.h"

template <class I> class IdleOwner : public I {
public:
    void addObserver(IObject*, EventListener*) override {}
    void removeObserver(IObject*, EventListener*) override {}
    void store(IObject*, EventListener*) override {}
    void refresh(IObject*, uint32_t) override {}
    string getTypeKey() override { return string("idle"); }
    void changed(IObject*) override {}
};

// Tells the running listener (when set) of every change of the flag.
template <class I> class IdleRunner : public IdleOwner<I> {
public:
    explicit IdleRunner(IObject* arguments) : arguments(arguments) { arguments->setOwner(this); }
    ~IdleRunner() override
    {
        if (arguments->getOwner() == this)
            arguments->setOwner(nullptr);
    }

    void setRunningListener(EventListener* listener) override { runningListener = listener; }
    void clearRunningListener() override { runningListener = nullptr; }
    bool isRunning() override { return running; }
    IObject* getArguments() override { return arguments; }
    void setStartCommand(unsigned, bool) override {}
    void setPollCommand(unsigned, bool) override {}
    void addResultObserver(EventListener*) override {}
    void removeResultObserver(EventListener*) override {}

    void setRunning(bool on)
    {
        if (running == on)
            return;
        running = on;
        if (runningListener) {
            Reference<IEvent> e = new RunningEvent(on);
            deliverEvent(runningListener, e);
        }
    }

    Reference<IObject> arguments;
    Reference<EventListener> runningListener;
    bool running = false;
};

class IdleAction : public IdleRunner<IObjectAction> {
public:
    using IdleRunner::IdleRunner;
    void fetchPolicies() override {}
    void setPollInterval(unsigned) override {}
    IObject* getResults() override { return arguments; }
    void setCancelCommand(unsigned, bool) override {}
    void setId(unsigned) override {}
    void start(EventListener*) override {}
    void cancel(EventListener*) override {}
};

// Has no result map: a table over it stays empty.
class IdleQuery : public IdleRunner<IObjectQuery> {
public:
    using IdleRunner::IdleRunner;
    void setRefresh(unsigned, unsigned) override {}
    IObjectMap* getResultMap() override { return nullptr; }
    IObject* getStatus() override { return nullptr; }
    void setStopCommand(unsigned, bool) override {}
    void start(EventListener*) override {}
    void stop() override {}
};
