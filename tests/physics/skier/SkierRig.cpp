/*
 * Sets up a physics scene of a sixteen-bone skier on a sloping track and runs it step by step
 * under scripted key input, so that two runs can be compared byte for byte. The constructor builds
 * terrain, main body, bone model, animation clips, physics skeleton, controller and gates in that
 * order, because later parts take pointers made by earlier ones. After Start has placed the skier,
 * DoStep applies the key events due at the world's step count and then steps the world. PostStep,
 * reached through the step listener registration, checks replayed records, stores new ones and
 * starts the finish. RunDigest condenses the stored records into one MD5 string.
 */
#include "SkierRig.h"

#include "GateCourse.h"

#include "core/codecs/Digest.h"
#include "core/math/SplineCurve.h"
#include "core/scene/PolySoup.h"
#include "physics/BoxShapeP2.h"
#include "physics/CollisionSetP2.h"
#include "physics/HeightMapPolySoupP2.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"
#include "physics/skier/GateFlagP2.h"
#include "physics/skier/PhysicsSkeletonP2.h"
#include "physics/skier/SkeletonBoneP2.h"
#include "physics/skier/SkierAnchorJointP2.h"
#include "physics/skier/SkierControllerP2.h"
#include "physics/skier/StepListenerGroupP2.h"
#include "scene/animation/Animation.h"
#include "scene/animation/AnimationTrack.h"
#include "scene/animation/Mixer.h"
#include "scene/animation/MixerController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace Ro3Test {

using namespace Ro3;

