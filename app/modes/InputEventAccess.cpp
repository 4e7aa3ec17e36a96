/*
 * Holds the process-wide input access pointer; it starts null, so callers must check it.
 */
#include "app/modes/InputEventAccess.h"

namespace Ro3 {

namespace {
InputEventAccess* gInputEventAccess = nullptr;
} // namespace

void SetInputEventAccess(InputEventAccess* access) { gInputEventAccess = access; }

InputEventAccess* GetInputEventAccess() { return gInputEventAccess; }

} // namespace Ro3
