// A skinned skeleton, headless: five bones in a chain with a mixer on the
// root, a segmented box mesh skinned to them, and two looping clips ("sway"
// turns the spine and chest, "nod" the neck and head and bobs the pelvis)
// blended from the first to the second over the run. Each frame updates the
// scene, draws it through the null renderer (which skins the visible mesh)
// and feeds the bones' world translations and the skinned vertices into a
// digest; every 30th frame and the last print the bones' world translations.
// With --expect, any other digest fails the run (the test command runs it so,
// built as usual and with the animation code unoptimised).
//
//   skeleton_demo [--frames N] [--expect <digest file>]
#include "ExpectedDigest.h"
#include "core/codecs/Digest.h"
#include "core/objects/Ptr.h"
#include "core/objects/StartupPhases.h"
#include "render/NullRenderer.h"
#include "render/buffers/VertexAccess.h"
#include "scene/CameraProjections.h"
#include "scene/MeshBuilder.h"
#include "scene/Node.h"
#include "scene/SphereBV.h"
#include "scene/animation/Animation.h"
#include "scene/animation/Bone.h"
#include "scene/animation/Mixer.h"
#include "scene/animation/MixerController.h"
#include "scene/animation/SkinningController.h"
#include "scene/animation/SkinningData.h"
#include "scene/geometry/VertexDeclaration.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* const kBoneNames[] = {"pelvis", "spine", "chest", "neck", "head"};
const int32_t kBones = 5;
const int32_t kRings = 6;
const int32_t kCorners = 4;

// Angles pass through here so that no build folds their sines and cosines
// into constants: an optimised and an unoptimised build must compute alike.
float Runtime(float value)
{
    volatile float kept = value;
    return kept;
}

Ro3::Quaternionf About(const Ro3::Vector3f& axis, float angle)
{
    const float half = Runtime(angle) * 0.5f;
    const float sine = std::sin(half);
    return Ro3::Quaternionf(std::cos(half), axis.x * sine, axis.y * sine, axis.z * sine);
}

struct Scene {
    Ro3::Ptr<Ro3::Node> root;
    std::vector<Ro3::Bone*> bones;
    Ro3::Mixer* mixer = nullptr;
    Ro3::Ptr<Ro3::LMesh> mesh;
};

// A clip whose tracks turn the named bones about an axis, out and back, and
// hold each bone's bind translation (the pelvis may bob).
Ro3::Ptr<Ro3::Animation> MakeClip(const char* name, double duration, const std::vector<int32_t>& bones,
                                  const Ro3::Vector3f& axis, float angle, float bob)
{
    Ro3::Ptr<Ro3::Animation> clip(new Ro3::Animation());
    clip->SetName(name);
    clip->SetDuration(duration);
    for (int32_t bone : bones) {
        Ro3::Ptr<Ro3::AnimationTrack> track(new Ro3::AnimationTrack());
        const Ro3::Vector3f bind(0.0f, bone == 0 ? 0.0f : 1.0f, 0.0f);
        const Ro3::Vector3f raised = bone == 0 ? Ro3::Vector3f(0.0f, bob, 0.0f) : bind;
        track->AppendKey(0.0, About(axis, 0.0f), bind);
        track->AppendKey(duration * 0.25, About(axis, angle), raised);
        track->AppendKey(duration * 0.75, About(axis, -angle), bind);
        track->AppendKey(duration, About(axis, 0.0f), bind);
        clip->AddTrack(kBoneNames[bone], track);
    }
    return clip;
}

void WriteIndex(const Ro3::VertexAccess& access, int32_t i, int32_t value)
{
    if (access.GetType() == Ro3::VertexDeclaration::TYPE_SHORT1)
        *access.Get<uint16_t>(i) = static_cast<uint16_t>(value);
    else
        *access.Get<int32_t>(i) = value;
}