namespace {

// One row per bone, shared by three builders: BuildModel takes name, parent and translation,
// BuildAnimations names its tracks after the rows, and BuildSkeleton takes the physical values.
struct RigBone {
    const char* name;
    // Row number of the parent, or -1 for the root. It must be smaller than the bone's own row,
    // since BuildModel looks the parent up in a list it is still filling.
    int32_t parent;
    // Offset from the parent bone, not from the ground. Down the left leg the heights add up to
    // 0.95 - 0.05 - 0.42 - 0.42 = 0.06, which puts the ski just above the floor.
    Vector3f translation;
    // The bone whose origin gives the body's direction, or null.
    const char* end;
    // Half sizes of the bone's box; BuildSkeleton derives both the collision shape and the inertia
    // from them.
    Vector3f halfExtents;
    float mass;
    bool limits;
};

// A skier 1.7 m tall facing +z, skis under the feet, poles in the hands.
const RigBone kRigBones[SkierRig::kBoneCount] = {
    {"pelvis", -1, Vector3f(0.0f, 0.95f, 0.0f), "spine", Vector3f(0.15f, 0.08f, 0.1f), 12.0f, false},
    {"spine", 0, Vector3f(0.0f, 0.15f, 0.0f), "chest", Vector3f(0.13f, 0.12f, 0.09f), 10.0f, true},
    {"chest", 1, Vector3f(0.0f, 0.25f, 0.0f), "head", Vector3f(0.17f, 0.14f, 0.1f), 12.0f, true},
    {"head", 2, Vector3f(0.0f, 0.3f, 0.0f), nullptr, Vector3f(0.09f, 0.11f, 0.1f), 5.0f, true},
    {"upperArmL", 2, Vector3f(0.2f, 0.2f, 0.0f), "lowerArmL", Vector3f(0.05f, 0.14f, 0.05f), 2.0f, true},
    {"lowerArmL", 4, Vector3f(0.05f, -0.3f, 0.02f), "poleL", Vector3f(0.04f, 0.12f, 0.04f), 1.5f, true},
    {"poleL", 5, Vector3f(0.0f, -0.25f, 0.05f), nullptr, Vector3f(0.01f, 0.55f, 0.01f), 0.4f, false},
    {"upperArmR", 2, Vector3f(-0.2f, 0.2f, 0.0f), "lowerArmR", Vector3f(0.05f, 0.14f, 0.05f), 2.0f, true},
    {"lowerArmR", 7, Vector3f(-0.05f, -0.3f, 0.02f), "poleR", Vector3f(0.04f, 0.12f, 0.04f), 1.5f, true},
    {"poleR", 8, Vector3f(0.0f, -0.25f, 0.05f), nullptr, Vector3f(0.01f, 0.55f, 0.01f), 0.4f, false},
    {"thighL", 0, Vector3f(0.1f, -0.05f, 0.0f), "shinL", Vector3f(0.07f, 0.2f, 0.07f), 7.0f, true},
    {"shinL", 10, Vector3f(0.0f, -0.42f, 0.03f), "skiL", Vector3f(0.05f, 0.2f, 0.05f), 4.0f, true},
    {"skiL", 11, Vector3f(0.0f, -0.42f, -0.03f), nullptr, Vector3f(0.05f, 0.02f, 0.8f), 2.0f, false},
    {"thighR", 0, Vector3f(-0.1f, -0.05f, 0.0f), "shinR", Vector3f(0.07f, 0.2f, 0.07f), 7.0f, true},
    {"shinR", 13, Vector3f(0.0f, -0.42f, 0.03f), "skiR", Vector3f(0.05f, 0.2f, 0.05f), 4.0f, true},
    {"skiR", 14, Vector3f(0.0f, -0.42f, -0.03f), nullptr, Vector3f(0.05f, 0.02f, 0.8f), 2.0f, false},
};
// These numbers are row positions in kRigBones. BuildAnimations also uses bare row numbers for the
// chest (2), thighs (10, 13) and shins (11, 14), so reordering the table means changing both
// places.
const int32_t kPelvis = 0;
const int32_t kPoleL = 6;
const int32_t kPoleR = 9;
const int32_t kSkiL = 12;
const int32_t kSkiR = 15;

// Writes the three diagonal entries alone; the others keep what the default constructor gives
// them.
Matrix3f RigDiagonal(float x, float y, float z)
{
    Matrix3f m;
    m(0, 0) = x;
    m(1, 1) = y;
    m(2, 2) = z;
    return m;
}

Matrix3f RigIdentity()
{
    Matrix3f identity;
    identity.MakeIdentity();
    return identity;
}

// Sines and cosines of generated angles must not be folded into constants by
// one build and computed by another: every angle passes through here.
float Runtime(float value)
{
    // The volatile read hides the value from the optimizer, so the sine and cosine that follow are
    // computed at run time.
    volatile float kept = value;
    return kept;
}

// Quaternion for a turn about one coordinate axis (0 = x, 1 = y, 2 = z), angle in radians, scalar
// part first. An angle of 0.35 about x gives roughly (0.985, 0.174, 0, 0), from half the angle.
Quaternionf About(int32_t axis, float angle)
{
    const float half = Runtime(angle) * 0.5f;
    const float sine = std::sin(half);
    return Quaternionf(std::cos(half), axis == 0 ? sine : 0.0f, axis == 1 ? sine : 0.0f, axis == 2 ? sine : 0.0f);
}

} // namespace

// ---- Key scripts

bool ParseSkierKeyScript(const std::string& text, std::vector<SkierKeyEvent>& events, int& badLine)
{
    // Both outputs are reset first, so nothing from an earlier call survives; a badLine of 0 means
    // no error.
    events.clear();
    badLine = 0;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Counted before comments and blank lines are skipped, so badLine is the 1-based line
        // number an editor would show.
        ++number;
        // The carriage return is in the set so that an empty line from a file with CRLF endings
        // still counts as blank.
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::istringstream fields(line);
        // Wider than the stored types, so that a negative or too large number can be rejected
        // before the casts narrow it.
        long long frame = -1;
        long long key = -1;
        long long value = -1;
        std::string rest;
        // Reading a fourth field must fail: "360 0 1 x" is an error, while trailing blanks are
        // accepted. Frames may go up to 4294967295, the largest uint32_t.
        if (!(fields >> frame >> key >> value) || (fields >> rest) || frame < 0 || frame > 0xFFFFFFFFLL ||
            key < 0 || key > 4 || (value != 0 && value != 1)) {
            // The first bad line ends the parse, and the events read so far are dropped, so a
            // caller gets the whole script or nothing.
            badLine = number;
            events.clear();
            return false;
        }
        events.push_back(
            SkierKeyEvent{static_cast<uint32_t>(frame), static_cast<int32_t>(key), static_cast<int32_t>(value)});
    }
    return true;
}

