#pragma once
// The escaping of server texts: inside a request line or an answer column, line
// feed, "&", ";", "=" and backslash travel as a backslash and the character's
// decimal code ("\10", "\38", "\59", "\61", "\92"); every other character is kept.
#include "core/text/String.h"

#include <string>

namespace Ro3 {

// The escaped text as UTF-8; the empty String when the text cannot be encoded.
String EscapeProtocolText(const std::wstring& text);
// False at the first backslash that does not start one of the five escapes; out
// then holds what was decoded before it.
bool UnescapeProtocolText(const std::wstring& text, std::wstring& out);

} // namespace Ro3
