/*
 * Holds a light's colours, attenuation and spot terms, and places it through the local transform
 * it inherits as a spatial object. The frame setters write the rotation columns and then force a
 * geometric update, so that the world transform and the point-sized bound follow at once. Drawing
 * and state updates do nothing here. Load and Save carry the same fields in the same order after
 * the base record.
 */
#include "scene/Light.h"

#include "core/math/StreamElements.h"
#include "core/objects/Stream.h"
#include "core/scene/Controller.h"
#include "scene/BoundingVolume.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Light, "Ro3.Light", Spatial);
RO3_REGISTER_FACTORY(Light);

Light::Light(int32_t type)
    : LightType(type), Ambient(0.0f, 0.0f, 0.0f, 1.0f), Diffuse(0.0f, 0.0f, 0.0f, 1.0f),
      Specular(0.0f, 0.0f, 0.0f, 1.0f), Intensity(1.0f), ConstantAttenuation(1.0f), LinearAttenuation(0.0f),
      QuadraticAttenuation(0.0f), Attenuate(false), On(true), Exponent(0.0f), Angle(Mathf::PI)
{
    // The default axes satisfy right = direction × up, which makes the matrix a proper rotation.
    // Virtual calls reached from here resolve to this class, not to a derived one still to be
    // constructed.
    SetFrame(Vector3f::ZERO, Vector3f(0, 0, -1), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
}

Light::~Light() = default;

void Light::SetFrame(const Vector3f& location, const Vector3f& direction, const Vector3f& up, const Vector3f& right)
{
    // Location and rotation are both in place before the update, so it never works with half a
    // frame. The axes are used as given and must be orthonormal.
    GetLocal().SetTranslate(location);
    GetLocal().SetRotate(Matrix3f::FromColumns(direction, up, right));
    UpdateGS(Controller::FORCE_UPDATE_TIME, true);
}

// Leaves the location as it is.
void Light::SetAxes(const Vector3f& direction, const Vector3f& up, const Vector3f& right)
{
    GetLocal().SetRotate(Matrix3f::FromColumns(direction, up, right));
    UpdateGS(Controller::FORCE_UPDATE_TIME, true);
}

void Light::SetDirection(const Vector3f& direction)
{
    Vector3f up;
    Vector3f right;
    // The basis is completed from a copy, while the caller's vector itself becomes the first
    // column. It must therefore have unit length already.
    Vector3f unit = direction;
    Vector3f::OrthonormalBasis(up, right, unit, true);
    SetAxes(direction, up, right);
    UpdateGS(Controller::FORCE_UPDATE_TIME, true);
}

// Floats are compared exactly, without tolerance. The local transform counts and the world one
// does not, so equal lights under different parents still match.
bool Light::IsEqual(const Light* other) const
{
    if (other == nullptr)
        return false;
    if (LightType != other->LightType || Ambient != other->Ambient || Diffuse != other->Diffuse ||
        Specular != other->Specular || Intensity != other->Intensity ||
        ConstantAttenuation != other->ConstantAttenuation || LinearAttenuation != other->LinearAttenuation ||
        QuadraticAttenuation != other->QuadraticAttenuation || Attenuate != other->Attenuate || On != other->On ||
        GetLocal().GetTranslate() != other->GetLocal().GetTranslate() ||
        GetLocal().GetMatrix() != other->GetLocal().GetMatrix())
        return false;
    // For other types these two fields are ignored: two point lights that differ just in Angle are
    // equal.
    if (LightType == LT_SPOT)
        return Exponent == other->Exponent && Angle == other->Angle;
    return true;
}

void Light::UpdateWorldBound()
{
    // The world location: the world transform has placed the local
    // translation there already.
    BoundingVolume& bound = *GetWorldBound();
    bound.SetCenter(GetWorld().GetTranslate());
    // Radius zero: the light's reach plays no part in its bound.
    bound.SetRadius(0.0f);
}

void Light::UpdateState(GlobalStateStack* /*stacks*/, LightStack* /*lights*/) {}

void Light::Draw(Renderer* /*renderer*/, bool /*noCull*/) {}

void Light::Load(Stream& stream, StreamLink& link)
{
    Spatial::Load(stream, link);
    // A failed base load leaves the light's own fields untouched.
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read4(LightType);
    ReadColorRGBA(stream, Ambient);
    ReadColorRGBA(stream, Diffuse);
    ReadColorRGBA(stream, Specular);
    stream.Read4(Intensity);
    stream.Read4(ConstantAttenuation);
    stream.Read4(LinearAttenuation);
    stream.Read4(QuadraticAttenuation);
    stream.ReadBool(Attenuate);
    stream.ReadBool(On);
    stream.Read4(Exponent);
    stream.Read4(Angle);
}

// The order must mirror Load, as the fields carry no tags.
void Light::Save(Stream& stream)
{
    Spatial::Save(stream);
    stream.Write4(LightType);
    WriteColorRGBA(stream, Ambient);
    WriteColorRGBA(stream, Diffuse);
    WriteColorRGBA(stream, Specular);
    stream.Write4(Intensity);
    stream.Write4(ConstantAttenuation);
    stream.Write4(LinearAttenuation);
    stream.Write4(QuadraticAttenuation);
    stream.WriteBool(Attenuate);
    stream.WriteBool(On);
    stream.Write4(Exponent);
    stream.Write4(Angle);
}

int32_t Light::GetMemoryUsed() const
{
    return Spatial::GetMemoryUsed() + static_cast<int32_t>(sizeof(Light) - sizeof(Spatial));
}

// The 78 bytes are 4 for the type, 48 for three colours, 16 for intensity and attenuation, 2 for
// the flags and 8 for the spot terms. A field added to Save must be added there too.
int32_t Light::GetDiskUsed(const Stream& stream) const { return Spatial::GetDiskUsed(stream) + RECORD_BYTES; }

} // namespace Ro3