// Returns the 16-byte MD5 sum as 32 lowercase hex digits. The count is narrowed to int32_t, so the
// input must stay below 2 GiB.
std::string Md5Hex(const uint8_t* bytes, size_t count)
{
    Digest digest(Digest::Md5Steps());
    digest.Init();
    digest.Update(bytes, static_cast<int32_t>(count));
    uint8_t sum[16];
    digest.Final(sum);
    std::string text;
    // Two digits and the terminating zero.
    char hex[3];
    for (uint8_t byte : sum) {
        std::snprintf(hex, sizeof(hex), "%02x", byte);
        text += hex;
    }
    return text;
}

// Joins the records in ascending key order, which the map guarantees, so the order of insertion
// has no effect. The keys themselves are not hashed.
std::string RecordsDigest(const std::map<uint32_t, std::vector<uint8_t>>& records)
{
    std::vector<uint8_t> all;
    for (const auto& entry : records)
        all.insert(all.end(), entry.second.begin(), entry.second.end());
    return Md5Hex(all.data(), all.size());
}

// The built-in run. Each press has a matching release, and presses may overlap: key 0 is held from
// 700 to 760 while key 3 goes down at 720.
const char* DefaultSkierKeyScript()
{
    return "# frame key value: 0 turn +, 1 turn -, 2 stance down, 3 stance up, 4 jump\n"
           "360 0 1\n"
           "430 0 0\n"
           "470 1 1\n"
           "560 1 0\n"
           "600 2 1\n"
           "680 2 0\n"
           "700 0 1\n"
           "720 3 1\n"
           "760 0 0\n"
           "790 3 0\n"
           "820 4 1\n"
           "905 4 0\n"
           "980 1 1\n"
           "1040 1 0\n";
}

// ---- Building

SkierRig::SkierRig(int32_t randomSeed)
    : mRace(new FakeRaceMode()), mAvatar(new FakeAvatar()), mFlagShape(nullptr), mCollisionSet(new CollisionSetP2()), mTrackTerrain(nullptr), mFullTerrain(nullptr),
      mWorld(new PhysicsWorldP2(0.01f, 0.0f, -5.41f, 0.0f)), mMainBody(nullptr), mSkeleton(nullptr), mAnchor(nullptr),
      mController(nullptr), mNextKeyEvent(0), mMismatches(0), mFinishTime(-1.0)
{
    mFlagGroup.reset(new StepListenerGroupP2(mWorld.get()));
    // Terrain comes first because the controller and the race mode are later handed mTrackTerrain.
    BuildTerrain();
    BoxShapeP2* courseShape = new BoxShapeP2(0.25f, 0.1f, 0.8f);
    mCollisionSet->AddShape(courseShape);
    mMainBody = new RigidBodyP2(courseShape, RigDiagonal(80.0f, 80.0f, 80.0f), 40.0f, Vector3f(0, 0, 0), RigIdentity(),
                                false, 1);
    mMainBody->mNeverSleeps = true;
    mMainBody->mTag = 0;
    mWorld->AddBody(mMainBody);
    mMainBody->AddContactListener(this);
    mWorld->AddStepListener(this);

    // The order of these three calls matters: the clips go into the mixer that BuildModel puts on
    // the root bone, and the skeleton is built from that root bone and the mBones list.
    BuildModel();
    BuildAnimations();
    BuildSkeleton();
    // One box shape for every gate flag's bodies.
    mFlagShape = new BoxShapeP2(0.4f, 0.2f, 0.7f);
    mCollisionSet->AddShape(mFlagShape);
    // By now the set holds both terrains, the course box, the bone boxes and the flag box; a shape
    // added later would miss this call.
    mCollisionSet->Prepare();

    // The finish run-out: 30 m straight down the fall line from the finish line.
    Vector3f points[4];
    for (int32_t i = 0; i < 4; ++i) {
        const float z = kFinishZ + 10.0f * static_cast<float>(i);
        points[i] = Vector3f(0.0f, SlopeHeight(z), z);
    }
    SplineCurve<float> line(4, points, 1, false, true);
    mFinishCurve = new SegmentedCurvef();
    mFinishCurve->Build(line, 0.5f);

    // Start positions of the clip groups within the mixer. They hold because BuildAnimations adds
    // its clips in index order.
    const int32_t indices[SkierControllerP2::ANIMATION_INDEX_COUNT] = {kAirGridBase, kBaseCount, kStartSequenceBase,
                                                                       kGateAnimation, kReadyAnimation};
    // Built after the skeleton and anchor because it takes both, along with the ski and pole
    // records picked out by row number.
    mController = new SkierControllerP2(this, mMainBody, mSkeleton, mWorld.get(), mRootBone.Get(), mTrackTerrain,
                                        mAnchor, mBoneRecords[kSkiL], mBoneRecords[kSkiR], mBoneRecords[kPoleL],
                                        mBoneRecords[kPoleR], indices, mModel.Get(), randomSeed);
    mWorld->AddConstraint(mController);
    BuildGates();
}

