/*
 * Keeps four colours and a shininess as one global render state that can be compared, streamed and
 * measured. Load and Save walk the fields in the same order, and GetDiskUsed adds the size of that
 * record, so a new field has to be added to all of them and to IsEqual. A default instance is
 * placed under MATERIAL at start-up, and the same slot is cleared at exit.
 */
#include "render/states/MaterialState.h"

#include "core/math/StreamElements.h"
#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(MaterialState, "Ro3.MaterialState", GlobalState);
RO3_REGISTER_FACTORY(MaterialState);
RO3_REGISTER_INITIALIZER(&MaterialState::InitializeDefault, 2);
RO3_REGISTER_TERMINATOR(&MaterialState::TerminateDefault);

MaterialState::MaterialState()
    : Emissive(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f)), Ambient(ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f)),
      Diffuse(ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f)), Specular(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f)), Shininess(1.0f)
{
}

MaterialState::MaterialState(const Description& description)
    : Emissive(description.emissive), Ambient(description.ambient), Diffuse(description.diffuse),
      Specular(description.specular), Shininess(description.shininess)
{
}

MaterialState::~MaterialState() = default;

bool MaterialState::IsEqual(const GlobalState* other) const
{
    if (!GlobalState::IsEqual(other))
        return false;
    // The cast is unchecked and relies on the base comparison above to turn away null and other
    // state types.
    const MaterialState& state = *static_cast<const MaterialState*>(other);
    return Emissive == state.Emissive && Ambient == state.Ambient && Diffuse == state.Diffuse &&
           Specular == state.Specular && Shininess == state.Shininess;
}

void MaterialState::Load(Stream& stream, StreamLink& link)
{
    // A false answer ends the load before this class reads a field, so the colours and shininess
    // keep their values.
    if (!LoadSceneObjectPart(stream, link))
        return;
    ReadColorRGBA(stream, Emissive);
    ReadColorRGBA(stream, Ambient);
    ReadColorRGBA(stream, Diffuse);
    ReadColorRGBA(stream, Specular);
    stream.Read4(Shininess);
}

void MaterialState::Save(Stream& stream)
{
    SceneObject::Save(stream);
    WriteColorRGBA(stream, Emissive);
    WriteColorRGBA(stream, Ambient);
    WriteColorRGBA(stream, Diffuse);
    WriteColorRGBA(stream, Specular);
    stream.Write4(Shininess);
}

int32_t MaterialState::GetMemoryUsed() const
{
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(MaterialState) - sizeof(GlobalState));
}

int32_t MaterialState::GetDiskUsed(const Stream& stream) const
{
    // Four colours of four floats and one more float: 4 * 16 + 4 = 68 bytes.
    return SceneObject::GetDiskUsed(stream) + RECORD_BYTES;
}

void MaterialState::InitializeDefault() { SetDefault(MATERIAL, new MaterialState()); }

void MaterialState::TerminateDefault() { SetDefault(MATERIAL, nullptr); }

} // namespace Ro3
