// Skeletal animation per frame on one core. Mixing blends two looping
// layers (one track of 32 keys per bone) over a 40-bone skeleton and writes
// the pose into every bone; the skeleton frame adds the bones' world update
// that follows the mixer in a scene's update. Skinning rewrites a lockable
// mesh of 3,000 vertices with normals, two influences per vertex, from the
// 40 bones' matrices. The frame runs both, as a skinned character costs per
// frame; the goal is under 50 microseconds for it. Each reports items per
// second (bones or vertices).
#include "core/objects/Ptr.h"
#include "core/objects/StartupPhases.h"
#include "render/buffers/VertexAccess.h"
#include "scene/MeshBuilder.h"
#include "scene/SphereBV.h"
#include "scene/animation/Animation.h"
#include "scene/animation/Bone.h"
#include "scene/animation/Mixer.h"
#include "scene/animation/MixerController.h"
#include "scene/animation/SkinningController.h"
#include "scene/animation/SkinningData.h"
#include "scene/geometry/VertexDeclaration.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const int32_t kBones = 40;
const int32_t kKeys = 32;
const int32_t kVertices = 3000;

// The plain pointers hold no reference: what they point at has to be kept alive through root and
// mesh, so a Character must outlive their use.
struct Character {
    Ro3::Ptr<Ro3::Bone> root;
    std::vector<Ro3::Bone*> bones;
    Ro3::Mixer* mixer = nullptr;
    Ro3::Ptr<Ro3::LMesh> mesh;
    Ro3::SkinningController* skinning = nullptr;
};

// Builds one track per bone, with keys spread evenly from 0 to the duration. The phase covers a
// full turn between the first and last key, so both hold the same pose and the loop closes without
// a jump.
Ro3::Ptr<Ro3::Animation> MakeClip(const char* name, double duration, float amplitude)
{
    Ro3::Ptr<Ro3::Animation> clip(new Ro3::Animation());
    clip->SetName(name);
    clip->SetDuration(duration);
    for (int32_t b = 0; b < kBones; ++b) {
        Ro3::Ptr<Ro3::AnimationTrack> track(new Ro3::AnimationTrack());
        for (int32_t k = 0; k < kKeys; ++k) {
            // The cast makes this a float division; as integers, k / 31 would be 0 for each key
            // but the last. The bone's share shifts the wave, so bone 10 runs 1 radian ahead of
            // bone 0.
            const float phase = static_cast<float>(k) / (kKeys - 1) * 6.2831853f + 0.1f * static_cast<float>(b);
            // A quaternion takes half the rotation angle: with amplitude 0.6 the swing peaks near
            // 0.6 radians and half near 0.3. The cosine and sine pair keeps it at unit length.
            const float half = 0.5f * amplitude * std::sin(phase);
            track->AppendKey(duration * k / (kKeys - 1), Ro3::Quaternionf(std::cos(half), 0, 0, std::sin(half)),
                             Ro3::Vector3f(0.0f, 1.0f, 0.1f * std::cos(phase)));
        }
        clip->AddTrack(("bone" + std::to_string(b)).c_str(), track);
    }
    return clip;
}

