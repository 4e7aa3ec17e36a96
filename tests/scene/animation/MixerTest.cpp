/*
 * Checks how a mixer blends animation clips onto a skeleton's bones. Playing a clip adds a layer;
 * an update samples the layers' tracks, adds the weighted values per bone slot, divides by the
 * weight sum and writes the result to the slot's controller and bone. Tracks are bound to slots by
 * name, whichever of clip and slot is added first. The times passed to Update are absolute, and a
 * layer with start time 0 waits for its first update with enough weight. Further tests cover
 * saving, an older track record and the key search inside tracks.
 */
#include "scene/animation/Mixer.h"

#include "core/objects/Stream.h"
#include "scene/animation/AnimationTestSupport.h"
#include "scene/animation/Bone.h"
#include "scene/animation/KeyFrame.h"
#include "support/LogCapture.h"
#include "support/ObjectFileBytes.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace MixerTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// The components run w, x, y, z, so the leading 1 means no turn.
const Quaternionf kIdentity(1, 0, 0, 0);

// A clip of one track on "knee" holding one translation all the time.
Ptr<Animation> Constant(const std::string& name, const Vector3f& translation, const Quaternionf& rotation = kIdentity,
                        double duration = 1.0)
{
    // One key is enough, as a track with a single key returns it at any time. The duration still
    // matters: it decides when a layer playing the clip is finished.
    return MakeClip(name, duration, {{"knee", {{0.0, translation, rotation}}}});
}

// From (0, 0, 0) at 0 to (10, 0, 0) at 1, turning a quarter about z.
Ptr<Animation> Ramp(const std::string& name, double duration = 1.0)
{
    // The second key sits at the clip's duration, so the speed depends on it: a clip of 4 s has
    // moved 2.5 after 1 s. The rotation ends at pi / 2, about 1.5708 rad.
    return MakeClip(name, duration,
                    {{"knee",
                      {{0.0, Vector3f(0, 0, 0), kIdentity}, {duration, Vector3f(10, 0, 0), QuatAboutZ(1.5707964f)}}}});
}

// Meant for blended values, where weighted sums and divisions can leave small rounding errors.
void ExpectVector(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Compares matrices rather than quaternions, because q and -q are the same rotation and must both
// be accepted.
void ExpectRotation(const Matrix3f& actual, const Quaternionf& expected, float tolerance = 1e-5f)
{
    Matrix3f matrix;
    expected.ToRotationMatrix(matrix);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(actual.m[i], matrix.m[i], tolerance) << "element " << i;
}

} // namespace

TEST(Mixer, LayersBelowTheWeightThresholdAreSkipped)
{
    struct Case {
        float weight;
        bool contributes;
    };
    // The limit is inclusive: 0.02 still counts, 0.0199 does not. Even 0.02 shows the full
    // translation, since the weighted sum is divided by the sum of the weights and there is no
    // other layer.
    const Case cases[] = {{0.02f, true}, {0.0199f, false}, {0.0f, false}, {1.0f, true}};
    for (const Case& c : cases) {
        TestSkeleton skeleton = MakeSkeleton({"hip", "knee"});
        skeleton.mixer->AddAnimation(Constant("stand", Vector3f(1, 2, 3)));
        // After the clip index come looping, the weight and the start time; the sixth argument is
        // an offset into the clip and the last says whether a finished layer is removed. Start
        // time 0 means not started yet, so the layer takes the time of the first update that uses
        // it, here 1.0.
        ASSERT_TRUE(skeleton.mixer->PlayAnimation(0, false, c.weight, 0.0f, 1.0f, 0.0f, false));
        skeleton.mixer->Update(1.0);
        const Vector3f expected = c.contributes ? Vector3f(1, 2, 3) : Vector3f(0, 0, 0);
        EXPECT_EQ(skeleton.controllers[1]->GetTranslation(), expected) << "weight " << c.weight;
        EXPECT_EQ(skeleton.bones[1]->GetLocal().GetTranslate(), expected) << "weight " << c.weight;
        // A skipped layer's clock does not start.
        EXPECT_EQ(skeleton.mixer->GetLayer(0).StartTime, c.contributes ? 1.0 : 0.0) << "weight " << c.weight;
    }
}

TEST(Mixer, AWaitingLayerStartsAtItsFirstUpdateWithEnoughWeight)
{
    TestSkeleton skeleton = MakeSkeleton({"hip", "knee"});
    skeleton.mixer->AddAnimation(Ramp("walk", 4.0));
    // Weight 0 keeps the layer waiting, so the update at 5.0 may not start its clock.
    ASSERT_TRUE(skeleton.mixer->PlayAnimation(0, true, 0.0f, 0.0f, 1.0f, 1.0f, false));
    skeleton.mixer->Update(5.0);
    EXPECT_EQ(skeleton.mixer->GetLayer(0).StartTime, 0.0);
    ASSERT_TRUE(skeleton.mixer->SetAnimationWeight(0, 1.0f));
    skeleton.mixer->Update(7.0);
    // The clip starts at this update from its offset: 1 s of 4 s.
    EXPECT_EQ(skeleton.mixer->GetLayer(0).StartTime, 7.0);
    // 1 s of 4 s is 0.25, so x = 2.5. One second later the clip is at 2 s, halfway, and x = 5.
    EXPECT_FLOAT_EQ(skeleton.mixer->GetLayer(0).NormalizedTime, 0.25f);
    ExpectVector(skeleton.controllers[1]->GetTranslation(), Vector3f(2.5f, 0, 0));
    skeleton.mixer->Update(8.0);
    ExpectVector(skeleton.controllers[1]->GetTranslation(), Vector3f(5.0f, 0, 0));
}

TEST(Mixer, ALayerInTheFutureWaitsForItsStartTime)
{
    TestSkeleton skeleton = MakeSkeleton({"hip", "knee"});
    skeleton.mixer->AddAnimation(Constant("stand", Vector3f(1, 0, 0)));
    skeleton.mixer->PlayAnimation(0, false, 1.0f, 10.0f, 1.0f, 0.0f, false);
    // At 9.0 the layer has enough weight but its start lies ahead, so nothing is written. At
    // exactly 10.0 it plays: the start time itself counts as started.
    skeleton.mixer->Update(9.0);
    EXPECT_EQ(skeleton.controllers[1]->GetTranslation(), Vector3f(0, 0, 0));
    skeleton.mixer->Update(10.0);
    EXPECT_EQ(skeleton.controllers[1]->GetTranslation(), Vector3f(1, 0, 0));
}

