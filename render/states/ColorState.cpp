/*
 * Stores a colour and its on/off flag as a global state, streams them in a fixed order and
 * registers the type's default instance.
 */
#include "render/states/ColorState.h"

#include "core/math/StreamElements.h"
#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ColorState, "Ro3.ColorState", GlobalState);
RO3_REGISTER_FACTORY(ColorState);
RO3_REGISTER_INITIALIZER(&ColorState::InitializeDefault, 2);
RO3_REGISTER_TERMINATOR(&ColorState::TerminateDefault);

// Opaque white, switched off: the colour has no effect until Enabled is set.
ColorState::ColorState() : Color(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f)), Enabled(false) {}

ColorState::ColorState(const ColorRGBA& color, bool enabled) : Color(color), Enabled(enabled) {}

ColorState::~ColorState() = default;

bool ColorState::IsEqual(const GlobalState* other) const
{
    if (!GlobalState::IsEqual(other))
        return false;
    const ColorState& state = *static_cast<const ColorState*>(other);
    // The colour is compared even when both states are disabled, so two switched-off states can
    // still be unequal.
    return Color == state.Color && Enabled == state.Enabled;
}

void ColorState::Load(Stream& stream, StreamLink& link)
{
    if (!LoadSceneObjectPart(stream, link))
        return;
    // The colour precedes the flag here and in Save: four floats and one bool make 16 + 1 = 17
    // bytes, matching RECORD_BYTES.
    ReadColorRGBA(stream, Color);
    stream.ReadBool(Enabled);
}

void ColorState::Save(Stream& stream)
{
    SceneObject::Save(stream);
    WriteColorRGBA(stream, Color);
    stream.WriteBool(Enabled);
}

int32_t ColorState::GetMemoryUsed() const
{
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(ColorState) - sizeof(GlobalState));
}

int32_t ColorState::GetDiskUsed(const Stream& stream) const { return SceneObject::GetDiskUsed(stream) + RECORD_BYTES; }

// The table takes its own reference, which keeps the new state alive until it is replaced or
// cleared.
void ColorState::InitializeDefault() { SetDefault(COLOR, new ColorState()); }

void ColorState::TerminateDefault() { SetDefault(COLOR, nullptr); }

} // namespace Ro3
