/*
 * Carries two shader references through the scene stream on top of what Effect stores. Load queues
 * two ids, vertex then pixel, and Link later takes them back in that order and resolves them to
 * objects. Save writes the same order, so the three must change together.
 */
#include "render/ShaderEffect.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ShaderEffect, "Ro3.ShaderEffect", Effect);
RO3_REGISTER_FACTORY(ShaderEffect);

namespace {

void LinkShader(Stream& stream, StreamLink& link, Ptr<Shader>& slot)
{
    Ptr<Object> linked;
    link.LinkNext(stream, linked);
    if (linked && !linked->IsDerived(Shader::TYPE)) {
        LogError("ShaderEffect::Link: object '%s' is a %s, not a shader; the shader stays empty",
                 linked->GetName().GetText(), linked->GetType().GetName());
        linked = nullptr;
    }
    // Anything not derived from Shader has been set to null by now, which is what permits the
    // static cast. An empty reference also ends up here and clears the slot without a log entry.
    slot = static_cast<Shader*>(linked.Get());
}

} // namespace

ShaderEffect::ShaderEffect() = default;

ShaderEffect::~ShaderEffect() = default;

void ShaderEffect::CopyTo(Effect& target) const
{
    if (&target == this)
        return;
    Effect::CopyTo(target);
    // Another kind of effect receives only the base part, as it has no shader slots to fill.
    if (target.IsDerived(ShaderEffect::TYPE)) {
        auto& shaderTarget = static_cast<ShaderEffect&>(target);
        shaderTarget.mVertexShader = mVertexShader;
        shaderTarget.mPixelShader = mPixelShader;
    }
}

void ShaderEffect::Load(Stream& stream, StreamLink& link)
{
    Effect::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    uint32_t id = 0;
    stream.Read4(id);
    link.Add(id);
    stream.Read4(id);
    link.Add(id);
}

void ShaderEffect::Link(Stream& stream, StreamLink& link)
{
    // The base must come first: it takes its own ids from the link before the two shader ids
    // follow.
    Effect::Link(stream, link);
    LinkShader(stream, link, mVertexShader);
    LinkShader(stream, link, mPixelShader);
}

bool ShaderEffect::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!Effect::Register(stream, owner, referenceText))
        return false;
    stream.RegisterReference(mVertexShader.Get(), this, referenceText);
    stream.RegisterReference(mPixelShader.Get(), this, referenceText);
    return true;
}

void ShaderEffect::Save(Stream& stream)
{
    Effect::Save(stream);
    stream.WritePointer(mVertexShader.Get());
    stream.WritePointer(mPixelShader.Get());
}

int32_t ShaderEffect::GetMemoryUsed() const
{
    return Effect::GetMemoryUsed() + static_cast<int32_t>(sizeof(ShaderEffect) - sizeof(Effect));
}

// The 8 bytes are the two 4-byte references that Load reads.
int32_t ShaderEffect::GetDiskUsed(const Stream& stream) const { return Effect::GetDiskUsed(stream) + 8; }

} // namespace Ro3
