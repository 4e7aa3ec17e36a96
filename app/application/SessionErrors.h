#pragma once
// Showing a server session's error in the network box of a GUI stack.
#include "core/text/String.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class GuiStackAccess;

// The name of a session error code ("ERROR_OK" ... "ERROR_WRONGPACKETHASH"),
// or null outside 0 to 16.
const wchar_t* GetSessionErrorName(int32_t errorCode);
inline constexpr int32_t kSessionErrorCodeCount = 17;

// What a player reads for an error text of the server. The server names its
// errors by code words ("ERROR_WRONGPASSWORD"): a word of that form with a
// text in the platform system's string table gives that text; any other text
// stands as it is.
std::wstring PlayerErrorText(const std::wstring& serverText);

// Sets the dialog name to "networkbox" and the stack's token "networkbox_message":
// the message when there is one, else the code's name when the platform
// system's protocol is the HTTP protocol and knows the code, else
// "Error <code>"; a code word shows as PlayerErrorText says. Code 3 (invalid version) clears the application's version
// hash. False without a stack and for an unknown code without a message.
bool HandleSessionError(GuiStackAccess* guiStack, int32_t errorCode, String& dialogName,
                        const std::wstring& message);

} // namespace Ro3