SkierRig::~SkierRig()
{
    // The world owns the bodies and constraints; it goes before the flag group,
    // the shapes and terrains.
    mWorld.reset();
    mFlagGroup.reset();
}

// Fills in the race mode and avatar before creating any flag, since the flags receive the race
// mode and the main body in their constructor.
void SkierRig::BuildGates()
{
    mRace->terrain = mTrackTerrain;
    mAvatar->mainBody = mMainBody;
    // The skis run along the snow past the flags' feet: they keep a moving flag
    // alive but never wake one; the rest of the skier does.
    for (int32_t ski : {kSkiL, kSkiR})
        if (mBoneRecords[static_cast<size_t>(ski)] != nullptr)
            mAvatar->listed.Append(mBoneRecords[static_cast<size_t>(ski)]->mBody);
    mRace->avatars.push_back(mAvatar.get());
    // Gates across the slope: the built-in run brushes the first one's inner flag.
    const float gates[kGateCount][2] = {{8.0f, 12.5f}, {-3.0f, 0.5f}, {2.0f, 5.5f}};
    // All gates are registered before the first flag is made. They stand 30 apart along z: gate 0
    // at 48, gate 1 at 78, gate 2 at 108, with both ends lifted to the slope's height there.
    for (int32_t gate = 0; gate < kGateCount; ++gate) {
        const float z = 48.0f + 30.0f * static_cast<float>(gate);
        mRace->AddGate(Vector3f(gates[gate][0], SlopeHeight(z), z), Vector3f(gates[gate][1], SlopeHeight(z), z));
    }
    for (int32_t gate = 0; gate < kGateCount; ++gate) {
        for (uint8_t side : {uint8_t(0), uint8_t(1)}) {
            GateFlagP2* flag = new GateFlagP2(mRace.get(), mFlagGroup.get(), side, gate, mFlagShape, mMainBody);
            mFlagGroup->Add(flag);
            mFlags.push_back(flag);
        }
    }
}

// Updates the gate flags and nothing else. DoStep does not call it, so a caller that wants this
// update has to make it alongside the steps.
void SkierRig::UpdateFrame(double time)
{
    mFlagGroup->UpdateAll(time);
}

