#pragma once
// Puts the Direct3D 9 renderer into the platform hooks (done once at
// start-up; again by whoever cleared the hooks).

namespace Ro3 {

void InstallDx9Renderer();

} // namespace Ro3
