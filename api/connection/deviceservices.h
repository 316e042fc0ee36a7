// The device's fixed services: the handler paths and commands that the
// program calls without a description naming them (login, file transfer,
// terminal, Safe Mode, clock and the main window's objects). Paths that a
// description names belong to that description. The simulator keeps the
// same table (tools/devsim/devsim/constants.py, "Device services").
//
// A path is the handler ids on the device ended by kPathEnd; the session
// layer adds the device hop in front.
#pragma once

#include "api/connection/looper.h"
#include "core/msgnames.h"

namespace device {

// Login service: board information, challenge and its answer. The reply to
// kBoardInfo or kAnswer carries the board information (string 22 the lowest
// program version, string 24 the skin name); the reply to kChallenge the
// challenge (raw 9).
inline constexpr unsigned kLoginPath[] = {13, 4, kPathEnd};
namespace login {
constexpr unsigned kBoardInfo = 7;
constexpr unsigned kChallenge = 4;
constexpr unsigned kAnswer = 1;
}  // namespace login

// Quick-setup capabilities: u32 1 holds the capability bits.
inline constexpr unsigned kCapsPath[] = {120, kPathEnd};
namespace caps {
constexpr unsigned kGet = 5;
}

// File service: a handle in STD_ID, data in raw 3 with the last flag bool 4.
inline constexpr unsigned kFilePath[] = {2, 2, kPathEnd};
namespace file {
constexpr unsigned kOpenWrite = 1;
constexpr unsigned kWrite = 2;
constexpr unsigned kOpenRead = 3;
constexpr unsigned kRead = 4;
constexpr unsigned kAbandon = 5;
constexpr unsigned kMakeFolder = 6;
// The description fetch opens its files with its own command.
constexpr unsigned kOpenFetch = 7;
}  // namespace file

// The device's files and folders.
inline constexpr unsigned kFileListPath[] = {72, kPathEnd};

// Terminal: data both ways with byte-count acknowledgements.
inline constexpr unsigned kTerminalPath[] = {76, kPathEnd};
namespace terminal {
constexpr unsigned kLogin = 0xa0065;
constexpr unsigned kClose = 0xa0066;
constexpr unsigned kData = 0xa0067;
constexpr unsigned kWindowSize = 0xa0068;
}  // namespace terminal

// Safe Mode: the enter reply's STD_ID is the Safe Mode id. kRelease is also
// the notification that Safe Mode was released; kTaken that it was taken over.
inline constexpr unsigned kSafeModePath[] = {17, kPathEnd};
namespace safemode {
constexpr unsigned kUndo = 0x80001;
constexpr unsigned kRedo = 0x80002;
constexpr unsigned kEnter = 0x80003;
constexpr unsigned kTaken = 0x80004;
constexpr unsigned kRelease = 0x80005;
}  // namespace safemode

// The objects the main window and the dashboard show (CMD_GET and
// subscriptions).
inline constexpr unsigned kClockPath[] = {24, 0, kPathEnd};
inline constexpr unsigned kIdentityPath[] = {24, 1, kPathEnd};
inline constexpr unsigned kResourcePath[] = {24, 2, kPathEnd};

// Default configuration: CMD_GET; string 2 the text, string 3 the script.
inline constexpr unsigned kDefaultConfigPath[] = {24, 8, kPathEnd};
namespace defconf {
constexpr unsigned kGet = zq::CMD_GET;
constexpr unsigned kKeep = 11;
constexpr unsigned kRemove = 12;
}  // namespace defconf

// System note: CMD_GET; bool 502 show, string 501 the text.
inline constexpr unsigned kSystemNotePath[] = {48, 5, kPathEnd};

// Ombra agent, its neighbour discovery and the relay.
inline constexpr unsigned kOmbraPath[] = {127, 2, kPathEnd};
inline constexpr unsigned kOmbraDiscoveryPath[] = {127, 4, kPathEnd};
inline constexpr unsigned kRelayPath[] = {2, kPathEnd};
namespace ombra {
constexpr unsigned kState = 9;
constexpr unsigned kNeighbours = 5;
constexpr unsigned kRelay = 2001;
}  // namespace ombra

// Interfaces (object map): the terminal reads an interface's "link" value.
inline constexpr unsigned kInterfacesPath[] = {20, 0, kPathEnd};

}  // namespace device