TEST(Mixer, OneLayerGivesTheTrackValuesWhateverItsWeight)
{
    // Weights above 1 are accepted too: a single layer's weight cancels out when the sum is
    // divided by it.
    for (float weight : {0.05f, 0.5f, 1.0f, 3.0f}) {
        TestSkeleton skeleton = MakeSkeleton({"hip", "knee"});
        skeleton.mixer->AddAnimation(Ramp("walk", 2.0));
        skeleton.mixer->PlayAnimation(0, false, weight, 1.0f, 1.0f, 0.0f, false);
        skeleton.mixer->Update(2.0);
        // Started at 1.0 and updated at 2.0, the clip is at 1 s of 2 s: x = 5 and half the quarter
        // turn, pi / 4 = 0.7853982.
        ExpectVector(skeleton.controllers[1]->GetTranslation(), Vector3f(5, 0, 0));
        ExpectRotation(skeleton.controllers[1]->GetRotation(), QuatAboutZ(0.7853982f));
        ExpectRotation(skeleton.bones[1]->GetLocal().GetMatrix(), QuatAboutZ(0.7853982f));
        // The hip has no track: it is left alone.
        EXPECT_TRUE(skeleton.bones[0]->GetLocal().IsIdentity());
    }
}

TEST(Mixer, RotationsAreAddedOnTheSideOfTheSum)
{
    struct Case {
        const char* what;
        Quaternionf first;
        Quaternionf second;
        Quaternionf expected;
    };
    const Quaternionf q = QuatAboutZ(0.6f);
    const float half = std::sqrt(0.5f);
    // Both layers weigh 0.5. For q and -q the dot product is negative, so the second is
    // subtracted: 0.5 q + 0.5 q = q, where plain addition would give zero. For the perpendicular
    // pair the sum is (0.5, 0, 0, -0.5), which normalises to (0.7071, 0, 0, -0.7071).
    const Case cases[] = {
        {"q and -q", q, -q, q},
        {"equal", q, q, q},
        // A dot product of exactly 0 subtracts the second rotation.
        {"perpendicular", kIdentity, Quaternionf(0, 0, 0, 1), Quaternionf(half, 0, 0, -half)},
    };
    for (const Case& c : cases) {
        TestSkeleton skeleton = MakeSkeleton({"hip", "knee"});
        skeleton.mixer->AddAnimation(Constant("a", Vector3f(0, 0, 0), c.first));
        skeleton.mixer->AddAnimation(Constant("b", Vector3f(2, 0, 0), c.second));
        skeleton.mixer->PlayAnimation(0, false, 0.5f, 1.0f, 1.0f, 0.0f, false);
        skeleton.mixer->PlayAnimation(1, false, 0.5f, 1.0f, 1.0f, 0.0f, false);
        skeleton.mixer->Update(1.5);
        // The two helpers report failures at their own lines, so the trace is what names the case.
        SCOPED_TRACE(c.what);
        ExpectRotation(skeleton.controllers[1]->GetRotation(), c.expected);
        // Translations are averaged without a sign rule: 0.5 * 0 + 0.5 * 2 = 1.
        ExpectVector(skeleton.controllers[1]->GetTranslation(), Vector3f(1, 0, 0));
    }
}

TEST(Mixer, ASumTooShortToNormaliseGivesTheIdentity)
{
    TestSkeleton skeleton = MakeSkeleton({"hip", "knee"});
    // A quaternion of all zeros has length 0, so normalising it would divide by zero.
    skeleton.mixer->AddAnimation(Constant("zero", Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 0)));
    skeleton.mixer->PlayAnimation(0, false, 1.0f, 1.0f, 1.0f, 0.0f, false);
    // The bone starts with a rotation, so an identity afterwards must have been written by the
    // mixer and is not just the initial state.
    skeleton.bones[1]->GetLocal().SetRotate(Matrix3f::FromAxisAngle(Vector3f(1, 0, 0), 1.0f));
    skeleton.mixer->Update(1.5);
    Matrix3f identity;
    identity.MakeIdentity();
    EXPECT_EQ(skeleton.bones[1]->GetLocal().GetMatrix(), identity);
}

TEST(Mixer, ALoopingLayerShowsTheLastKeyThenTheFirst)
{
    TestSkeleton skeleton = MakeSkeleton({"hip", "knee"});
    skeleton.mixer->AddAnimation(Ramp("walk", 1.0));
    skeleton.mixer->PlayAnimation(0, true, 1.0f, 1.0f, 1.0f, 0.0f, true);
    // The clip lasts 1 s from 1.0, so 2.25 is past its end: the last key is shown for this update
    // and the start time goes back to 0, the waiting state. The next update then starts the clip
    // as it would a new layer.
    skeleton.mixer->Update(2.25);
    ExpectVector(skeleton.controllers[1]->GetTranslation(), Vector3f(10, 0, 0));
    EXPECT_EQ(skeleton.mixer->GetLayer(0).StartTime, 0.0);
    // The 0.25 s overrun is dropped: the clip starts again at this update.
    skeleton.mixer->Update(2.5);
    ExpectVector(skeleton.controllers[1]->GetTranslation(), Vector3f(0, 0, 0));
    EXPECT_EQ(skeleton.mixer->GetLayer(0).StartTime, 2.5);
    // The layer was played with removal at the end switched on, but looping wins and it stays.
    EXPECT_EQ(skeleton.mixer->GetLayerCount(), 1);
}

