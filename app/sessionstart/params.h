// The parameter message: one zq::message describes a session, from the
// command line or the connect form to a process that takes it over. Field
// numbers are plain (namespace 0); every field is optional.
#pragma once

#include "core/message.h"

namespace sessionparam {
constexpr zq::string_id kLogin(1);
constexpr zq::string_id kPassword(3);
constexpr zq::string_id kConnectTo(1000);
constexpr zq::bool_id kSecure(1001);
constexpr zq::string_id kSessionFile(1002);
constexpr zq::message_id kLink(1003);        // the open link, for another process
constexpr zq::raw_id kDescriptorList(1004);  // the list text as fetched
constexpr zq::bool_id kLinkLost(1005);
constexpr zq::string_array_id kLocalFiles(1006);  // description files, in load order
constexpr zq::string_id kAddressList(1007);
constexpr zq::string_id kMasterPassword(1008);
constexpr zq::u32_id kWindowX(1009);
constexpr zq::u32_id kWindowY(1010);
constexpr zq::bool_id kNoSave(1011);
constexpr zq::string_id kSession(1012);
constexpr zq::bool_id kNewWindow(1013);
constexpr zq::message_id kOmbra(1014);
constexpr zq::bool_id kKeepPassword(1015);
constexpr zq::string_id kNote(1016);
constexpr zq::string_id kGroup(1017);
constexpr zq::message_id kProxyState(1018);
constexpr zq::bool_id kNoAutoConnect(1019);
constexpr zq::bool_id kLegacy(1020);
constexpr zq::bool_id kAutoReconnect(1021);
constexpr zq::raw_id kSkin(1022);
// The device's name in the description cache that the handing process's
// login earned (deviceCacheName); the process that takes the session over
// keeps its files there.
constexpr zq::string_id kCacheName(1023);
// The local files of downloads the lost link cut short, for the process
// that takes over to name.
constexpr zq::string_id kUnfinished(1024);
}  // namespace sessionparam
