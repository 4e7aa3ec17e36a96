#pragma once
// A light source placed in a scene tree. Lights are attached to elements; the
// render-state update hands every geometry the lights attached on its path
// from the root, and the renderers switch them on for it. Unlike a camera's,
// a light's frame has the direction D, the up vector U and the right vector R
// as the columns of its local rotation, and its position is the local
// translation.
#include "core/math/MathTypes.h"
#include "scene/Spatial.h"

#include <cstdint>

namespace Ro3 {

class Light : public Spatial {
    RO3_DECLARE_RTTI
public:
    enum : int32_t { LT_AMBIENT = 0, LT_DIRECTIONAL = 1, LT_POINT = 2, LT_SPOT = 3 };
    static constexpr int32_t RECORD_BYTES = 78;

    // At the origin with D = (0, 0, −1), U = (0, 1, 0), R = (1, 0, 0), on,
    // unattenuated and black; the stream factory makes an ambient light.
    explicit Light(int32_t type = LT_AMBIENT);
    ~Light() override;

    // The local frame, then a geometric update that runs every controller.
    void SetFrame(const Vector3f& location, const Vector3f& direction, const Vector3f& up, const Vector3f& right);
    void SetAxes(const Vector3f& direction, const Vector3f& up, const Vector3f& right);
    // Up and right completed from the unit direction.
    void SetDirection(const Vector3f& direction);
    Vector3f GetLocation() const { return GetLocal().GetTranslate(); }
    Vector3f GetDirection() const { return GetLocal().GetMatrix().GetColumn(0); }
    Vector3f GetUp() const { return GetLocal().GetMatrix().GetColumn(1); }
    Vector3f GetRight() const { return GetLocal().GetMatrix().GetColumn(2); }

    // Type, colours, intensity, attenuation, the two flags and the local
    // frame exactly; spot lights also their exponent and angle.
    virtual bool IsEqual(const Light* other) const;

    // A point at the light's world location.
    void UpdateWorldBound() override;
    void UpdateState(GlobalStateStack* stacks, LightStack* lights) override;
    void Draw(Renderer* renderer, bool noCull) override;

    // Record after the Spatial part: the type, the three colours, intensity,
    // the three attenuation terms, Attenuate, On, Exponent and Angle.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

    int32_t LightType;
    ColorRGBA Ambient;
    ColorRGBA Diffuse;
    ColorRGBA Specular;
    // Applied by the renderers to the three colours.
    float Intensity;
    float ConstantAttenuation;
    float LinearAttenuation;
    float QuadraticAttenuation;
    // Whether the three terms apply; otherwise the renderers use (1, 0, 0).
    bool Attenuate;
    bool On;
    // Spot fall-off exponent.
    float Exponent;
    // Spot half-angle in radians.
    float Angle;
};

} // namespace Ro3
