// The parameter message: one zq::message describes a session, from the
// command line or the connect form to a process that takes it over. Field
// numbers are plain (namespace 0); every field is optional.
#pragma once

#include "core/message.h"

namespace sessionparam {
constexpr zq::string_id login(1);
constexpr zq::string_id password(3);
constexpr zq::string_id connectTo(1000);
constexpr zq::bool_id secure(1001);
constexpr zq::string_id sessionFile(1002);
constexpr zq::message_id link(1003);        // the open link, for another process
constexpr zq::raw_id descriptorList(1004);  // the list text as fetched
constexpr zq::bool_id linkLost(1005);
constexpr zq::string_array_id localFiles(1006);  // description files, in load order
constexpr zq::string_id addressList(1007);
constexpr zq::string_id masterPassword(1008);
constexpr zq::u32_id windowX(1009);
constexpr zq::u32_id windowY(1010);
constexpr zq::bool_id noSave(1011);
constexpr zq::string_id session(1012);
constexpr zq::bool_id newWindow(1013);
constexpr zq::message_id ombra(1014);
constexpr zq::bool_id keepPassword(1015);
constexpr zq::string_id note(1016);
constexpr zq::string_id group(1017);
constexpr zq::message_id proxyState(1018);
constexpr zq::bool_id noAutoConnect(1019);
constexpr zq::bool_id legacy(1020);
constexpr zq::bool_id autoReconnect(1021);
constexpr zq::raw_id skin(1022);
}  // namespace sessionparam
