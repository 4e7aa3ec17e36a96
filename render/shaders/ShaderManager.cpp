#include "render/shaders/ShaderManager.h"

namespace Ro3 {

ShaderManager::~ShaderManager() = default;

} // namespace Ro3
