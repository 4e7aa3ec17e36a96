#pragma once
// The renderer's sources reach OpenGL through the process's shared
// entry-point table; Gl() is their short way to it.
#include "platform/gl/GlEntryPoints.h"

namespace Ro3 {

inline GlEntryPoints& Gl() { return GlEntryPoints::Shared(); }

} // namespace Ro3