TEST(Mixer, FinishedLayersAreRemovedAndTheOthersKeepTheirOrder)
{
    TestSkeleton skeleton = MakeSkeleton({"hip", "knee"});
    skeleton.mixer->AddAnimation(Ramp("first", 1.0));
    skeleton.mixer->AddAnimation(Ramp("middle", 1.0));
    skeleton.mixer->AddAnimation(Ramp("last", 1.0));
    skeleton.mixer->AddAnimation(Ramp("long", 5.0));
    // Layers 0 and 2 ask for removal, layer 1 does not, and layer 3 is still running at 2.5. Two
    // removals with a kept layer between them would expose an index that is not corrected after
    // the first removal.
    skeleton.mixer->PlayAnimation(0, false, 1.0f, 1.0f, 1.0f, 0.0f, true);
    skeleton.mixer->PlayAnimation(1, false, 1.0f, 1.0f, 1.0f, 0.0f, false);
    skeleton.mixer->PlayAnimation(2, false, 1.0f, 1.0f, 1.0f, 0.0f, true);
    skeleton.mixer->PlayAnimation(3, false, 1.0f, 1.0f, 1.0f, 0.0f, true);
    // With equal weights the mean expected below is (10 + 10 + 10 + 3) / 4 = 8.25; taking layers 0
    // and 2 out before sampling would give (10 + 3) / 2 = 6.5.
    skeleton.mixer->Update(2.5);
    // Fatal on failure, as the next checks read both layers by index. The survivors move up:
    // middle to 0 and long to 1.
    ASSERT_EQ(skeleton.mixer->GetLayerCount(), 2);
    EXPECT_EQ(skeleton.mixer->GetLayer(0).LayerAnimation.Get(), skeleton.mixer->GetAnimation(1));
    EXPECT_EQ(skeleton.mixer->GetLayer(1).LayerAnimation.Get(), skeleton.mixer->GetAnimation(3));
    // The finished layers were still sampled in this update: three at the
    // last key, one at 1.5 s of 5 s.
    ExpectVector(skeleton.controllers[1]->GetTranslation(), Vector3f((30.0f + 3.0f) / 4.0f, 0, 0));
    // The middle one shows its last key and stays.
    skeleton.mixer->Update(3.0);
    EXPECT_EQ(skeleton.mixer->GetLayerCount(), 2);
}

TEST(Mixer, StopAnimationRemovesTheEarlierLayerOfAClip)
{
    TestSkeleton skeleton = MakeSkeleton({"hip", "knee"});
    skeleton.mixer->AddAnimation(Ramp("walk"));
    // Two layers of the same clip may run side by side; here their weights of 0.3 and 0.7 tell
    // them apart.
    skeleton.mixer->PlayAnimation(0, false, 0.3f, 1.0f, 1.0f, 0.0f, false);
    skeleton.mixer->PlayAnimation(0, false, 0.7f, 1.0f, 1.0f, 0.0f, false);
    EXPECT_TRUE(skeleton.mixer->StopAnimation(0));
    ASSERT_EQ(skeleton.mixer->GetLayerCount(), 1);
    EXPECT_FLOAT_EQ(skeleton.mixer->GetLayer(0).Weight, 0.7f);
    // An index past the list is clamped to the last clip.
    EXPECT_TRUE(skeleton.mixer->StopAnimation(9));
    EXPECT_EQ(skeleton.mixer->GetLayerCount(), 0);
    EXPECT_FALSE(skeleton.mixer->StopAnimation(0));
}

// A weight set by clip index lands on the first layer playing that clip
// however the layers changed since the last weight was set: each change is
// made after a weight was set (so any remembered answer is stale), then the
// next weight must land where a fresh search over the layers puts it.
TEST(Mixer, WeightsFollowTheLayersThroughEveryChange)
{
    TestSkeleton skeleton = MakeSkeleton({"hip", "knee"});
    Mixer& mixer = *skeleton.mixer;
    mixer.AddAnimation(Ramp("walk"));
    mixer.AddAnimation(Ramp("run"));
    // The first layer playing the clip, searched afresh.
    const auto firstLayerOf = [&mixer](int32_t clip) {
        for (int32_t i = 0; i < mixer.GetLayerCount(); ++i)
            if (mixer.GetLayer(i).LayerAnimation.Get() == mixer.GetAnimation(clip))
                return i;
        return -1;
    };
    struct Step {
        const char* change;
        std::function<void()> apply;
    };
    // The steps build on each other's layers, so their order matters. Stopping the first walk, for
    // example, leaves run at index 0 and the second walk at 1, and stopping run then moves walk to
    // 0.
    const std::vector<Step> steps = {
        {"play walk", [&] { mixer.PlayAnimation(0, false, 0.1f, 0.0f, 1.0f, 0.0f, false); }},
        {"play run", [&] { mixer.PlayAnimation(1, false, 0.1f, 0.0f, 1.0f, 0.0f, true); }},
        {"play walk again", [&] { mixer.PlayAnimationManual(0, 0.1f, 0.5f); }},
        {"stop the earlier walk", [&] { mixer.StopAnimation(0); }},
        {"stop run by name", [&] { mixer.StopAnimationByName("run"); }},
        {"take a layer back",
         [&] {
             // Copied before it is played again, because PlayLayer adds to the very list the layer
             // sits in and could leave a reference into it dangling.
             const MixerLayer copy = mixer.GetLayer(0);
             mixer.PlayLayer(copy);
         }},
        {"add a clip", [&] { mixer.AddAnimation(Ramp("jump", 0.5)); }},
        {"play the new clip, which finishes", [&] { mixer.PlayAnimation(2, false, 0.1f, 0.0f, 1.0f, 0.0f, true); }},
        {"an update ends it", [&] { mixer.Update(2.0); }},
        {"stop everything", [&] { mixer.StopAllAnimations(); }},
        {"play run once more", [&] { mixer.PlayAnimation(1, false, 0.1f, 0.0f, 1.0f, 0.0f, false); }},
    };
    // The weight grows by 0.125 for each clip asked about, so no value is used twice and a weight
    // put on the wrong layer cannot match by chance. Steps of 0.125 are exact in binary floating
    // point.
    float weight = 0.25f;
    for (const Step& step : steps) {
        // Ask about every clip first, so that answers are there to go stale.
        for (int32_t clip = 0; clip < mixer.GetAnimationCount(); ++clip)
            mixer.IsAnimationPlaying(clip);
        step.apply();
        // The count is read again after the step, because adding a clip raises it from 2 to 3.
        for (int32_t clip = 0; clip < mixer.GetAnimationCount(); ++clip) {
            weight += 0.125f;
            // Searched before the weight is set, so the call under test has no influence on the
            // expected index.
            const int32_t expected = firstLayerOf(clip);
            EXPECT_EQ(mixer.IsAnimationPlaying(clip), expected >= 0) << step.change << ", clip " << clip;
            EXPECT_EQ(mixer.SetAnimationWeight(clip, weight), expected >= 0) << step.change << ", clip " << clip;
            // With no layer playing the clip, expected is -1 and may not be used as an index.
            if (expected >= 0) {
                EXPECT_FLOAT_EQ(mixer.GetLayer(expected).Weight, weight) << step.change << ", clip " << clip;
            }
        }
    }
    // All layers were stopped before the last step, which played run once.
    EXPECT_EQ(mixer.GetLayerCount(), 1);
}

