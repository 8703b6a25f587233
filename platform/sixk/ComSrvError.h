// The result codes of the controller link's Connect and Write (signed 16-bit, negative on
// failure) and their texts.
#pragma once

#include <cstdint>
#include <string>

namespace sixk {

namespace comSrv {
inline constexpr int16_t Ok = 1;
inline constexpr int16_t Timeout = 0;
inline constexpr int16_t SocketError = -1;
inline constexpr int16_t ConnectionShutDown = -2;
inline constexpr int16_t ConnectFailed = -3;
inline constexpr int16_t TooManyConnections = -4;
inline constexpr int16_t NotConnected = -5;
inline constexpr int16_t CannotCreateSocket = -10;
inline constexpr int16_t InvalidParameter = -11;
inline constexpr int16_t WatchdogSocket = -12;
inline constexpr int16_t FastStatusSocket = -13; // the status port
inline constexpr int16_t AlarmSocket = -14;      // the alarm and variable port
inline constexpr int16_t CommandSocket = -15;
} // namespace comSrv

// 0 "Communications timeout"; -1 to -20 the link's texts; anything else "Unrecognized error code".
std::string ComSrvErrorText(int code);

} // namespace sixk
