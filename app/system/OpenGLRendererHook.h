#pragma once
// Puts the OpenGL renderer into the platform hooks (done once at start-up;
// again by whoever cleared the hooks).

namespace Ro3 {

void InstallOpenGLRenderer();

} // namespace Ro3