// A box of five unit segments along y: rings of four corners at y = 0 … 5,
// normals pointing out from the axis, two triangles per side and segment.
Ro3::Ptr<Ro3::LMesh> MakeBody()
{
    Ro3::MeshBuilder builder;
    builder.SetNormals(true);
    const int32_t segments = kRings - 1;
    Ro3::Ptr<Ro3::LMesh> mesh = builder.CreateMesh(kRings * kCorners, segments * kCorners * 2);
    mesh->SetName("body");
    const float cornerX[kCorners] = {-0.5f, 0.5f, 0.5f, -0.5f};
    const float cornerZ[kCorners] = {-0.5f, -0.5f, 0.5f, 0.5f};
    Ro3::VertexInterface* vertices = mesh->GetVertices();
    Ro3::VertexAccess* positions =
        vertices->GetVertexAccess(Ro3::VertexInterface::WRITE, Ro3::VertexDeclaration::USAGE_POSITION, 0, false);
    Ro3::VertexAccess* normals =
        vertices->GetVertexAccess(Ro3::VertexInterface::WRITE, Ro3::VertexDeclaration::USAGE_NORMAL, 0, false);
    const float inverseRoot = 1.0f / std::sqrt(Runtime(0.5f));
    for (int32_t ring = 0; ring < kRings; ++ring) {
        for (int32_t corner = 0; corner < kCorners; ++corner) {
            const int32_t v = ring * kCorners + corner;
            float* position = positions->Get<float>(v);
            position[0] = cornerX[corner];
            position[1] = static_cast<float>(ring);
            position[2] = cornerZ[corner];
            float* normal = normals->Get<float>(v);
            normal[0] = cornerX[corner] / inverseRoot;
            normal[1] = 0.0f;
            normal[2] = cornerZ[corner] / inverseRoot;
        }
    }
    vertices->ReleaseVertexAccess(normals);
    vertices->ReleaseVertexAccess(positions);
    Ro3::VertexAccess* indices = mesh->GetIndices()->GetIndexAccess(Ro3::IndexInterface::WRITE, false);
    int32_t next = 0;
    for (int32_t segment = 0; segment < segments; ++segment) {
        for (int32_t side = 0; side < kCorners; ++side) {
            const int32_t a = segment * kCorners + side;
            const int32_t b = segment * kCorners + (side + 1) % kCorners;
            const int32_t c = a + kCorners;
            const int32_t d = b + kCorners;
            for (int32_t value : {a, b, d, a, d, c})
                WriteIndex(*indices, next++, value);
        }
    }
    mesh->GetIndices()->ReleaseIndexAccess(indices);
    mesh->UpdateMS(false);
    return mesh;
}

Scene BuildScene()
{
    Scene scene;
    scene.root = new Ro3::Node();
    scene.root->SetName("figure");
    Ro3::Ptr<Ro3::Mixer> mixer(new Ro3::Mixer());
    scene.mixer = mixer;
    Ro3::Node* parent = scene.root;
    for (int32_t i = 0; i < kBones; ++i) {
        Ro3::Ptr<Ro3::Bone> bone(new Ro3::Bone());
        bone->SetName(kBoneNames[i]);
        bone->SetBoneIndex(i);
        bone->GetLocal().SetTranslate(Ro3::Vector3f(0.0f, i == 0 ? 0.0f : 1.0f, 0.0f));
        auto* controller = new Ro3::MixerController();
        controller->SetName(kBoneNames[i]);
        controller->SetTranslation(bone->GetLocal().GetTranslate());
        bone->AttachController(controller);
        mixer->AddBoneController(controller);
        parent->AttachChild(bone);
        parent = bone;
        scene.bones.push_back(bone);
    }
    scene.bones.front()->SetMixer(mixer);
    mixer->AddAnimation(MakeClip("sway", 1.0, {1, 2}, Ro3::Vector3f(0, 0, 1), 0.4f, 0.0f));
    mixer->AddAnimation(MakeClip("nod", 0.8, {0, 3, 4}, Ro3::Vector3f(1, 0, 0), 0.6f, 0.2f));
    mixer->PlayAnimation(0, true, 1.0f, 0.0f, 1.0f, 0.0f, false);
    mixer->PlayAnimation(1, true, 0.0f, 0.0f, 1.0f, 0.0f, false);

    scene.mesh = MakeBody();
    Ro3::Ptr<Ro3::SkinningData> data(new Ro3::SkinningData());
    data->SetName("body-skin");
    for (int32_t i = 0; i < kBones; ++i) {
        // The bind pose puts bone i at height i: its offset moves it back down.
        Ro3::Matrix4f offset;
        offset.MakeIdentity();
        offset(1, 3) = -static_cast<float>(i);
        data->AddBone(scene.bones[static_cast<size_t>(i)], offset);
    }
    data->SetVertexCount(kRings * kCorners);
    for (int32_t ring = 0; ring < kRings; ++ring) {
        for (int32_t corner = 0; corner < kCorners; ++corner) {
            const int32_t v = ring * kCorners + corner;
            if (ring == 0) {
                data->AddInfluence(v, 0, 1.0);
            } else if (ring == kRings - 1) {
                data->AddInfluence(v, kBones - 1, 1.0);
            } else {
                data->AddInfluence(v, ring - 1, 0.3);
                data->AddInfluence(v, ring, 0.7);
            }
        }
    }
    data->SetBoundBoneIndex(0);
    data->SetSkinBound(new Ro3::SphereBV(Ro3::Vector3f(0.0f, 2.5f, 0.0f), 4.0f));
    auto* skinning = new Ro3::SkinningController();
    skinning->SetSkinData(data);
    scene.mesh->AttachController(skinning);
    scene.root->AttachChild(scene.mesh);
    return scene;
}

