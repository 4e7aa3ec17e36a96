/*
 * Holds the dithering switch as a global state, with the comparison, streaming and default
 * instance that go with it.
 */
#include "render/states/DitherState.h"

#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(DitherState, "Ro3.DitherState", GlobalState);
RO3_REGISTER_FACTORY(DitherState);
RO3_REGISTER_INITIALIZER(&DitherState::InitializeDefault, 2);
RO3_REGISTER_TERMINATOR(&DitherState::TerminateDefault);

// Off unless a state attached to the geometry, or a replaced default, turns it on.
DitherState::DitherState() : Enabled(false) {}

DitherState::~DitherState() = default;

bool DitherState::IsEqual(const GlobalState* other) const
{
    // Rejects null and other state types before the cast.
    if (!GlobalState::IsEqual(other))
        return false;
    const DitherState& state = *static_cast<const DitherState*>(other);
    return Enabled == state.Enabled;
}

void DitherState::Load(Stream& stream, StreamLink& link)
{
    // A false result leaves the flag as it was.
    if (!LoadSceneObjectPart(stream, link))
        return;
    stream.ReadBool(Enabled);
}

void DitherState::Save(Stream& stream)
{
    // Save goes straight to SceneObject, matching the part that LoadSceneObjectPart reads back.
    SceneObject::Save(stream);
    stream.WriteBool(Enabled);
}

int32_t DitherState::GetMemoryUsed() const
{
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(DitherState) - sizeof(GlobalState));
}

int32_t DitherState::GetDiskUsed(const Stream& stream) const { return SceneObject::GetDiskUsed(stream) + RECORD_BYTES; }

void DitherState::InitializeDefault() { SetDefault(DITHER, new DitherState()); }

// Clears the table entry; the state itself survives if something else still holds a reference.
void DitherState::TerminateDefault() { SetDefault(DITHER, nullptr); }

} // namespace Ro3
