// Object queries: a device command whose results form a table that grows
// while it runs (a scan, a ping). The arguments object starts it; the device
// answers with a query id, and the results are then polled as a table
// through a read-only object map until the user stops the query or the
// device reports STD_FINISHED. An optional status object takes the last
// element of every poll.
#pragma once

#include "api/object/action.h"

class IObjectFactory;
class IObjectMap;

// iid::ObjectQuery.
class IObjectQuery : public IObjectOwner {
public:
    // The result map's reload period while running (0: load once).
    virtual void setRefresh(unsigned period, unsigned flags) = 0;
    // The listener gets RunningEvents.
    virtual void setRunningListener(EventListener* listener) = 0;
    virtual void clearRunningListener() = 0;
    virtual bool isRunning() = 0;
    virtual IObject* getArguments() = 0;
    virtual IObjectMap* getResultMap() = 0;
    virtual IObject* getStatus() = 0;
    virtual void setStartCommand(unsigned command, bool supported) = 0;
    virtual void setStopCommand(unsigned command, bool supported) = 0;
    // The result map's get-all command.
    virtual void setPollCommand(unsigned command, bool supported) = 0;
    // The listener (may be null) gets an ObjectEvent for the arguments when
    // the device answers the start.
    virtual void start(EventListener* listener) = 0;
    virtual void stop() = 0;
    virtual void addResultObserver(EventListener* listener) = 0;
    virtual void removeResultObserver(EventListener* listener) = 0;
};

// A new query (count 0) owning the arguments and the status (may be null);
// resultLimit 0 keeps every result. The path is copied.
IObjectQuery* createObjectQuery(IObject* arguments, IObjectFactory* factory, IObject* status,
    unsigned const* path, bool ordered, unsigned resultLimit);