// Lays a grid of 19 rows by 4 columns of vertices over the slope, z running from -40 to 320,
// splits its cells into triangles, and sorts them by material into two height maps.
void SkierRig::BuildTerrain()
{
    Ptr<PolySoup> soup(new PolySoup());
    soup->GetMaterialNames().Append(String("physTrack"));
    soup->GetMaterialNames().Append(String("physOffroad"));
    // The track is wide enough for every turn of the built-in run: the world
    // knows the track alone, and a body that leaves it falls through.
    const float xs[4] = {-2.0f * kTrackHalfWidth, -kTrackHalfWidth, kTrackHalfWidth, 2.0f * kTrackHalfWidth};
    const int32_t rows = 19;
    for (int32_t row = 0; row < rows; ++row) {
        const float z = -40.0f + 20.0f * static_cast<float>(row);
        for (float x : xs)
            soup->GetVertices().Append(Vector3f(x, SlopeHeight(z), z));
    }
    for (int32_t row = 0; row + 1 < rows; ++row) {
        for (int32_t column = 0; column < 3; ++column) {
            // Vertices were appended row by row, four to a row, so row * 4 + column finds a
            // corner. Row 1, column 1 gives a = 5, b = 9, c = 6, d = 10, hence triangles 5-9-6 and
            // 10-6-9. Both wind the same way, with the normal pointing up.
            const int32_t a = row * 4 + column;
            const int32_t b = a + 4;
            const int32_t c = a + 1;
            const int32_t d = b + 1;
            // The middle column, between minus and plus kTrackHalfWidth, is track; the outer two
            // are offroad. The values are positions in the material name list above, so the two
            // Append calls there must keep their order.
            const int32_t material = column == 1 ? 0 : 1;
            soup->GetTriangles().Append(PolySoupTriangle{{a, b, c}});
            soup->GetTriangles().Append(PolySoupTriangle{{d, c, b}});
            // One entry per triangle: the material list has to stay parallel to the triangle list.
            soup->GetTriangleMaterials().Append(material);
            soup->GetTriangleMaterials().Append(material);
        }
    }
    const int32_t track = soup->GetMaterialIndex(String("physTrack"));
    const int32_t offroad = soup->GetMaterialIndex(String("physOffroad"));
    mTrackTerrain = new HeightMapPolySoupP2();
    mTrackTerrain->AddTriangles(*soup, track);
    // Holds both materials. It goes into the collision set like the track, but is not added to the
    // world.
    mFullTerrain = new HeightMapPolySoupP2();
    mFullTerrain->AddTriangles(*soup, track);
    mFullTerrain->AddTriangles(*soup, offroad);
    mCollisionSet->AddTerrain(mTrackTerrain);
    mCollisionSet->AddTerrain(mFullTerrain);
    mWorld->AddTerrain(mTrackTerrain);
}

// Builds the bone tree from the table, with one mixer controller per bone. mBones ends up in row
// order, so a row number can index it everywhere else.
void SkierRig::BuildModel()
{
    mModel = new Node();
    mModel->SetName("skier");
    Ptr<Mixer> mixer(new Mixer());
    for (int32_t i = 0; i < kBoneCount; ++i) {
        Ptr<Bone> bone(new Bone());
        bone->SetName(kRigBones[i].name);
        bone->SetBoneIndex(i);
        bone->GetLocal().SetTranslate(kRigBones[i].translation);
        // The same controller is attached to the bone and registered with the mixer, and it
        // carries the bone's name, which is also the name of that bone's track in the clips.
        MixerController* controller = new MixerController();
        controller->SetName(kRigBones[i].name);
        controller->SetTranslation(kRigBones[i].translation);
        bone->AttachController(controller);
        mixer->AddBoneController(controller);
        if (kRigBones[i].parent < 0)
            mModel->AttachChild(bone);
        else
            mBones[static_cast<size_t>(kRigBones[i].parent)]->AttachChild(bone);
        mBones.push_back(bone.Get());
    }
    mRootBone = mBones[kPelvis];
    // BuildAnimations fetches the mixer back from the root bone, so this must happen before it
    // runs.
    mRootBone->SetMixer(mixer);
    // The skis and poles carry nodes of their own, which leave the model when lost.
    for (int32_t index : {kSkiL, kSkiR, kPoleL, kPoleR}) {
        Ptr<Node> part(new Node());
        // BuildSkeleton searches for this exact name, for example skiLMesh, so the suffix must
        // match there.
        part->SetName((std::string(kRigBones[index].name) + "Mesh").c_str());
        mBones[static_cast<size_t>(index)]->AttachChild(part);
    }
    mModel->UpdateGS(0.0, true);
}

