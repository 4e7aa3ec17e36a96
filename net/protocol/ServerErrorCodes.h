#pragma once
// The names of the game server's error codes 0 to 16 and the text shown for a
// failed command: the server's message, else the code's name, else "Error %d".
#include <cstdint>
#include <string>

namespace Ro3 {

// A command the logged-in player has no right to (or no login at all).
inline constexpr int32_t kErrorNotAuthorized = 1;
inline constexpr int32_t kErrorNewSessionId = 2;
inline constexpr int32_t kErrorInvalidVersion = 3;
inline constexpr int32_t kErrorWrongPacketHash = 16;
inline constexpr int32_t kLastKnownErrorCode = 16;

// "ERROR_OK" ... "ERROR_WRONGPACKETHASH"; empty for a code outside 0 to 16.
std::wstring GetServerErrorName(int32_t code);
// The message when not empty; else the name when the code is known; else "Error %d".
std::wstring GetServerErrorText(int32_t code, const std::wstring& message, bool known);

} // namespace Ro3