TEST(Mixer, IndexRulesOfTheLayerOperations)
{
    // With no clips there is nothing to clamp an index to, so these calls fail instead.
    Ptr<Mixer> empty(new Mixer());
    EXPECT_FALSE(empty->StopAnimation(0));
    EXPECT_FALSE(empty->SetAnimationWeight(0, 1.0f));
    EXPECT_FALSE(empty->SetAnimationPosition(0, 0.5f));
    EXPECT_FALSE(empty->PlayAnimation(0, false, 1, 0, 1, 0, false));
    EXPECT_EQ(empty->GetAnimation(0), nullptr);

    TestSkeleton skeleton = MakeSkeleton({"hip", "knee"});
    skeleton.mixer->AddAnimation(Ramp("walk"));
    skeleton.mixer->AddAnimation(Ramp("run"));
    // With two clips, 2 is the first index past the end. Playing a clip, looking one up and asking
    // whether it plays do not clamp a bad index, while stopping and setting a weight move it to
    // the nearest clip.
    EXPECT_FALSE(skeleton.mixer->PlayAnimation(2, false, 1, 0, 1, 0, false));
    EXPECT_FALSE(skeleton.mixer->PlayAnimationManual(-1, 1, 0));
    EXPECT_EQ(skeleton.mixer->GetAnimation(-1), nullptr);
    ASSERT_TRUE(skeleton.mixer->PlayAnimation(1, false, 0.5f, 0, 1, 0, false));
    EXPECT_TRUE(skeleton.mixer->IsAnimationPlaying(1));
    EXPECT_FALSE(skeleton.mixer->IsAnimationPlaying(2));
    EXPECT_FALSE(skeleton.mixer->IsAnimationPlaying(0));
    // Clamped to the last clip, which plays.
    EXPECT_TRUE(skeleton.mixer->SetAnimationWeight(7, 0.9f));
    EXPECT_FLOAT_EQ(skeleton.mixer->GetLayer(0).Weight, 0.9f);
    // Clamped to the first clip, which does not.
    EXPECT_FALSE(skeleton.mixer->SetAnimationWeight(-3, 0.1f));
    EXPECT_TRUE(skeleton.mixer->StopAnimationByName("run"));
    EXPECT_FALSE(skeleton.mixer->StopAnimationByName("run"));
}

TEST(Mixer, ManualLayersFollowTheirPositionAndRunningLayersIgnoreIt)
{
    TestSkeleton skeleton = MakeSkeleton({"hip", "knee"});
    skeleton.mixer->AddAnimation(Ramp("walk", 2.0));
    skeleton.mixer->AddAnimation(Ramp("run", 2.0));
    // A manual layer takes its position as a fraction of the clip: 0.25 gives x = 2.5 and 0.75
    // gives 7.5, whatever time is passed to Update.
    skeleton.mixer->PlayAnimationManual(0, 1.0f, 0.25f);
    skeleton.mixer->Update(1.0);
    ExpectVector(skeleton.controllers[1]->GetTranslation(), Vector3f(2.5f, 0, 0));
    skeleton.mixer->SetAnimationPosition(0, 0.75f);
    skeleton.mixer->Update(1.1);
    ExpectVector(skeleton.controllers[1]->GetTranslation(), Vector3f(7.5f, 0, 0));
    EXPECT_EQ(skeleton.mixer->GetLayerCount(), 1);

    // The manual layer is stopped first, otherwise its pose would be mixed into the one checked
    // next.
    skeleton.mixer->StopAnimation(0);
    skeleton.mixer->PlayAnimation(1, false, 1.0f, 1.0f, 1.0f, 0.0f, false);
    // Position 0.9 would give x = 9. The running layer goes by its clock instead: 0.5 s of 2 s is
    // 0.25, so x = 2.5.
    skeleton.mixer->SetAnimationPosition(1, 0.9f);
    skeleton.mixer->Update(1.5);
    ExpectVector(skeleton.controllers[1]->GetTranslation(), Vector3f(2.5f, 0, 0));
    EXPECT_FLOAT_EQ(skeleton.mixer->GetLayer(0).NormalizedTime, 0.25f);
}

TEST(Mixer, ALockedControllerAndItsBoneAreLeftAlone)
{
    TestSkeleton skeleton = MakeSkeleton({"hip", "knee"});
    skeleton.mixer->AddAnimation(Constant("stand", Vector3f(4, 0, 0)));
    skeleton.mixer->PlayAnimation(0, false, 1.0f, 1.0f, 1.0f, 0.0f, false);
    skeleton.controllers[1]->SetLocked(true);
    // Also made inactive, since the update is expected to activate the slot's controller again
    // even while it is locked.
    skeleton.controllers[1]->SetActive(false);
    skeleton.mixer->Update(1.5);
    EXPECT_EQ(skeleton.controllers[1]->GetTranslation(), Vector3f(0, 0, 0));
    EXPECT_TRUE(skeleton.bones[1]->GetLocal().IsIdentity());
    EXPECT_TRUE(skeleton.controllers[1]->IsActive());
    // The sums are kept and added to by the next update.
    EXPECT_TRUE(skeleton.mixer->GetAccumulator(1).HasData);
    skeleton.mixer->Update(1.6);
    // Weight 1 from each of the two updates made while locked, as the sums were not written out
    // and cleared.
    EXPECT_FLOAT_EQ(skeleton.mixer->GetAccumulator(1).WeightSum, 2.0f);
    skeleton.controllers[1]->SetLocked(false);
    skeleton.mixer->Update(1.7);
    // Three updates have added up to a translation of 12 with weight 3, and 12 / 3 is still 4.
    EXPECT_EQ(skeleton.controllers[1]->GetTranslation(), Vector3f(4, 0, 0));
}

