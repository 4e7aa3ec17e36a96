/*
 * Keeps the blend and alpha-test settings as a state that can be compared, streamed and measured.
 * A registered initialiser puts one default instance into the table shared by the state types, and
 * a registered terminator takes it out again.
 */
#include "render/states/AlphaState.h"

#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(AlphaState, "Ro3.AlphaState", GlobalState);
RO3_REGISTER_FACTORY(AlphaState);
RO3_REGISTER_INITIALIZER(&AlphaState::InitializeDefault, 2);
RO3_REGISTER_TERMINATOR(&AlphaState::TerminateDefault);

// Blending and test start off, but the factors are already those of ordinary transparency, so
// setting BlendEnabled alone is enough to get it. CF_ALWAYS likewise rejects nothing if only the
// test is enabled.
AlphaState::AlphaState()
    : BlendEnabled(false), SrcBlend(SBF_SRC_ALPHA), DstBlend(DBF_ONE_MINUS_SRC_ALPHA), TestEnabled(false),
      Test(CF_ALWAYS), Reference(0.0f)
{
}

AlphaState::AlphaState(bool blendEnabled, int32_t srcBlend, int32_t dstBlend, bool testEnabled, int32_t test,
                       float reference)
    : BlendEnabled(blendEnabled), SrcBlend(srcBlend), DstBlend(dstBlend), TestEnabled(testEnabled), Test(test),
      Reference(reference)
{
}

AlphaState::~AlphaState() = default;

bool AlphaState::IsEqual(const GlobalState* other) const
{
    // This establishes that other is not null and is an alpha state, which the cast below relies
    // on.
    if (!GlobalState::IsEqual(other))
        return false;
    const AlphaState& state = *static_cast<const AlphaState*>(other);
    // Settings of a disabled part count too: two states with blending off but different SrcBlend
    // are unequal.
    return BlendEnabled == state.BlendEnabled && SrcBlend == state.SrcBlend && DstBlend == state.DstBlend &&
           TestEnabled == state.TestEnabled && Test == state.Test && Reference == state.Reference;
}

void AlphaState::Load(Stream& stream, StreamLink& link)
{
    if (!LoadSceneObjectPart(stream, link))
        return;
    // Must mirror Save; the bytes are 1 + 4 + 4 + 1 + 4 + 4 = 18, the value of RECORD_BYTES.
    stream.ReadBool(BlendEnabled);
    stream.Read4(SrcBlend);
    stream.Read4(DstBlend);
    stream.ReadBool(TestEnabled);
    stream.Read4(Test);
    stream.Read4(Reference);
}

void AlphaState::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteBool(BlendEnabled);
    stream.Write4(SrcBlend);
    stream.Write4(DstBlend);
    stream.WriteBool(TestEnabled);
    stream.Write4(Test);
    stream.Write4(Reference);
}

int32_t AlphaState::GetMemoryUsed() const
{
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(AlphaState) - sizeof(GlobalState));
}

int32_t AlphaState::GetDiskUsed(const Stream& stream) const { return SceneObject::GetDiskUsed(stream) + RECORD_BYTES; }

void AlphaState::InitializeDefault() { SetDefault(ALPHA, new AlphaState()); }

void AlphaState::TerminateDefault() { SetDefault(ALPHA, nullptr); }

} // namespace Ro3