// Generates the clips by formula, so no animation files are needed. A clip's position in the mixer
// equals its index, which the controller's index table relies on.
void SkierRig::BuildAnimations()
{
    Mixer* mixer = mRootBone->GetMixer();
    for (int32_t index = 0; index < kAnimationCount; ++index) {
        Ptr<Animation> clip(new Animation());
        clip->SetName(("clip" + std::to_string(index)).c_str());
        // The push-off starts 8 s into its clip and lasts the 3.2 s push-off.
        const double duration = index == kStartSequenceBase + 2 ? 12.0 : (index < kBaseCount ? 1.0 : 2.0);
        clip->SetDuration(duration);
        // Grid clips bend with their position: lean rolls the pelvis, stance
        // bends the knees and lowers the pelvis, turn twists the chest.
        const int32_t lean = index < 36 ? index / 12 : (index < kBaseCount ? (index - 36) % 3 : 1);
        const int32_t stance = index < 36 ? (index / 4) % 3 : (index < kBaseCount ? (index - 36) / 3 : 1);
        const int32_t turn = index < 36 ? index % 2 : 0;
        const int32_t lateral = index < 36 ? (index / 2) % 2 : 0;
        for (int32_t bone = 0; bone < kBoneCount; ++bone) {
            Ptr<AnimationTrack> track(new AnimationTrack());
            Vector3f translation = kRigBones[bone].translation;
            if (bone == kPelvis)
                translation.y -= 0.12f * static_cast<float>(stance);
            // Default wiggle between -0.06 and 0.06 rad that differs between neighbouring clips;
            // index 5 with bone 3 gives 14 % 7 - 3 = -3, so -0.06. The branches below replace it
            // for the bones that carry the pose.
            float angle = 0.02f * static_cast<float>((index + 3 * bone) % 7 - 3);
            int32_t axis = bone % 3;
            if (bone == kPelvis) {
                // Lean 0, 1, 2 rolls by -0.15, 0, 0.15 rad about z, and lateral adds 0.05 on top.
                angle = 0.15f * static_cast<float>(lean - 1) + 0.05f * static_cast<float>(lateral);
                axis = 2;
            } else if (bone == 11 || bone == 14) {
                angle = 0.35f * static_cast<float>(stance);
                axis = 0;
            } else if (bone == 10 || bone == 13) {
                // Opposite in sign to the shin about the same axis, so the two nearly cancel: at
                // stance 2, -0.6 + 0.7 leaves the ski pitched by 0.1 rad.
                angle = -0.3f * static_cast<float>(stance);
                axis = 0;
            } else if (bone == 2) {
                angle = 0.2f * static_cast<float>(turn);
                axis = 1;
            }
            // The first and last keys are equal, so the clip can loop without a jump. The middle
            // key halves the angle and adds 0.01, which gives some motion even to a bone whose
            // angle is 0.
            track->AppendKey(0.0, About(axis, angle), translation);
            track->AppendKey(duration * 0.5, About(axis, angle * 0.5f + 0.01f), translation);
            track->AppendKey(duration, About(axis, angle), translation);
            clip->AddTrack(kRigBones[bone].name, track);
        }
        mixer->AddAnimation(clip);
    }
}

