/*
 * Holds a single on/off flag as a global state, off by default. The registered initialiser puts a
 * default instance under WIREFRAME and the terminator clears that slot, while an instance read
 * from a stream gets its flag through Load, after the scene-object part.
 */
#include "render/states/WireframeState.h"

#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(WireframeState, "Ro3.WireframeState", GlobalState);
RO3_REGISTER_FACTORY(WireframeState);
RO3_REGISTER_INITIALIZER(&WireframeState::InitializeDefault, 2);
RO3_REGISTER_TERMINATOR(&WireframeState::TerminateDefault);

WireframeState::WireframeState() : Enabled(false) {}

WireframeState::~WireframeState() = default;

bool WireframeState::IsEqual(const GlobalState* other) const
{
    if (!GlobalState::IsEqual(other))
        return false;
    const WireframeState& state = *static_cast<const WireframeState*>(other);
    return Enabled == state.Enabled;
}

void WireframeState::Load(Stream& stream, StreamLink& link)
{
    // Nothing more is read once the base part answers false, so the flag keeps its value.
    if (!LoadSceneObjectPart(stream, link))
        return;
    stream.ReadBool(Enabled);
}

void WireframeState::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteBool(Enabled);
}

int32_t WireframeState::GetMemoryUsed() const
{
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(WireframeState) - sizeof(GlobalState));
}

int32_t WireframeState::GetDiskUsed(const Stream& stream) const
{
    // The record holds the flag as one byte.
    return SceneObject::GetDiskUsed(stream) + RECORD_BYTES;
}

void WireframeState::InitializeDefault() { SetDefault(WIREFRAME, new WireframeState()); }

void WireframeState::TerminateDefault() { SetDefault(WIREFRAME, nullptr); }

} // namespace Ro3
