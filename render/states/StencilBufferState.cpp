/*
 * Bundles the settings of the stencil test and its three operations into one global state. The
 * fields are plain values that IsEqual compares one by one and that Save and Load pass through the
 * stream in the same order, flags first. The default instance comes from the constructor without
 * arguments, so changing that constructor also changes what SetDefault receives at start-up.
 */
#include "render/states/StencilBufferState.h"

#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StencilBufferState, "Ro3.StencilBufferState", GlobalState);
RO3_REGISTER_FACTORY(StencilBufferState);
RO3_REGISTER_INITIALIZER(&StencilBufferState::InitializeDefault, 2);
RO3_REGISTER_TERMINATOR(&StencilBufferState::TerminateDefault);

// Enabled starts true, so a state built without arguments asks for the test instead of leaving it
// off.
StencilBufferState::StencilBufferState()
    : Enabled(true), Writable(true), Compare(CF_LEQUAL), Reference(0u), Mask(0xFFFFFFFFu), OnFail(OT_KEEP),
      OnZFail(OT_KEEP), OnZPass(OT_KEEP)
{
}

// The last three arguments share one type, so the compiler does not notice a swap: stencil fail,
// depth fail, then both pass.
StencilBufferState::StencilBufferState(bool enabled, bool writable, int32_t compare, uint32_t reference, uint32_t mask,
                                       int32_t onFail, int32_t onZFail, int32_t onZPass)
    : Enabled(enabled), Writable(writable), Compare(compare), Reference(reference), Mask(mask), OnFail(onFail),
      OnZFail(onZFail), OnZPass(onZPass)
{
}

StencilBufferState::~StencilBufferState() = default;

bool StencilBufferState::IsEqual(const GlobalState* other) const
{
    if (!GlobalState::IsEqual(other))
        return false;
    const StencilBufferState& state = *static_cast<const StencilBufferState*>(other);
    return Enabled == state.Enabled && Writable == state.Writable && Compare == state.Compare &&
           Reference == state.Reference && Mask == state.Mask && OnFail == state.OnFail && OnZFail == state.OnZFail &&
           OnZPass == state.OnZPass;
}

void StencilBufferState::Load(Stream& stream, StreamLink& link)
{
    if (!LoadSceneObjectPart(stream, link))
        return;
    stream.ReadBool(Enabled);
    stream.ReadBool(Writable);
    stream.Read4(Compare);
    stream.Read4(Reference);
    stream.Read4(Mask);
    stream.Read4(OnFail);
    stream.Read4(OnZFail);
    stream.Read4(OnZPass);
}

void StencilBufferState::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteBool(Enabled);
    stream.WriteBool(Writable);
    stream.Write4(Compare);
    stream.Write4(Reference);
    stream.Write4(Mask);
    stream.Write4(OnFail);
    stream.Write4(OnZFail);
    stream.Write4(OnZPass);
}

int32_t StencilBufferState::GetMemoryUsed() const
{
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(StencilBufferState) - sizeof(GlobalState));
}

int32_t StencilBufferState::GetDiskUsed(const Stream& stream) const
{
    // Two one-byte flags and six four-byte words: 2 + 6 * 4 = 26 bytes.
    return SceneObject::GetDiskUsed(stream) + RECORD_BYTES;
}

void StencilBufferState::InitializeDefault() { SetDefault(STENCILBUFFER, new StencilBufferState()); }

void StencilBufferState::TerminateDefault() { SetDefault(STENCILBUFFER, nullptr); }

} // namespace Ro3
