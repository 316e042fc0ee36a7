// The commands a container speaks and which of them the user may use: the
// user's policy bits decide some, the device's policy list (CMD_GETPOLICIES)
// the rest.
#pragma once

#include <initializer_list>

#include "api/connection/completion.h"
#include "core/listener.h"
#include "core/message.h"
#include "core/vector.h"

struct CommandEntry {
    unsigned command;  // kNoCommand: not used
    bool supported;
    bool allowed;
};

constexpr unsigned kNoCommand = 0xFFFFFFFF;

// The command entries of a container and the one reading of them that every
// container shares.
class CommandTable {
public:
    // Entries start not allowed.
    CommandTable(std::initializer_list<CommandEntry> commands);
    CommandTable(CommandTable const&) = delete;
    CommandTable& operator=(CommandTable const&) = delete;

    CommandEntry const& entry(unsigned index) const { return entries[index]; }
    unsigned command(unsigned index) const { return entries[index].command; }
    // Used: it has a command and the container supports it.
    bool used(unsigned index) const;
    // Used, and the user may use it.
    bool allowed(unsigned index) const { return used(index) && entries[index].allowed; }
    // Sets an entry's command; kNoCommand also clears its supported flag.
    void setCommand(unsigned index, unsigned command, bool supported);
    void setAllowed(unsigned index, bool allowed);
    // The reply of CMD_GETPOLICIES: each element names a command by STD_ID
    // and whether the user may use it in its bool field 2.
    void apply(zq::message const& reply);

private:
    vector<CommandEntry> entries;
};

class PolicyRecord : public CommandTable {
public:
    PolicyRecord(std::initializer_list<CommandEntry> commands) : CommandTable(commands) {}

    bool isReceived() const { return received; }

    void addListener(EventListener* listener);
    void removeListener(EventListener* listener);

    // Asks the device for its policy list for path through the global
    // handler; the reply applies to the entries, and then the listeners are
    // told and the list counts as received (after an error too).
    void fetch(CompletionSet& records, unsigned const* path);

private:
    void onPolicies(Completion* record, zq::message const& reply);

    Notifier listeners;
    bool received = false;
};