TEST(Mixer, TheProcessWideSwitchStopsEveryMixer)
{
    TestSkeleton skeleton = MakeSkeleton({"hip", "knee"});
    skeleton.mixer->AddAnimation(Constant("stand", Vector3f(4, 0, 0)));
    skeleton.mixer->PlayAnimation(0, false, 1.0f, 1.0f, 1.0f, 0.0f, false);
    Mixer::SetEnabled(false);
    skeleton.mixer->Update(1.5);
    // Switched on again at once: the setting is shared by the whole process and would otherwise
    // stop the mixers of later tests too.
    Mixer::SetEnabled(true);
    EXPECT_EQ(skeleton.controllers[1]->GetTranslation(), Vector3f(0, 0, 0));
    // -1 is the value before any update, so the disabled call did not count as one, and the same
    // time 1.5 can be used again below.
    EXPECT_EQ(skeleton.mixer->GetLastUpdateTime(), -1.0);
    skeleton.mixer->Update(1.5);
    EXPECT_EQ(skeleton.controllers[1]->GetTranslation(), Vector3f(4, 0, 0));
}

TEST(Mixer, AMixerBuiltInCodeBlendsWithoutBeingLinked)
{
    // The sums follow the slots as they are set, not only a link.
    Ptr<Mixer> mixer(new Mixer());
    Ptr<Bone> knee(new Bone());
    knee->SetName("knee");
    MixerController* controller = new MixerController();
    controller->SetName("knee");
    knee->AttachController(controller);
    // Added while the mixer has no slots, so at this point the clip has nothing to bind to and
    // there are no sums.
    mixer->AddAnimation(Constant("stand", Vector3f(0, 5, 0)));
    EXPECT_EQ(mixer->GetAccumulatorCount(), 0);
    mixer->AddBoneController(controller);
    EXPECT_EQ(mixer->GetAccumulatorCount(), 1);
    // The clip added before the slot binds to it as well.
    ASSERT_EQ(mixer->GetBindings(0).size(), 1u);
    mixer->PlayAnimation(0, false, 1.0f, 1.0f, 1.0f, 0.0f, false);
    // Update writes to the bone itself; the local transform changes without an UpdateGS on the
    // bone.
    mixer->Update(1.5);
    EXPECT_EQ(knee->GetLocal().GetTranslate(), Vector3f(0, 5, 0));
}

TEST(Mixer, OneClipMovesTheBonesOfEveryMixerItIsAddedTo)
{
    // The second mixer's only slot is the first mixer's second: bindings
    // made for the first mixer would point past it.
    TestSkeleton first = MakeSkeleton({"hip", "knee"});
    TestSkeleton second = MakeSkeleton({"knee"});
    // One clip object is shared, yet knee is slot 1 in the first mixer and slot 0 in the second.
    // The slot numbers therefore belong to the mixers and cannot be kept in the clip.
    Ptr<Animation> clip = Constant("stand", Vector3f(0, 0, 7));
    first.mixer->AddAnimation(clip);
    second.mixer->AddAnimation(clip);
    ASSERT_EQ(second.mixer->GetBindings(0).size(), 1u);
    EXPECT_EQ(second.mixer->GetBindings(0)[0].Slot, 0);
    EXPECT_EQ(first.mixer->GetBindings(0)[0].Slot, 1);
    second.mixer->PlayAnimation(0, false, 1.0f, 1.0f, 1.0f, 0.0f, false);
    second.mixer->Update(1.5);
    EXPECT_EQ(second.bones[0]->GetLocal().GetTranslate(), Vector3f(0, 0, 7));
    // The first mixer has no layer yet, so its knee must not move although it has the same clip.
    EXPECT_TRUE(first.bones[1]->GetLocal().IsIdentity());
    first.mixer->PlayAnimation(0, false, 1.0f, 1.0f, 1.0f, 0.0f, false);
    first.mixer->Update(1.5);
    EXPECT_EQ(first.bones[1]->GetLocal().GetTranslate(), Vector3f(0, 0, 7));
    EXPECT_TRUE(clip->IsBound());
}

TEST(Mixer, AClipWithoutTracksForTheBonesMovesNothing)
{
    TestSkeleton skeleton = MakeSkeleton({"hip", "knee"});
    // No bone is called elbow, so the clip is accepted but binds to nothing, and playing it must
    // leave the bones as they were.
    skeleton.mixer->AddAnimation(MakeClip("other", 1.0, {{"elbow", {{0.0, Vector3f(1, 1, 1), kIdentity}}}}));
    EXPECT_TRUE(skeleton.mixer->GetBindings(0).empty());
    skeleton.mixer->PlayAnimation(0, false, 1.0f, 1.0f, 1.0f, 0.0f, false);
    skeleton.mixer->Update(1.5);
    EXPECT_TRUE(skeleton.bones[1]->GetLocal().IsIdentity());
}

TEST(Mixer, AClipWithoutAPositiveDurationStaysAtItsStart)
{
    // Dividing the clip time by the duration made the normalised time not a
    // number, and the end test never held.
    for (double duration : {0.0, -2.0}) {
        TestSkeleton skeleton = MakeSkeleton({"hip", "knee"});
        Ptr<Animation> clip = MakeClip("broken", duration,
                                       {{"knee", {{0.0, Vector3f(3, 0, 0), kIdentity}, {1.0, Vector3f(9, 0, 0), kIdentity}}}});
        skeleton.mixer->AddAnimation(clip);
        skeleton.mixer->PlayAnimation(0, true, 1.0f, 1.0f, 1.0f, 0.0f, true);
        // A second, manual layer of the same clip covers a layer placed by position rather than by
        // the clock.
        skeleton.mixer->PlayAnimationManual(0, 1.0f, 0.5f);
        // Two layers and three updates follow, yet one message is expected, so the complaint is
        // not repeated per layer or per update.
        LogCapture log;
        for (double time : {1.0, 2.0, 3.0})
            skeleton.mixer->Update(time);
        // Fatal on failure, because the checks below read both layers by index. Both show the
        // clip's first key, so the blend is x = 3.
        ASSERT_EQ(skeleton.mixer->GetLayerCount(), 2);
        EXPECT_EQ(skeleton.mixer->GetLayer(0).NormalizedTime, 0.0f);
        EXPECT_FALSE(std::isnan(skeleton.mixer->GetLayer(1).NormalizedTime));
        EXPECT_EQ(skeleton.controllers[1]->GetTranslation(), Vector3f(3, 0, 0));
        EXPECT_EQ(log.Count("Mixer::Update: animation 'broken' has duration"), 1);
    }
}

