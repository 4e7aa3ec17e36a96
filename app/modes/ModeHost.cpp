/*
 * Holds the process-wide host pointer, which is null until set.
 */
#include "app/modes/ModeHost.h"

namespace Ro3 {

namespace {
ModeHost* gModeHost = nullptr;
} // namespace

void SetModeHost(ModeHost* host) { gModeHost = host; }

ModeHost* GetModeHost() { return gModeHost; }

} // namespace Ro3