// Gives the bones their physics records, links them, and ties the skeleton to the main body
// through the anchor joint. It needs the model, the main body and the world to exist.
void SkierRig::BuildSkeleton()
{
    mSkeleton = new PhysicsSkeletonP2(mWorld.get(), mRootBone.Get(), mRootBone.Get());
    for (int32_t i = 0; i < kBoneCount; ++i) {
        const RigBone& bone = kRigBones[i];
        BoxShapeP2* shape = new BoxShapeP2(bone.halfExtents.x, bone.halfExtents.y, bone.halfExtents.z);
        mCollisionSet->AddShape(shape);
        const float hx = bone.halfExtents.x;
        const float hy = bone.halfExtents.y;
        const float hz = bone.halfExtents.z;
        // Inertia of a solid box from half sizes: mass / 3 times the sum of the two other squares.
        // For the pelvis, 12 / 3 = 4, and about x 4 * (0.0064 + 0.01) = 0.0656.
        const float m = bone.mass / 3.0f;
        const Matrix3f ragdoll = RigDiagonal(m * (hy * hy + hz * hz), m * (hx * hx + hz * hz), m * (hx * hx + hy * hy));
        // The animated inertia is 40 times the ragdoll one, so the pelvis gets 2.624 about x
        // instead of 0.0656.
        Matrix3f animated = ragdoll;
        for (float& value : animated.m)
            value *= 40.0f;
        const float limits[3] = {0.03f, 0.03f, 0.03f};
        const float forces[3] = {400.0f, 400.0f, 400.0f};
        SkeletonBoneP2* record = mSkeleton->AddBone(bone.end, bone.name, Vector3f(0.0f, 0.0f, 0.0f), bone.mass,
                                                    animated, ragdoll, shape, 0.4f, 0.05f, limits, forces, 0.0f,
                                                    Matrix3f());
        // Stored even when null, so that mBoneRecords keeps the same numbering as kRigBones.
        mBoneRecords.push_back(record);
        if (record == nullptr)
            continue;
        record->mLimitsWanted = bone.limits;
        if (i == kSkiL || i == kSkiR || i == kPoleL || i == kPoleR) {
            // The cast holds because BuildModel created this child as a plain Node under the same
            // bone.
            record->mOwnNode = static_cast<Node*>(mBones[static_cast<size_t>(i)]->GetChildByName(
                String((std::string(bone.name) + "Mesh").c_str())));
            record->mOwnParent = mBones[static_cast<size_t>(i)];
        }
    }
    // Stays after the loop: an end name refers to a row further down, as the pelvis names spine,
    // so midway through the loop that bone has no record yet.
    mSkeleton->Link();
    mSkeleton->AddContactListener(this);
    mSkeleton->ExcludeCollisionsWith(mMainBody);
    mWorld->AddConstraint(mSkeleton);
    mAnchor = new SkierAnchorJointP2(mMainBody, mBoneRecords[kPelvis], mWorld.get(), mBoneRecords[kSkiL],
                                     mBoneRecords[kSkiR]);
    mWorld->AddConstraint(mAnchor);
}

// ---- Running

void SkierRig::Start()
{
    // The starting point lies 0.1 above the slope at z = 0. The constructor does not call Start,
    // so it belongs before the first DoStep.
    const Vector3f top(0.0f, SlopeHeight(0.0f) + 0.1f, 0.0f);
    mController->ResetPose(top, RigIdentity(), Vector3f(0.0f, 0.0f, 0.0f));
    mController->StartPushOff();
    // The controller's pose is set first; snapping the skeleton, then refreshing its targets and
    // the anchors, brings the physics side into line with it.
    mSkeleton->SnapToPose(mSkeleton->GetRootBone());
    mSkeleton->UpdatePoseTargets();
    mAnchor->UpdateAnchors();
}

void SkierRig::ApplyKey(int32_t key, int32_t value)
{
    // Indexed by the key number of the script, so the order must match the header line in
    // DefaultSkierKeyScript.
    static const int32_t kFlagOfKey[5] = {SkierControllerP2::TURN_POSITIVE, SkierControllerP2::TURN_NEGATIVE,
                                          SkierControllerP2::STANCE_DOWN, SkierControllerP2::STANCE_UP,
                                          SkierControllerP2::JUMP};
    // Guards the table index; ParseSkierKeyScript has the same limits, but events can also be
    // passed in directly.
    if (key < 0 || key > 4)
        return;
    mController->SetControl(kFlagOfKey[key], value != 0);
}

void SkierRig::SetKeyEvents(const std::vector<SkierKeyEvent>& events)
{
    mKeyEvents = events;
    // The stable sort keeps script order within a frame: if a press and a release share a frame,
    // the one listed last decides the state.
    std::stable_sort(mKeyEvents.begin(), mKeyEvents.end(),
                     [](const SkierKeyEvent& a, const SkierKeyEvent& b) { return a.frame < b.frame; });
    mNextKeyEvent = 0;
}

// Applies the events for the current step count before stepping, so a key at frame 360 already
// acts in the step that starts at count 360.
void SkierRig::DoStep()
{
    const uint32_t frame = mWorld->GetStepCount();
    while (mNextKeyEvent < mKeyEvents.size() && mKeyEvents[mNextKeyEvent].frame <= frame) {
        const SkierKeyEvent& event = mKeyEvents[mNextKeyEvent++];
        // Events from frames already past are consumed without effect. If a script is set at step
        // 500, its event for 360 is dropped and one for 520 still waits.
        if (event.frame == frame)
            ApplyKey(event.key, event.value);
    }
    mWorld->Step(false);
}

