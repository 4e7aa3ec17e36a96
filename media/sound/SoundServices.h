#pragma once
// Installs the sound renderer's factory and the menu music's channel into the
// application's hooks (done at start-up by a static initialiser).
namespace Ro3 {

void InstallSoundServices();

} // namespace Ro3
