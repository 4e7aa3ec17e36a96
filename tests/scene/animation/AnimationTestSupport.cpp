/*
 * Builds the clips and bone chains the animation tests work on. Tracks and mixer controllers both
 * take their names from the bone names passed in, so a clip and a skeleton for the same test need
 * the same strings.
 */
#include "scene/animation/AnimationTestSupport.h"

#include <cmath>

namespace Ro3Test {

using namespace Ro3;

// Uses half the angle: 1 radian gives about (0.878, 0, 0, 0.479).
Quaternionf QuatAboutZ(float angle) { return Quaternionf(std::cos(angle / 2), 0.0f, 0.0f, std::sin(angle / 2)); }

Ptr<Animation> MakeClip(const std::string& name, double duration, const std::vector<TestTrack>& tracks)
{
    Ptr<Animation> clip(new Animation());
    clip->SetName(name.c_str());
    clip->SetDuration(duration);
    for (const TestTrack& track : tracks) {
        Ptr<AnimationTrack> keys(new AnimationTrack());
        keys->SetName(track.bone.c_str());
        for (const TestKey& key : track.keys)
            keys->AppendKey(key.time, key.rotation, key.translation);
        clip->AddTrack(track.bone.c_str(), keys);
    }
    return clip;
}

// The list must not be empty, as the first bone receives the mixer at the end.
TestSkeleton MakeSkeleton(const std::vector<std::string>& names)
{
    TestSkeleton skeleton;
    skeleton.mixer = new Mixer();
    skeleton.mixer->SetName("mixer");
    for (size_t i = 0; i < names.size(); ++i) {
        Ptr<Bone> bone(new Bone());
        bone->SetName(names[i].c_str());
        bone->SetBoneIndex(static_cast<int32_t>(i));
        MixerController* controller = new MixerController();
        controller->SetName(names[i].c_str());
        bone->AttachController(controller);
        skeleton.mixer->AddBoneController(controller);
        skeleton.controllers.push_back(controller);
        // Hangs each bone under the one added last, so hip, knee, ankle nest in that order.
        if (i > 0)
            skeleton.bones.back()->AttachChild(bone);
        skeleton.bones.push_back(bone);
    }
    skeleton.bones.front()->SetMixer(skeleton.mixer);
    return skeleton;
}

} // namespace Ro3Test
