#pragma once
// The field codec of the watchdog link's text lines. Fields are separated by
// ';'; inside a field LF, '&', ';', '=' and '\' are written as "\10", "\38",
// "\59", "\61" and "\92", so a field never holds a separator or a line end.
#include "core/containers/Array.h"
#include "core/text/String.h"

namespace Ro3 {

// Longer lines come from a broken or hostile peer: they are dropped whole
// instead of growing the line buffer without end.
constexpr int32_t kMaxWatchdogLineLength = 1 << 20;

String EscapeLineField(const String& field);
// False for a backslash not followed by one of the five codes; `out` then holds
// what was decoded before the fault.
bool UnescapeLineField(const String& field, String& out);
// Replaces `fields` with the unescaped fields of `text`, split at every ';'
// (empty fields kept; an empty text has no field). False when any field failed.
bool SplitLineFields(const String& text, Array<String>& fields);
// Escapes every field and joins them with ';'; no field gives the empty text.
String JoinLineFields(const Array<String>& fields);

} // namespace Ro3
