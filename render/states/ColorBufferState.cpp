/*
 * Carries a single on/off flag as a global state, with comparison, streaming, size counts and a
 * registered default instance.
 */
#include "render/states/ColorBufferState.h"

#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ColorBufferState, "Ro3.ColorBufferState", GlobalState);
RO3_REGISTER_FACTORY(ColorBufferState);
RO3_REGISTER_INITIALIZER(&ColorBufferState::InitializeDefault, 2);
RO3_REGISTER_TERMINATOR(&ColorBufferState::TerminateDefault);

// The flag starts on, so geometry that falls back to the type's default state gets it enabled.
ColorBufferState::ColorBufferState() : Enabled(true) {}

ColorBufferState::ColorBufferState(bool enabled) : Enabled(enabled) {}

ColorBufferState::~ColorBufferState() = default;

bool ColorBufferState::IsEqual(const GlobalState* other) const
{
    if (!GlobalState::IsEqual(other))
        return false;
    // The base check has matched the state types, so the cast is valid.
    const ColorBufferState& state = *static_cast<const ColorBufferState*>(other);
    return Enabled == state.Enabled;
}

void ColorBufferState::Load(Stream& stream, StreamLink& link)
{
    // When the base part is not read or fails, Enabled keeps its present value.
    if (!LoadSceneObjectPart(stream, link))
        return;
    stream.ReadBool(Enabled);
}

void ColorBufferState::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteBool(Enabled);
}

int32_t ColorBufferState::GetMemoryUsed() const
{
    // SceneObject supplies the base count; the size difference adds what this class has beyond
    // GlobalState.
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(ColorBufferState) - sizeof(GlobalState));
}

int32_t ColorBufferState::GetDiskUsed(const Stream& stream) const
{
    return SceneObject::GetDiskUsed(stream) + RECORD_BYTES;
}

void ColorBufferState::InitializeDefault() { SetDefault(COLORBUFFER, new ColorBufferState()); }

// Null makes the table drop its counted reference to the default.
void ColorBufferState::TerminateDefault() { SetDefault(COLORBUFFER, nullptr); }

} // namespace Ro3