void DigestFloats(Ro3::Digest& digest, const float* values, int32_t count)
{
    digest.Update(reinterpret_cast<const uint8_t*>(values), count * static_cast<int32_t>(sizeof(float)));
}

void DigestVertices(Ro3::Digest& digest, Ro3::LMesh& mesh)
{
    for (int32_t usage : {Ro3::VertexDeclaration::USAGE_POSITION, Ro3::VertexDeclaration::USAGE_NORMAL}) {
        Ro3::VertexAccess* access = mesh.GetVertices()->GetVertexAccess(Ro3::VertexInterface::READ, usage, 0, false);
        if (access == nullptr)
            continue;
        for (int32_t v = 0; v < access->GetQuantity(); ++v)
            DigestFloats(digest, access->Get<float>(v), 3);
        mesh.GetVertices()->ReleaseVertexAccess(access);
    }
}

void PrintBones(const Scene& scene, int32_t frame)
{
    std::printf("frame %d:", frame);
    for (const Ro3::Bone* bone : scene.bones) {
        const Ro3::Vector3f& t = bone->GetWorld().GetTranslate();
        std::printf(" %s (%.6f, %.6f, %.6f)", bone->GetName().GetText(), static_cast<double>(t.x),
                    static_cast<double>(t.y), static_cast<double>(t.z));
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    int32_t frames = 120;
    const char* expectPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--expect") == 0 && i + 1 < argc) {
            expectPath = argv[++i];
        } else {
            std::fprintf(stderr, "usage: skeleton_demo [--frames N] [--expect <digest file>]\n");
            return 2;
        }
    }
    if (frames < 1)
        frames = 1;
    Ro3::RunPreMainInitializers();
    Ro3::NullRenderer renderer(nullptr, nullptr);
    Scene scene = BuildScene();
    scene.root->UpdateRS();
    Ro3::Ptr<Ro3::PerspectiveCamera> camera(new Ro3::PerspectiveCamera());
    camera->SetFrustumFov(50.0f, 4.0f / 3.0f, 1.0f, 100.0f);
    camera->SetLocation(Ro3::Vector3f(0.0f, 2.5f, 15.0f));
    Ro3::Digest digest(Ro3::Digest::Md5Steps());
    digest.Init();
    int32_t skinned = 0;
    auto* skinning = static_cast<Ro3::SkinningController*>(scene.mesh->GetController(0));
    for (int32_t frame = 0; frame < frames; ++frame) {
        // From all sway to all nod over the run.
        const float blend = frames > 1 ? static_cast<float>(frame) / static_cast<float>(frames - 1) : 1.0f;
        scene.mixer->SetAnimationWeight(0, 1.0f - blend);
        scene.mixer->SetAnimationWeight(1, blend);
        const double time = 1.0 + frame / 60.0;
        scene.root->UpdateGS(time);
        renderer.SetFrameTime(time, 1.0 / 60.0);
        renderer.BeginScene(camera);
        renderer.DrawScene(scene.root);
        renderer.EndScene();
        for (const Ro3::Bone* bone : scene.bones) {
            const Ro3::Vector3f& t = bone->GetWorld().GetTranslate();
            const float values[3] = {t.x, t.y, t.z};
            DigestFloats(digest, values, 3);
        }
        DigestVertices(digest, *scene.mesh);
        if (frame % 30 == 0 || frame == frames - 1)
            PrintBones(scene, frame);
    }
    skinned = skinning->GetSkinCount();
    uint8_t sum[16];
    digest.Final(sum);
    std::string text;
    for (uint8_t byte : sum) {
        char hex[3];
        std::snprintf(hex, sizeof(hex), "%02x", byte);
        text += hex;
    }
    std::printf("%d frames, mesh skinned %d times\n", frames, skinned);
    std::printf("digest %s\n", text.c_str());
    if (expectPath != nullptr) {
        const int checked = Ro3Demo::CheckExpectedDigest("skeleton_demo", expectPath, text);
        if (checked != 0)
            return checked;
    }
    // A mesh that was never skinned would make any digest meaningless.
    return skinned == frames ? 0 : 1;
}