TEST(Mixer, TheRootBoneRunsItsMixerBeforeTheBonesComposeTheirWorld)
{
    TestSkeleton skeleton = MakeSkeleton({"hip", "knee"});
    skeleton.mixer->AddAnimation(MakeClip("walk", 2.0,
                                          {{"hip", {{0.0, Vector3f(0, 1, 0), kIdentity}}},
                                           {"knee", {{0.0, Vector3f(1, 0, 0), kIdentity}}}}));
    skeleton.mixer->PlayAnimation(0, true, 1.0f, 0.0f, 1.0f, 0.0f, false);
    // The mixer has to run before the bones are composed. Knee is a child of hip, so its world
    // translation is (0, 1, 0) + (1, 0, 0) = (1, 1, 0); in the other order it would lag one update
    // behind.
    skeleton.Root()->UpdateGS(0.5);
    EXPECT_EQ(skeleton.bones[1]->GetWorld().GetTranslate(), Vector3f(1, 1, 0));
    EXPECT_TRUE(skeleton.bones[1]->IsPosed());
    EXPECT_TRUE(skeleton.bones[0]->IsPosed());
    EXPECT_EQ(skeleton.mixer->GetLastUpdateTime(), 0.5);

    // With the mixer switched off the controllers keep writing the last pose.
    skeleton.Root()->SetMixerEnabled(false);
    // Written straight to the controller to show what moves the bone now: hip keeps (0, 1, 0) from
    // the last blend and knee gets (0, 0, 2), together (0, 1, 2).
    skeleton.controllers[1]->SetTranslation(Vector3f(0, 0, 2));
    skeleton.Root()->UpdateGS(1.0);
    EXPECT_EQ(skeleton.bones[1]->GetWorld().GetTranslate(), Vector3f(0, 1, 2));
    EXPECT_EQ(skeleton.mixer->GetLastUpdateTime(), 0.5);
}

TEST(Mixer, OnlyTheRootBoneRunsTheMixer)
{
    TestSkeleton skeleton = MakeSkeleton({"hip", "knee"});
    skeleton.mixer->AddAnimation(Constant("stand", Vector3f(4, 0, 0)));
    skeleton.mixer->PlayAnimation(0, false, 1.0f, 1.0f, 1.0f, 0.0f, false);
    // The root has index 0; given 3, the bone does not run its mixer, even though it has one and a
    // layer is waiting to play.
    skeleton.Root()->SetBoneIndex(3);
    skeleton.Root()->UpdateGS(1.5);
    EXPECT_EQ(skeleton.mixer->GetLastUpdateTime(), -1.0);
    EXPECT_EQ(skeleton.bones[1]->GetLocal().GetTranslate(), Vector3f(0, 0, 0));
}

TEST(Mixer, AMixerControllerOnANonBoneDoesNothing)
{
    Ptr<Node> node(new Node());
    node->SetName("plain");
    // Two updates follow, so a count of 1 shows that the message is not repeated per update.
    LogCapture log;
    MixerController* controller = new MixerController();
    controller->SetTranslation(Vector3f(1, 2, 3));
    node->AttachController(controller);
    node->UpdateGS(1.0);
    node->UpdateGS(2.0);
    EXPECT_TRUE(node->GetLocal().IsIdentity());
    EXPECT_EQ(log.Count("not a bone"), 1);
}

TEST(Mixer, ASkeletonWithItsClipsSavesLoadsAndPlays)
{
    TestSkeleton skeleton = MakeSkeleton({"hip", "knee"});
    skeleton.mixer->AddAnimation(Ramp("walk", 2.0));
    // A value no clip writes, as walk has a track for the knee alone. It has to survive the file
    // and then raises the loaded skeleton by 3.
    skeleton.controllers[0]->SetTranslation(Vector3f(0, 3, 0));
    skeleton.Root()->SetPosed(true);
    const std::vector<uint8_t> bytes = SaveOne(skeleton.Root());
    ASSERT_FALSE(bytes.empty());
    Ptr<Object> loaded = LoadOne(bytes);
    Bone* root = As<Bone>(loaded);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetBoneIndex(), 0);
    EXPECT_TRUE(root->IsPosed());
    Mixer* mixer = root->GetMixer();
    ASSERT_NE(mixer, nullptr);
    ASSERT_EQ(mixer->GetBoneControllerCount(), 2);
    ASSERT_EQ(mixer->GetAnimationCount(), 1);
    EXPECT_EQ(mixer->GetLayerCount(), 0);
    // One sum per slot must exist straight after loading, before anything is played.
    EXPECT_EQ(mixer->GetAccumulatorCount(), 2);
    EXPECT_EQ(mixer->GetBoneController(0)->GetTranslation(), Vector3f(0, 3, 0));
    EXPECT_STREQ(mixer->GetAnimation(0)->GetName().GetText(), "walk");
    EXPECT_EQ(mixer->GetAnimation(0)->GetDuration(), 2.0);
    auto* knee = static_cast<Bone*>(root->GetChild(0));
    ASSERT_NE(knee, nullptr);
    // The controller must point at the loaded knee itself, so references between objects are
    // restored and not duplicated.
    EXPECT_EQ(mixer->GetBoneController(1)->GetObject(), knee);
    // Saved again, the same bytes.
    EXPECT_EQ(SaveOne(root), bytes);

    ASSERT_TRUE(mixer->PlayAnimation(0, false, 1.0f, 1.0f, 1.0f, 0.0f, false));
    root->UpdateGS(2.0);
    // 1 s into a clip of 2 s puts knee at x = 5, and hip's stored translation adds y = 3.
    ExpectVector(knee->GetWorld().GetTranslate(), Vector3f(5, 3, 0));
    ExpectRotation(knee->GetLocal().GetMatrix(), QuatAboutZ(0.7853982f));
}

