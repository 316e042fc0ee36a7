// The connect window's side of connecting: from Connect (or the automatic
// start) through the link, the secure login or the legacy fallback, the
// login reply and version check, the description download and the skin, to
// the session start or its hand-off to a new process; retries, the display
// after a lost link, and logins through an Ombra agent.
//
//   idle -> link -> login (key exchange, or the legacy challenge) ->
//   download (descriptions, skin) -> started | handed off
//
// Every failure shows a status error through the form and ends in
// disconnect(); a link that could not be made also starts a 5 s countdown
// to a new attempt at this window's own device (rows that Connect To All
// handed to new processes are not handed off again).
#pragma once

#include <stdint.h>

#include "core/base.h"
#include "core/message.h"
#include "core/string.h"

class ILoginForm;
class LoginSequenceImpl;

class LoginSequence {
public:
    explicit LoginSequence(ILoginForm& form);
    ~LoginSequence();
    LoginSequence(LoginSequence const&) = delete;
    LoginSequence& operator=(LoginSequence const&) = delete;

    // Called once, after the window has filled its form from params: keeps
    // them and the local description files (1006); a lost link (1005) shows
    // the countdown or the lost-link ticker; with 1000, 1 and 3 and without
    // 1019 it connects after 100 ms.
    void applyParameters(zq::message const& params);

    // Connect, Connect To All, Enter, a double click on a managed row.
    void onConnect();
    void onReconnect();
    void onCancel();
    void onConnectOmbra();
    void onDisconnectOmbra();
    // "Refresh" of the Ombra neighbour table.
    void refreshOmbraNeighbours();
    // Ends the attempt or the session of this window.
    void disconnect();
    // The window is going: nothing reaches the form any more, and a link
    // handed to a started session stays open.
    void stop();

    // Logged in to an Ombra agent (the window shows the agent's neighbours).
    bool ombraMode() const;
    // An agent is only a step to a stored target.
    bool targetPending() const;
    // The agent's parameters while in Ombra mode (the form is stored from
    // them then).
    zq::message const& agentParameters() const;

private:
    LoginSequenceImpl* impl;
};

// An error of the start-up (a handed-over session that did not start) that
// the next applyParameters shows as a status error instead of connecting.
void setStartError(string const& text);

// The answer to the legacy login challenge: a zero byte, then the MD5 of a
// zero byte, the password and the challenge (17 bytes).
void legacyChallengeAnswer(
    string const& password, unsigned char const* challenge, unsigned length, unsigned char out[17]);

// The login reply merged into the parameters takes only the fields a device
// may set (2, 11, 17 to 24, 28 and 38); everything else stays as it was.
void mergeLoginReply(zq::message& params, zq::message const& reply);
