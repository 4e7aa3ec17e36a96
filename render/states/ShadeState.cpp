/*
 * Carries one shade mode, smooth unless changed, as a global state with its own stored record and
 * a default instance that is set at start-up and cleared at exit. Save writes the scene-object
 * part and then the mode, and Load takes them back in that order.
 */
#include "render/states/ShadeState.h"

#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ShadeState, "Ro3.ShadeState", GlobalState);
RO3_REGISTER_FACTORY(ShadeState);
RO3_REGISTER_INITIALIZER(&ShadeState::InitializeDefault, 2);
RO3_REGISTER_TERMINATOR(&ShadeState::TerminateDefault);

ShadeState::ShadeState() : Shade(SM_SMOOTH) {}

ShadeState::~ShadeState() = default;

bool ShadeState::IsEqual(const GlobalState* other) const
{
    if (!GlobalState::IsEqual(other))
        return false;
    const ShadeState& state = *static_cast<const ShadeState*>(other);
    return Shade == state.Shade;
}

void ShadeState::Load(Stream& stream, StreamLink& link)
{
    if (!LoadSceneObjectPart(stream, link))
        return;
    stream.Read4(Shade);
}

void ShadeState::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.Write4(Shade);
}

int32_t ShadeState::GetMemoryUsed() const
{
    // Counts what this class adds to GlobalState, padding included, on top of the SceneObject
    // figure.
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(ShadeState) - sizeof(GlobalState));
}

int32_t ShadeState::GetDiskUsed(const Stream& stream) const { return SceneObject::GetDiskUsed(stream) + RECORD_BYTES; }

void ShadeState::InitializeDefault() { SetDefault(SHADE, new ShadeState()); }

void ShadeState::TerminateDefault() { SetDefault(SHADE, nullptr); }

} // namespace Ro3
