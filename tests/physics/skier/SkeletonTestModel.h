#pragma once
// Small animated bone hierarchies built in code for the skeleton tests: bones
// with a mixer controller each (named like the bone) registered in one mixer
// on the root bone, and clips that turn single bones about an axis.
#include "core/objects/Ptr.h"
#include "scene/Node.h"
#include "scene/animation/Animation.h"
#include "scene/animation/AnimationTrack.h"
#include "scene/animation/Bone.h"
#include "scene/animation/Mixer.h"
#include "scene/animation/MixerController.h"

#include <cmath>
#include <string>
#include <vector>

namespace Ro3Test {

struct BoneLayout {
    const char* name;
    // Index of the parent in the list; -1 for the root bone.
    int parent;
    Ro3::Vector3f translation;
};

struct BoneModel {
    Ro3::Ptr<Ro3::Bone> root;
    Ro3::Ptr<Ro3::Mixer> mixer;
    std::vector<Ro3::Bone*> bones;
};

inline Ro3::Quaternionf QuaternionAbout(const Ro3::Vector3f& axis, float angle)
{
    const float half = angle * 0.5f;
    const float sine = std::sin(half);
    return Ro3::Quaternionf(std::cos(half), axis.x * sine, axis.y * sine, axis.z * sine);
}

inline Ro3::Matrix3f RotationAbout(const Ro3::Vector3f& axis, float angle)
{
    Ro3::Matrix3f rotation;
    QuaternionAbout(axis, angle).ToRotationMatrix(rotation);
    return rotation;
}

// The first bone is the root bone (bone index 0, holding the mixer); the
// world transforms are computed once at time 0.
inline BoneModel BuildBoneModel(const std::vector<BoneLayout>& layout)
{
    BoneModel model;
    model.mixer = new Ro3::Mixer();
    for (size_t i = 0; i < layout.size(); ++i) {
        Ro3::Ptr<Ro3::Bone> bone(new Ro3::Bone());
        bone->SetName(layout[i].name);
        bone->SetBoneIndex(static_cast<int32_t>(i));
        bone->GetLocal().SetTranslate(layout[i].translation);
        auto* controller = new Ro3::MixerController();
        controller->SetName(layout[i].name);
        controller->SetTranslation(layout[i].translation);
        bone->AttachController(controller);
        model.mixer->AddBoneController(controller);
        if (layout[i].parent >= 0)
            model.bones[static_cast<size_t>(layout[i].parent)]->AttachChild(bone);
        model.bones.push_back(bone.Get());
        if (i == 0)
            model.root = bone;
    }
    model.root->SetMixer(model.mixer);
    model.root->UpdateGS(0.0, true);
    return model;
}

// A clip of the given length that holds each named bone at its translation
// turned by the angle about the axis for its whole length.
inline Ro3::Ptr<Ro3::Animation> MakeHoldClip(const char* clipName, double duration,
                                             const std::vector<BoneLayout>& turned, const Ro3::Vector3f& axis,
                                             float angle)
{
    Ro3::Ptr<Ro3::Animation> clip(new Ro3::Animation());
    clip->SetName(clipName);
    clip->SetDuration(duration);
    for (const BoneLayout& bone : turned) {
        Ro3::Ptr<Ro3::AnimationTrack> track(new Ro3::AnimationTrack());
        track->AppendKey(0.0, QuaternionAbout(axis, angle), bone.translation);
        track->AppendKey(duration, QuaternionAbout(axis, angle), bone.translation);
        clip->AddTrack(bone.name, track);
    }
    return clip;
}

} // namespace Ro3Test