TEST(Mixer, ATrackOfAnOldFileIsSavedAgainWithItsKeysInline)
{
    // Writes an object file by hand in the older layout, where a track refers to separate key
    // frame records. The order of the calls is the file layout, so none of them may be moved.
    ObjectFileBytes file;
    file.Header(1, 3);
    file.I32(0); // external references
    file.Str("Top Level");
    file.Str("Ro3.AnimationTrack");
    file.U32(100);
    file.Str("knee");
    file.I32(0); // controllers
    // The number of keys, followed by their ids. The records with these ids come after the track,
    // so the references can be resolved only once those have been read.
    file.I32(2);
    file.U32(201);
    file.U32(202);
    const struct {
        uint32_t id;
        double time;
        Vector3f translation;
        Quaternionf rotation;
    } frames[] = {{201, 0.0, Vector3f(1, 2, 3), Quaternionf(1, 0, 0, 0)},
                  {202, 0.5, Vector3f(4, 5, 6), Quaternionf(0, 0, 0, 1)}};
    for (const auto& frame : frames) {
        file.Str("Ro3.KeyFrame");
        file.U32(frame.id);
        file.Str("");
        file.I32(0);
        file.F64(frame.time);
        // In this layout the translation comes before the rotation; the inline form has them the
        // other way round.
        file.F32(frame.translation.x);
        file.F32(frame.translation.y);
        file.F32(frame.translation.z);
        file.F32(frame.rotation.w);
        file.F32(frame.rotation.x);
        file.F32(frame.rotation.y);
        file.F32(frame.rotation.z);
    }
    Ptr<Object> loaded = LoadOne(file.data);
    AnimationTrack* track = As<AnimationTrack>(loaded);
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->GetKeyCount(), 2);
    // The keys can already be read by value, while the two key frame objects are still held.
    EXPECT_EQ(track->GetLegacyKeyFrameCount(), 2);
    EXPECT_EQ(track->GetKey(1).Time, 0.5);
    EXPECT_EQ(track->GetKey(1).Translation, Vector3f(4, 5, 6));
    EXPECT_EQ(track->GetKey(1).Rotation, Quaternionf(0, 0, 0, 1));

    // Saved in the inline form: the record as the file of a track made in code.
    const std::vector<uint8_t> saved = SaveOne(track);
    // Builds the same track through AppendKey, which takes time, rotation and translation, as the
    // reference for the saved bytes.
    Ptr<AnimationTrack> made(new AnimationTrack());
    made->SetName("knee");
    made->AppendKey(0.0, Quaternionf(1, 0, 0, 0), Vector3f(1, 2, 3));
    made->AppendKey(0.5, Quaternionf(0, 0, 0, 1), Vector3f(4, 5, 6));
    EXPECT_EQ(saved, SaveOne(made));
    const std::string text(saved.begin(), saved.end());
    EXPECT_EQ(text.find("Ro3.KeyFrame"), std::string::npos);
    // The inline keys follow the key count: time, rotation w x y z, translation.
    ObjectFileBytes keys;
    keys.I32(2);
    keys.F64(0.0);
    for (float value : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 3.0f})
        keys.F32(value);
    // Looks for the count and the first key as one run of 4 + 8 + 7 * 4 = 40 bytes, wherever it
    // stands in the file.
    EXPECT_NE(std::search(saved.begin(), saved.end(), keys.data.begin(), keys.data.end()), saved.end());

    // The first evaluation lets the key frames go.
    Vector3f translation;
    Quaternionf rotation;
    EXPECT_TRUE(track->Evaluate(0.0, translation, rotation));
    EXPECT_EQ(track->GetLegacyKeyFrameCount(), 0);
}

TEST(Mixer, TrackEvaluationAtAndAroundItsKeys)
{
    Ptr<AnimationTrack> track(new AnimationTrack());
    // Values no key has, to show that evaluating an empty track leaves the translation as it was.
    Vector3f translation(9, 9, 9);
    Quaternionf rotation(9, 9, 9, 9);
    EXPECT_FALSE(track->Evaluate(0.0, translation, rotation));
    EXPECT_EQ(translation, Vector3f(9, 9, 9));
    // Key i sits at time i with x = i * i, so the slope differs from gap to gap (1, 3, 5, 7, 9)
    // and a wrong pair of keys gives a wrong x.
    for (int i = 0; i < 6; ++i)
        track->AppendKey(i, QuatAboutZ(0.1f * static_cast<float>(i)), Vector3f(static_cast<float>(i * i), 0, 0));
    struct Case {
        double time;
        float x;
    };
    // Outside the keys the end keys hold. At 4.25 x is 16 + 0.25 * (25 - 16) = 18.25.
    const Case cases[] = {{-1.0, 0.0f}, {0.0, 0.0f}, {0.5, 0.5f}, {3.0, 9.0f}, {4.25, 18.25f}, {5.0, 25.0f}, {7.0, 25.0f}};
    for (const Case& c : cases) {
        ASSERT_TRUE(track->Evaluate(c.time, translation, rotation));
        EXPECT_FLOAT_EQ(translation.x, c.x) << "time " << c.time;
    }
    track->Evaluate(3.0, translation, rotation);
    // Exactly on a key the stored rotation must come back unchanged, with no rounding from an
    // interpolation.
    EXPECT_EQ(rotation, track->GetKey(3).Rotation);

    // A single key leaves no pair to interpolate between, so it is returned before, on and after
    // its time.
    Ptr<AnimationTrack> single(new AnimationTrack());
    single->AppendKey(2.0, kIdentity, Vector3f(1, 1, 1));
    for (double time : {-5.0, 2.0, 50.0}) {
        ASSERT_TRUE(single->Evaluate(time, translation, rotation));
        EXPECT_EQ(translation, Vector3f(1, 1, 1));
    }
}

