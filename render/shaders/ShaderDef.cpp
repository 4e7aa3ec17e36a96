/*
 * Ties a shader definition to the shader manager that loads it, and stores its file name, flag and
 * identifier. Bind passes the definition to the renderer's manager, which records itself here
 * through SetManager when it lists the definition. Unbind and the destructor go back through that
 * pointer, so the release reaches the right list even after the current renderer has changed.
 */
#include "render/shaders/ShaderDef.h"

#include "core/objects/Stream.h"
#include "render/Renderer.h"
#include "render/shaders/CgParamSet.h"
#include "render/shaders/ShaderManager.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ShaderDef, "Ro3.ShaderDef", Object);

ShaderDef::ShaderDef(const String& parameterFileName, bool flag, const String& identifier)
    : mFlag(flag), mParameterFileName(parameterFileName), mIdentifier(identifier), mRenderer(nullptr),
      mManager(nullptr)
{
}

ShaderDef::~ShaderDef()
{
    // A definition destroyed while loaded must not leave its manager holding
    // it, whichever renderer is current by then.
    if (mManager != nullptr)
        mManager->UnloadShaderDef(this);
    mManager = nullptr;
    mParamSet = nullptr;
}

bool ShaderDef::Bind(Renderer* renderer)
{
    if (renderer == nullptr)
        return false;
    // Remembered before the manager is looked up, so it stays set when the renderer has no manager
    // and Bind returns false.
    mRenderer = renderer;
    ShaderManager* manager = renderer->GetShaderManager();
    return manager != nullptr && manager->LoadShaderDef(this);
}

void ShaderDef::Unbind()
{
    if (mManager != nullptr) {
        mManager->UnloadShaderDef(this);
        return;
    }
    // No manager lists the definition here, but unloading still clears its renderer and any
    // programs or effect it holds.
    Renderer* renderer = Renderer::GetCurrent();
    if (renderer != nullptr && renderer->GetShaderManager() != nullptr)
        renderer->GetShaderManager()->UnloadShaderDef(this);
}

bool ShaderDef::IsEqual(const ShaderDef* other) const
{
    return other != nullptr && mIdentifier == other->mIdentifier;
}

ShaderDef* ShaderDef::Clone() const
{
    // The copy starts unbound: renderer, manager, parameter set and parameter text are not carried
    // over.
    return new ShaderDef(mParameterFileName, mFlag, mIdentifier);
}

CgParamSet* ShaderDef::GetParamSet() const
{
    return mParamSet.Get();
}

void ShaderDef::SetParamSet(CgParamSet* parameters)
{
    mParamSet = parameters;
}

void ShaderDef::Load(Stream& stream, StreamLink& link)
{
    Object::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.ReadString(mParameterFileName);
    stream.ReadBool(mFlag);
    stream.ReadString(mIdentifier);
}

void ShaderDef::Save(Stream& stream)
{
    Object::Save(stream);
    stream.WriteString(mParameterFileName);
    stream.WriteBool(mFlag);
    stream.WriteString(mIdentifier);
}

int32_t ShaderDef::GetMemoryUsed() const
{
    return Object::GetMemoryUsed() + static_cast<int32_t>(sizeof(ShaderDef) - sizeof(Object)) +
           mParameterFileName.GetLength() + mIdentifier.GetLength();
}

int32_t ShaderDef::GetDiskUsed(const Stream& stream) const
{
    // Nine is two four-byte string lengths plus one byte for the flag; texts of 5 and 3 characters
    // give 17 beyond the object's part.
    return Object::GetDiskUsed(stream) + 9 + mParameterFileName.GetLength() + mIdentifier.GetLength();
}

} // namespace Ro3
