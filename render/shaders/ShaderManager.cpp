#include "render/shaders/ShaderManager.h"

#include "render/shaders/ShaderDef.h"

namespace Ro3 {

ShaderManager::ShaderManager() : mRenderer(nullptr), mShaders(0, 1)
{
}

ShaderManager::~ShaderManager()
{
    // Definitions a manager left listed must not reach it once it is gone.
    for (ShaderDef* definition : mShaders)
        if (definition->GetManager() == this)
            definition->SetManager(nullptr);
}

void ShaderManager::Initialize(Renderer* renderer)
{
    mRenderer = renderer;
}

int32_t ShaderManager::GetShaderCount() const
{
    return mShaders.GetQuantity();
}

ShaderDef* ShaderManager::GetShader(int32_t index) const
{
    const int32_t count = mShaders.GetQuantity();
    // Clamping alone would read the entry before the first of an empty list.
    if (count == 0)
        return nullptr;
    if (index < 0)
        index = 0;
    else if (index >= count)
        index = count - 1;
    return mShaders[index];
}

void ShaderManager::AddShader(ShaderDef* definition)
{
    if (definition == nullptr)
        return;
    for (int32_t i = 0; i < mShaders.GetQuantity(); ++i)
        if (mShaders[i] == definition)
            return;
    // A definition is listed by one manager at a time.
    ShaderManager* previous = definition->GetManager();
    if (previous != nullptr && previous != this)
        previous->UnloadShaderDef(definition);
    if (definition->GetManager() != nullptr && definition->GetManager() != this)
        previous->RemoveShader(definition);
    mShaders.Append(definition);
    definition->SetManager(this);
}

bool ShaderManager::RemoveShader(ShaderDef* definition)
{
    const int32_t count = mShaders.GetQuantity();
    for (int32_t i = 0; i < count; ++i) {
        if (mShaders[i] != definition)
            continue;
        mShaders[i] = mShaders[count - 1];
        mShaders.SetQuantity(count - 1);
        if (definition->GetManager() == this)
            definition->SetManager(nullptr);
        return true;
    }
    return false;
}

} // namespace Ro3
