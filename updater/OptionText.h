#pragma once
// The merged option set as text for others: the pairs one by one (for the
// watchdog's parameters), as a URL query (for the crash report), and the URL
// and hexadecimal encodings they use.
#include "core/text/String.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class CommandLineOptions;

// Letters, digits and ! ' ( ) * - . _ ~ stay; every other byte (128-255 too)
// becomes "%" and two upper-case hexadecimal digits.
String UrlEncode(const String& text);

// Two lower-case hexadecimal digits per byte; nothing gives the empty text.
String BytesToHex(const uint8_t* bytes, int32_t count);

// The next pair at or after index whose name token begins with "-": name
// without the dash, its value, and index moved past the value. Tokens that are
// no option name are passed over two at a time, as pairs. From index 0 the
// program's path is skipped. False when the tokens are used up.
bool NextPair(const CommandLineOptions& options, int32_t& index, String& name, String& value);

// "&name=value" for the tokens 2 and 3, 4 and 5 and so on (token 1 is the
// program's path), the name without its dash; name and value URL-encoded, so
// that neither can end its pair early.
String ToQueryString(const CommandLineOptions& options);

// True when some token is "-" followed by the name: a flag counts whatever
// value follows it, also at the very end of the text.
bool HasOption(const CommandLineOptions& options, const char* name);

// The option text without any "-name" token and the value token after it
// (tokens as CommandLineOptions splits them: at blanks, tabs, CR and LF, a
// token that begins with a double quote running to the closing one).
std::string RemoveOptionFromText(const std::string& text, const char* name);

} // namespace Ro3