TEST(Mixer, LongTracksFindTheSameKeysInOrderOrNot)
{
    // The key around t is the first key after it, in whatever order the keys are.
    for (bool ascending : {true, false}) {
        Ptr<AnimationTrack> track(new AnimationTrack());
        std::vector<double> times;
        // The keys are 0.5 s apart up to 19.5. In the second run key 20 has time 2.0 in place of
        // 10.0, which breaks the ascending order that a binary search relies on.
        for (int i = 0; i < 40; ++i)
            times.push_back(ascending ? 0.5 * i : (i == 20 ? 2.0 : 0.5 * i));
        // x is the key's index, so the result shows directly which pair of keys was used and how
        // far between them.
        for (size_t i = 0; i < times.size(); ++i)
            track->AppendKey(times[i], kIdentity, Vector3f(static_cast<float>(i), 0, 0));
        for (double t = 0.1; t < 19.5; t += 0.37) {
            // A linear search as the reference: the first key after t, or the last key. At t =
            // 9.72 the ascending run finds n = 20 and x = 19 + 0.22 / 0.5 = 19.44. Out of order,
            // key 20 at 2.0 is passed over, n is 21 and x = 20 + 7.72 / 8.5, about 20.91.
            size_t n = 1;
            while (n < times.size() - 1 && !(t < times[n]))
                ++n;
            const float u = static_cast<float>((t - times[n - 1]) / (times[n] - times[n - 1]));
            const float expected = static_cast<float>(n - 1) + u * 1.0f;
            Vector3f translation;
            Quaternionf rotation;
            ASSERT_TRUE(track->Evaluate(t, translation, rotation));
            if (t >= times[n - 1]) {
                EXPECT_FLOAT_EQ(translation.x, expected) << "t " << t << (ascending ? " ascending" : " out of order");
            }
        }
    }
}

TEST(Mixer, ManySlotsBindToTheFirstTrackOfTheirName)
{
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("bone" + std::to_string(i));
    TestSkeleton skeleton = MakeSkeleton(names);
    std::vector<TestTrack> tracks;
    // The tracks are added in reverse, so slot i must find track 39 - i; bone7, for example, is
    // track 32. Binding by position instead of by name would fail.
    for (int i = 39; i >= 0; --i)
        tracks.push_back({names[static_cast<size_t>(i)], {{0.0, Vector3f(static_cast<float>(i), 0, 0), kIdentity}}});
    // A second track for bone7 comes later and is never bound.
    tracks.push_back({"bone7", {{0.0, Vector3f(99, 0, 0), kIdentity}}});
    skeleton.mixer->AddAnimation(MakeClip("all", 1.0, tracks));
    const std::vector<Mixer::Binding>& bindings = skeleton.mixer->GetBindings(0);
    ASSERT_EQ(bindings.size(), 40u);
    for (int i = 0; i < 40; ++i) {
        // The bindings come in slot order, whatever the order of the tracks.
        EXPECT_EQ(bindings[static_cast<size_t>(i)].Slot, i);
        EXPECT_EQ(bindings[static_cast<size_t>(i)].Track, 39 - i);
    }
    skeleton.mixer->PlayAnimation(0, false, 1.0f, 1.0f, 1.0f, 0.0f, false);
    skeleton.mixer->Update(1.5);
    // The first bone7 track gives 7; the later one winning, or a blend of both, would not.
    EXPECT_EQ(skeleton.controllers[7]->GetTranslation(), Vector3f(7, 0, 0));
}

TEST(Mixer, LayersTakenBackPoseAsTheyDidWhenTheyWereSaved)
{
    // A rewound skeleton stops every layer and plays its saved ones again:
    // the mixer then poses as the one it was saved from, clock and all.
    TestSkeleton first = MakeSkeleton({"hip", "knee"});
    // The two skeletons have their own clip objects but the same clips at the same indices, which
    // a layer needs to mean the same in both.
    TestSkeleton second = MakeSkeleton({"hip", "knee"});
    for (TestSkeleton* skeleton : {&first, &second}) {
        skeleton->mixer->AddAnimation(Constant("stand", Vector3f(1, 0, 0)));
        skeleton->mixer->AddAnimation(Ramp("bend"));
    }
    first.mixer->PlayAnimation(1, true, 0.75f, 0.0f, 1.0f, 0.125f, false);
    first.mixer->PlayAnimation(0, false, 0.25f, 0.0f, 1.0f, 0.0f, false);
    // Starts both waiting layers at 3.4, so the layers taken over carry a running clock and not
    // the waiting state.
    first.mixer->Update(3.4);
    // The second plays something else, then takes the first's layers.
    second.mixer->PlayAnimation(0, true, 1.0f, 0.0f, 1.0f, 0.0f, false);
    second.mixer->Update(1.0);
    second.mixer->StopAllAnimations();
    EXPECT_EQ(second.mixer->GetLayerCount(), 0);
    for (int32_t i = 0; i < first.mixer->GetLayerCount(); ++i)
        EXPECT_TRUE(second.mixer->PlayLayer(first.mixer->GetLayer(i)));
    MixerLayer nowhere;
    // Index 2 is one past the two clips, so the layer is refused and the count below stays at 2.
    nowhere.AnimationIndex = 2;
    EXPECT_FALSE(second.mixer->PlayLayer(nowhere));
    ASSERT_EQ(second.mixer->GetLayerCount(), 2);
    // The layer taken over must refer to the second mixer's own clip at that index, not to the
    // first mixer's object.
    EXPECT_EQ(second.mixer->GetLayer(0).LayerAnimation.Get(), second.mixer->GetAnimation(1));
    // At 3.55 the ramp is at 0.125 + 0.15 = 0.275 s, so x is 0.75 * 2.75 + 0.25 * 1 = 2.3125. A
    // layer restarted when taken over would lag behind that. The last time, 4.2, is still within
    // both 1 s clips.
    for (double t : {3.55, 3.9, 4.2}) {
        first.mixer->Update(t);
        second.mixer->Update(t);
        EXPECT_EQ(second.controllers[1]->GetTranslation(), first.controllers[1]->GetTranslation()) << t;
    }
}

} // namespace MixerTestLocal
