#include "render/shaders/ShaderDef.h"

#include "render/Renderer.h"
#include "render/shaders/ShaderManager.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ShaderDef, "Ro3.ShaderDef", Object);

ShaderDef::ShaderDef(const String& parameterFileName, bool flag, const String& identifier)
    : mFlag(flag), mParameterFileName(parameterFileName), mIdentifier(identifier), mRenderer(nullptr)
{
}

ShaderDef::~ShaderDef()
{
    // A definition destroyed while loaded must not leave the manager holding it.
    Renderer* renderer = Renderer::GetCurrent();
    if (renderer != nullptr && renderer->GetShaderManager() != nullptr)
        renderer->GetShaderManager()->UnloadShaderDef(this);
}

bool ShaderDef::Bind(Renderer* renderer)
{
    if (renderer == nullptr)
        return false;
    mRenderer = renderer;
    ShaderManager* manager = renderer->GetShaderManager();
    return manager != nullptr && manager->LoadShaderDef(this);
}

void ShaderDef::Unbind()
{
    Renderer* renderer = Renderer::GetCurrent();
    if (renderer != nullptr && renderer->GetShaderManager() != nullptr)
        renderer->GetShaderManager()->UnloadShaderDef(this);
}

bool ShaderDef::IsEqual(const ShaderDef* other) const
{
    return other != nullptr && mIdentifier == other->mIdentifier;
}

} // namespace Ro3