// A 40-bone spine: a chain for the first ten, the rest in three limbs.
Character MakeCharacter()
{
    // The benchmark library may enter a benchmark function several times while it settles the
    // iteration count, so this call is repeated within one process.
    Ro3::RunPreMainInitializers();
    Character character;
    Ro3::Ptr<Ro3::Mixer> mixer(new Ro3::Mixer());
    character.mixer = mixer;
    for (int32_t b = 0; b < kBones; ++b) {
        Ro3::Ptr<Ro3::Bone> bone(new Ro3::Bone());
        // The bone, its controller and its track in MakeClip share one name, such as "bone7"; keep
        // the spelling the same in both places.
        const std::string name = "bone" + std::to_string(b);
        bone->SetName(name.c_str());
        bone->SetBoneIndex(b);
        auto* controller = new Ro3::MixerController();
        controller->SetName(name.c_str());
        bone->AttachController(controller);
        mixer->AddBoneController(controller);
        // Bones 1 to 9 each hang from the one before. After that, every third bone starts a new
        // chain at bone 9: 10 hangs from 9, 11 from 10, 12 from 11, then 13 from 9 again, which
        // makes ten chains of three. The parent's index is always below b, so it is already in the
        // vector.
        if (b == 0)
            character.root = bone;
        else
            character.bones[static_cast<size_t>(b < 10 ? b - 1 : (b - 10) % 3 == 0 ? 9 : b - 1)]->AttachChild(bone);
        character.bones.push_back(bone);
    }
    character.root->SetMixer(mixer);
    // Looping at equal speed, clips of 1.0 and 0.7 seconds line up again only after 7 seconds, so
    // the mix keeps meeting new pairs of keys.
    mixer->AddAnimation(MakeClip("walk", 1.0, 0.6f));
    mixer->AddAnimation(MakeClip("run", 0.7, 0.9f));
    mixer->PlayAnimation(0, true, 0.6f, 0.0f, 1.0f, 0.0f, false);
    mixer->PlayAnimation(1, true, 0.4f, 0.0f, 1.0f, 0.0f, false);
    // Poses the skeleton once before the first skinning below. The benchmarks count on from 1.0,
    // so time never runs backwards.
    character.root->UpdateGS(0.5);

    Ro3::MeshBuilder builder;
    builder.SetNormals(true);
    character.mesh = builder.CreateMesh(kVertices, kVertices / 3);
    Ro3::VertexInterface* vertices = character.mesh->GetVertices();
    // Both passes share the circle in x and z. Positions also climb by 0.01 per vertex, a helix of
    // radius 1 up to 29.99, while normals keep y at 0 and so have unit length.
    for (int32_t usage : {Ro3::VertexDeclaration::USAGE_POSITION, Ro3::VertexDeclaration::USAGE_NORMAL}) {
        Ro3::VertexAccess* access = vertices->GetVertexAccess(Ro3::VertexInterface::WRITE, usage, 0, false);
        for (int32_t v = 0; v < kVertices; ++v) {
            float* element = access->Get<float>(v);
            const float angle = 0.01f * static_cast<float>(v);
            element[0] = std::cos(angle);
            element[1] = usage == Ro3::VertexDeclaration::USAGE_POSITION ? 0.01f * static_cast<float>(v) : 0.0f;
            element[2] = std::sin(angle);
        }
        vertices->ReleaseVertexAccess(access);
    }
    Ro3::Ptr<Ro3::SkinningData> data(new Ro3::SkinningData());
    Ro3::Matrix4f offset;
    offset.MakeIdentity();
    for (Ro3::Bone* bone : character.bones)
        data->AddBone(bone, offset);
    data->SetVertexCount(kVertices);
    for (int32_t v = 0; v < kVertices; ++v) {
        // Integer division gives each bone 75 vertices in a row: vertex 74 maps to bone 0, vertex
        // 75 to bone 1 and vertex 2999 to bone 39.
        const int32_t bone = v * kBones / kVertices;
        data->AddInfluence(v, bone, 0.7);
        // The two weights add up to 1. The remainder wraps the last 75 vertices from bone 39 round
        // to bone 0, keeping the index in range.
        data->AddInfluence(v, (bone + 1) % kBones, 0.3);
    }
    data->SetSkinBound(new Ro3::SphereBV(Ro3::Vector3f(0, 10, 0), 40.0f));
    character.skinning = new Ro3::SkinningController();
    character.skinning->SetSkinData(data);
    character.mesh->AttachController(character.skinning);
    // Skinning once here keeps the work of a first call out of the timed loops.
    character.skinning->Skin();
    return character;
}

void BM_MixTwoLayers(benchmark::State& state)
{
    Character character = MakeCharacter();
    double time = 1.0;
    for (auto _ : state) {
        time += 1.0 / 60.0;
        // Calls the mixer directly, without a walk through the bone tree; the moving time makes
        // each pass sample a new pose.
        character.mixer->Update(time);
    }
    state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BM_MixTwoLayers);

void BM_SkeletonFrame(benchmark::State& state)
{
    Character character = MakeCharacter();
    double time = 1.0;
    for (auto _ : state) {
        time += 1.0 / 60.0;
        // Starts at the root with the same time steps as BM_MixTwoLayers, so the difference
        // between the two figures is the cost of the tree's update.
        character.root->UpdateGS(time);
    }
    state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BM_SkeletonFrame);

void BM_Skin3000Vertices(benchmark::State& state)
{
    Character character = MakeCharacter();
    // The bones do not move here: each pass skins from the pose set in MakeCharacter, which leaves
    // mixing out of the figure.
    for (auto _ : state)
        benchmark::DoNotOptimize(character.skinning->Skin());
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_Skin3000Vertices);

// The goal: this under 50 microseconds.
void BM_MixAndSkinFrame(benchmark::State& state)
{
    Character character = MakeCharacter();
    double time = 1.0;
    for (auto _ : state) {
        time += 1.0 / 60.0;
        // The bones must be updated first, or the skin would follow the previous frame's pose. The
        // mesh is not attached under root, so Skin is called separately.
        character.root->UpdateGS(time);
        benchmark::DoNotOptimize(character.skinning->Skin());
    }
    // An item here is one whole character frame, so this rate cannot be compared with the per-bone
    // and per-vertex ones.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MixAndSkinFrame)->Unit(benchmark::kMicrosecond);

} // namespace
