#pragma once
// The POST body of a batch: one key=value&... line a command joined by line
// feeds, then a line feed and the digest of the lines (written one after the
// other without the line feeds) as 32 lower-case hexadecimal digits.
#include "core/text/String.h"

namespace Ro3 {

class CommandBatch;

String WriteRequestBody(const CommandBatch& batch);
// The body with the values of "password" and "pass" replaced by "***", for the log.
String MaskRequestBody(const String& body);

} // namespace Ro3
