/*
 * Defines the virtual destructor that lets an implementation be deleted through the interface.
 */
#include "render/textures/TextureManager.h"

namespace Ro3 {

TextureManager::~TextureManager() = default;

} // namespace Ro3
