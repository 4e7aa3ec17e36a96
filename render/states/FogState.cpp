/*
 * Keeps the fog settings as a global state and streams them field by field. States are built from
 * the defaults or from a Description, and one default instance is registered for geometry that has
 * no fog state attached.
 */
#include "render/states/FogState.h"

#include "core/math/StreamElements.h"
#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(FogState, "Ro3.FogState", GlobalState);
RO3_REGISTER_FACTORY(FogState);
RO3_REGISTER_INITIALIZER(&FogState::InitializeDefault, 2);
RO3_REGISTER_TERMINATOR(&FogState::TerminateDefault);

// Fog starts off, linear over the range 0 to 1 in opaque black; code that enables it will usually
// need to set a range fitting its scene.
FogState::FogState()
    : Enabled(false), Start(0.0f), End(1.0f), Density(1.0f), Color(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f)),
      DensityFunction(DF_LINEAR), ApplyFunction(AF_PER_VERTEX)
{
}

FogState::FogState(const Description& description)
    : Enabled(description.enabled), Start(description.start), End(description.end), Density(description.density),
      Color(description.color), DensityFunction(description.densityFunction), ApplyFunction(description.applyFunction)
{
}

FogState::~FogState() = default;

bool FogState::IsEqual(const GlobalState* other) const
{
    if (!GlobalState::IsEqual(other))
        return false;
    const FogState& state = *static_cast<const FogState*>(other);
    // The floats must match exactly, and a difference in Density counts even if fog is disabled in
    // both states.
    return Enabled == state.Enabled && Start == state.Start && End == state.End && Density == state.Density &&
           Color == state.Color && DensityFunction == state.DensityFunction && ApplyFunction == state.ApplyFunction;
}

void FogState::Load(Stream& stream, StreamLink& link)
{
    // Stops before the fog fields when the base part was not read, so they keep their earlier
    // values.
    if (!LoadSceneObjectPart(stream, link))
        return;
    // The colour sits between the floats and the two function numbers, as in Save: 1 + 3 * 4 + 16
    // + 2 * 4 = 37 bytes, equal to RECORD_BYTES.
    stream.ReadBool(Enabled);
    stream.Read4(Start);
    stream.Read4(End);
    stream.Read4(Density);
    ReadColorRGBA(stream, Color);
    stream.Read4(DensityFunction);
    stream.Read4(ApplyFunction);
}

void FogState::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteBool(Enabled);
    stream.Write4(Start);
    stream.Write4(End);
    stream.Write4(Density);
    WriteColorRGBA(stream, Color);
    stream.Write4(DensityFunction);
    stream.Write4(ApplyFunction);
}

int32_t FogState::GetMemoryUsed() const
{
    // Subtracting the size of GlobalState avoids counting the inherited part twice.
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(FogState) - sizeof(GlobalState));
}

int32_t FogState::GetDiskUsed(const Stream& stream) const { return SceneObject::GetDiskUsed(stream) + RECORD_BYTES; }

void FogState::InitializeDefault() { SetDefault(FOG, new FogState()); }

void FogState::TerminateDefault() { SetDefault(FOG, nullptr); }

} // namespace Ro3
