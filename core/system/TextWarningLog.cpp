// The text conversions sit below the log; the log hands them its warning line
// when the core starts, so what they cut short is logged.
#include "core/system/Log.h"
#include "core/text/TextConversion.h"

namespace Ro3 {

namespace {

void LogTextWarning(const char* message) { LogWarning("%s", message); }

[[maybe_unused]] const bool gTextWarningsLogged = (SetTextWarningSink(&LogTextWarning), true);

} // namespace

} // namespace Ro3
