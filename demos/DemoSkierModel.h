#pragma once
// The demos' skier: a skier model of the demo edition's look, built from the
// loaded skier resource as a race builds its racers' models (skis and poles
// hung on their bones), holding the skeleton's own pose.
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"

#include <cstdint>

namespace Ro3 {
class Light;
class ShadowGround;
class SkierModel;
class SkierResource;
class Spatial;
} // namespace Ro3

namespace Ro3Demo {

struct DemoSkierLook {
    int32_t gender;
    int32_t dress;
    int32_t ski;
    int32_t helmet;
    float dressHue;
    float glovesHue;
    // How far the skeleton stands to the side of its origin.
    float x;
};

// Stops every controller of the bones below the element, so that the bones
// keep the pose they have.
void HoldPose(Ro3::Spatial* element);

// The model of the look, its display node made with the light (and a shadow
// on the ground when ghost is false and a ground is given; a ghost is half
// transparent); null when the model could not be built.
Ro3::Ptr<Ro3::SkierModel> MakeDemoSkier(const DemoSkierLook& look, Ro3::SkierResource* resource, Ro3::Light* light,
                                         bool ghost, Ro3::ShadowGround* ground, const Ro3::ColorRGBA& shadowColor);

} // namespace Ro3Demo