void SkierRig::RunSteps(uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        DoStep();
}

void SkierRig::OnContact(RigidBodyP2*, RigidBodyP2*, const Vector3f&, const Vector3f&, int32_t) {}

// Passes the impulse on unchanged to the first body; the other body and the surface play no part.
void SkierRig::ApplyContactImpulse(RigidBodyP2* body, RigidBodyP2* other, int32_t surfaceId, const Vector3f& impulse,
                                   const Vector3f& offset)
{
    (void)other;
    (void)surfaceId;
    body->ApplyImpulse(impulse * 1.0f, offset);
}

// Byte snapshot of the skeleton: first the sync state of the bodies in bone order, then twelve
// floats per bone, nine of world rotation and three of translation. A bone without a record or
// body adds nothing to the first part.
std::vector<uint8_t> SkierRig::SkeletonState() const
{
    Array<uint8_t> record(0, 1024);
    for (const SkeletonBoneP2* bone : mBoneRecords)
        if (bone != nullptr && bone->mBody != nullptr)
            bone->mBody->WriteSyncState(record);
    std::vector<uint8_t> bytes(record.begin(), record.end());
    const auto append = [&bytes](float value) {
        uint8_t raw[sizeof(float)];
        // Copies the raw bits, so the comparison is exact: even 0 and -0 count as different.
        std::memcpy(raw, &value, sizeof(float));
        bytes.insert(bytes.end(), raw, raw + sizeof(float));
    };
    for (const Bone* bone : mBones) {
        const Transform& world = bone->GetWorld();
        for (float value : world.GetMatrix().m)
            append(value);
        const Vector3f& translation = world.GetTranslate();
        append(translation.x);
        append(translation.y);
        append(translation.z);
    }
    return bytes;
}

// Hashes the main body's record and then the skeleton's for each recorded step, in ascending step
// order. Changing this order or the record layout changes the digest of an otherwise identical
// run.
std::string SkierRig::RunDigest() const
{
    std::vector<uint8_t> all;
    for (const auto& entry : mRecords) {
        all.insert(all.end(), entry.second.begin(), entry.second.end());
        const auto skeleton = mSkeletonRecords.find(entry.first);
        if (skeleton != mSkeletonRecords.end())
            all.insert(all.end(), skeleton->second.begin(), skeleton->second.end());
    }
    return Md5Hex(all.data(), all.size());
}

void SkierRig::PreStep(double time)
{
    (void)time;
}

void SkierRig::PostStep(double time)
{
    const uint32_t step = mWorld->GetStepCount();
    const auto replayed = mReplay.find(step);
    // A replay record for this step is compared with the live main body; a failed check adds one
    // mismatch and the run goes on.
    if (replayed != mReplay.end()) {
        Array<uint8_t> record(0, RigidBodyP2::SYNC_RECORD_SIZE);
        for (uint8_t byte : replayed->second)
            record.Append(byte);
        if (!mMainBody->CheckSyncState(record))
            ++mMismatches;
    }
    // True on the last step of each interval: an interval of 10 would record steps 9, 19, 29. Both
    // maps are filled under the same key, which lets RunDigest pair them.
    if ((step + 1) % kSyncInterval == 0) {
        Array<uint8_t> record(0, RigidBodyP2::SYNC_RECORD_SIZE);
        mMainBody->WriteSyncState(record);
        mRecords[step] = std::vector<uint8_t>(record.begin(), record.end());
        mSkeletonRecords[step] = SkeletonState();
    }
    // A negative mFinishTime means not finished yet. Storing the time here makes the finish start
    // once, on the first step in the racing state with the main body beyond the line.
    if (mFinishTime < 0.0 && mController->GetState() == SkierControllerP2::STATE_RACING &&
        mMainBody->mPosition.z > kFinishZ) {
        mFinishTime = time;
        mController->StartFinish(mFinishCurve.Get(), 0);
    }
}

} // namespace Ro3Test
