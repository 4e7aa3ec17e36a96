#pragma once
// What the animation tests share: skeletons of bones with mixer controllers
// named after their bones, clips built from key tables, and rotations about z.
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "scene/animation/Animation.h"
#include "scene/animation/Bone.h"
#include "scene/animation/Mixer.h"
#include "scene/animation/MixerController.h"

#include <string>
#include <vector>

namespace Ro3Test {

// The rotation by angle radians about z as a unit quaternion (w, x, y, z).
Ro3::Quaternionf QuatAboutZ(float angle);

struct TestKey {
    double time;
    Ro3::Vector3f translation;
    Ro3::Quaternionf rotation;
};

struct TestTrack {
    std::string bone;
    std::vector<TestKey> keys;
};

Ro3::Ptr<Ro3::Animation> MakeClip(const std::string& name, double duration, const std::vector<TestTrack>& tracks);

// A chain of bones named as given, the first the root (bone index 0) holding
// a mixer; every bone has a mixer controller of its own name in a mixer slot
// (slot i for bone i).
struct TestSkeleton {
    std::vector<Ro3::Ptr<Ro3::Bone>> bones;
    Ro3::Ptr<Ro3::Mixer> mixer;
    std::vector<Ro3::MixerController*> controllers;

    Ro3::Bone* Root() const { return bones.front().Get(); }
};
TestSkeleton MakeSkeleton(const std::vector<std::string>& names);

} // namespace Ro3Test
