// The demo skier. Written here:
//   scene/skier/skier        one scene with the skeleton (root bone "bkn_c"),
//                            the male, female, ghost and shadow models, the
//                            shoes and sound nodes ("skier_both"), the race
//                            skis and poles ("skier_game"), the menu ski and
//                            pole ("skier_menu"), the menu cameras, the
//                            collision box and the modelling tool's cameras
//   scene/skier/ani/<name>   one pose or clip per animation (the 36
//                            turning, 9 jumping, 6 finishing and 3 starting
//                            ones, the menu, the missed-flag and look-back
//                            clips)
//   textures/skier/...       the dress, shirt, equipment, helmet and shoes
//                            styles, the face and "equipcolors.jpg"
//   textures/skidmarks.dds   the ski tracks' picture
//   sounds/skier/*.ogg       the samples of the skier's sound nodes (wind,
//                            three snow layers, landing, two collisions)
// Body parts are boxes skinned to the bones they follow (one bone each).
#include "content/generator/ContentMeshes.h"
#include "content/generator/ContentParts.h"
#include "content/generator/SkierAnimations.h"

#include "media/sound/SoundChannel.h"
#include "media/sound/SoundNode.h"
#include "media/sound/SoundSource.h"
#include "platform/audio/OggVorbis.h"
#include "scene/Node.h"
#include "scene/SphereBV.h"
#include "scene/animation/Animation.h"
#include "scene/animation/AnimationTrack.h"
#include "scene/animation/Bone.h"
#include "scene/animation/Mixer.h"
#include "scene/animation/MixerController.h"
#include "scene/animation/SkinningController.h"
#include "scene/animation/SkinningData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace ContentGenerator {

namespace {

using Ro3::Ptr;
using Ro3::Quaternionf;
using Ro3::Vector3f;

// The style counts of the demo edition's avatar (AppConfig.xml).
constexpr int32_t kDressStyles = 4;
constexpr int32_t kSkiDesigns = 3;
constexpr int32_t kHelmetDesigns = 2;
// The race's push-off plays the third start clip from 8 s on for 3.2 s: the
// start clips run a little past that.
constexpr double kStartClipSeconds = 12.0;

struct BoneLayout {
    const char* name;
    int32_t parent; // index in kBones, -1 for the root
    Vector3f translation;
};

// The skeleton in its bind pose: a skier standing upright, facing -z, the
// root bone at the hips. Every bone is upright in the bind pose, so a bone's
// world position is the sum of the translations down to it.
const BoneLayout kBones[] = {
    {"bkn_c", -1, Vector3f(0.0f, 0.95f, 0.0f)},     // 0 pelvis
    {"hft_r", 0, Vector3f(-0.1f, -0.05f, 0.0f)},   // 1 right hip
    {"kni_r", 1, Vector3f(0.0f, -0.42f, -0.03f)},  // 2 right knee
    {"frs_r", 2, Vector3f(0.0f, -0.42f, 0.03f)},   // 3 right foot
    {"hft_l", 0, Vector3f(0.1f, -0.05f, 0.0f)},    // 4 left hip
    {"kni_l", 4, Vector3f(0.0f, -0.42f, -0.03f)},  // 5 left knee
    {"frs_l", 5, Vector3f(0.0f, -0.42f, 0.03f)},   // 6 left foot
    {"rkn_c", 0, Vector3f(0.0f, 0.12f, 0.0f)},     // 7 lower back
    {"brs_c", 7, Vector3f(0.0f, 0.2f, 0.0f)},      // 8 chest
    {"slt_c", 8, Vector3f(0.0f, 0.18f, 0.0f)},     // 9 shoulder centre
    {"hls_1_c", 9, Vector3f(0.0f, 0.08f, 0.0f)},   // 10 neck (the helmet's bone)
    {"kfr_c", 10, Vector3f(0.0f, 0.14f, 0.0f)},    // 11 head
    {"slt_2_r", 9, Vector3f(-0.19f, 0.0f, 0.0f)},  // 12 right shoulder
    {"elb_2_r", 12, Vector3f(0.0f, -0.28f, 0.0f)}, // 13 right elbow
    {"hnd_r", 13, Vector3f(0.0f, -0.26f, -0.05f)}, // 14 right hand
    {"ctrl_stk_r", 14, Vector3f(0.0f, -0.05f, 0.0f)},
    {"slt_2_l", 9, Vector3f(0.19f, 0.0f, 0.0f)},   // 16 left shoulder
    {"elb_2_l", 16, Vector3f(0.0f, -0.28f, 0.0f)}, // 17 left elbow
    {"hnd_l", 17, Vector3f(0.0f, -0.26f, -0.05f)}, // 18 left hand
    {"ctrl_stk_l", 18, Vector3f(0.0f, -0.05f, 0.0f)},
};
constexpr int32_t kBoneCount = static_cast<int32_t>(sizeof(kBones) / sizeof(kBones[0]));

Vector3f BindPosition(int32_t bone)
{
    Vector3f position(0, 0, 0);
    for (int32_t at = bone; at >= 0; at = kBones[at].parent)
        position += kBones[at].translation;
    return position;
}

int32_t BoneIndex(const std::string& name)
{
    for (int32_t i = 0; i < kBoneCount; ++i)
        if (name == kBones[i].name)
            return i;
    return 0;
}

struct Skeleton {
    Ptr<Ro3::Bone> root;
    std::vector<Ro3::Bone*> bones;
};

// The bones with a mixer controller each (named like the bone), registered
// in one mixer on the root bone.
Skeleton BuildSkeleton()
{
    Skeleton skeleton;
    Ptr<Ro3::Mixer> mixer(new Ro3::Mixer());
    for (int32_t i = 0; i < kBoneCount; ++i) {
        Ptr<Ro3::Bone> bone(new Ro3::Bone());
        bone->SetName(kBones[i].name);
        bone->SetBoneIndex(i);
        bone->GetLocal().SetTranslate(kBones[i].translation);
        auto* controller = new Ro3::MixerController();
        controller->SetName(kBones[i].name);
        controller->SetTranslation(kBones[i].translation);
        bone->AttachController(controller);
        mixer->AddBoneController(controller);
        if (kBones[i].parent >= 0)
            skeleton.bones[static_cast<size_t>(kBones[i].parent)]->AttachChild(bone.Get());
        else
            skeleton.root = bone;
        skeleton.bones.push_back(bone.Get());
    }
    skeleton.root->SetMixer(mixer.Get());
    skeleton.root->UpdateGS(0.0, true);
    return skeleton;
}

// A box of a body part: the bone it follows, its centre in the bind pose
// and its half-extents.
struct Part {
    const char* bone;
    Vector3f centre;
    Vector3f half;
};

// A mesh of boxes, each vertex skinned to its box's bone with weight 1.
Ptr<Ro3::LMesh> SkinnedMesh(const std::vector<Part>& parts, const Skeleton& skeleton, const std::string& name,
                            float scale)
{
    MeshData data;
    std::vector<int32_t> vertexBones;
    for (const Part& part : parts) {
        const size_t before = data.positions.size();
        data.AddBox(part.centre * scale, part.half * scale);
        vertexBones.insert(vertexBones.end(), data.positions.size() - before, BoneIndex(part.bone));
    }
    Ptr<Ro3::LMesh> mesh = BuildMesh(data, name);
    Ptr<Ro3::SkinningData> skin(new Ro3::SkinningData());
    skin->SetName((name + "_skin").c_str());
    std::map<int32_t, int32_t> used; // skeleton bone -> skin bone
    for (int32_t bone : vertexBones) {
        if (used.count(bone) != 0)
            continue;
        // The offset takes a bind-pose position into the bone's frame.
        Ro3::Matrix4f offset;
        offset.MakeIdentity();
        const Vector3f at = BindPosition(bone);
        offset(0, 3) = -at.x;
        offset(1, 3) = -at.y;
        offset(2, 3) = -at.z;
        used[bone] = skin->GetBoneCount();
        skin->AddBone(skeleton.bones[static_cast<size_t>(bone)], offset);
    }
    skin->SetVertexCount(static_cast<int32_t>(vertexBones.size()));
    for (size_t v = 0; v < vertexBones.size(); ++v)
        skin->AddInfluence(static_cast<int32_t>(v), used[vertexBones[v]], 1.0);
    skin->SetBoundBoneIndex(used.begin()->second);
    skin->SetSkinBound(new Ro3::SphereBV(Vector3f(0.0f, 0.0f, 0.0f), 2.0f));
    auto* skinning = new Ro3::SkinningController();
    skinning->SetSkinData(skin.Get());
    mesh->AttachController(skinning);
    return mesh;
}

const std::vector<Part>& DressParts()
{
    static const std::vector<Part> parts = {
        {"bkn_c", Vector3f(0.0f, 0.95f, 0.0f), Vector3f(0.17f, 0.1f, 0.11f)},
        {"hft_r", Vector3f(-0.1f, 0.68f, -0.015f), Vector3f(0.075f, 0.2f, 0.075f)},
        {"kni_r", Vector3f(-0.1f, 0.27f, 0.0f), Vector3f(0.06f, 0.2f, 0.06f)},
        {"hft_l", Vector3f(0.1f, 0.68f, -0.015f), Vector3f(0.075f, 0.2f, 0.075f)},
        {"kni_l", Vector3f(0.1f, 0.27f, 0.0f), Vector3f(0.06f, 0.2f, 0.06f)},
        {"rkn_c", Vector3f(0.0f, 1.17f, 0.0f), Vector3f(0.16f, 0.1f, 0.1f)},
        {"brs_c", Vector3f(0.0f, 1.35f, 0.0f), Vector3f(0.18f, 0.1f, 0.11f)},
        {"slt_2_r", Vector3f(-0.19f, 1.31f, 0.0f), Vector3f(0.05f, 0.14f, 0.05f)},
        {"elb_2_r", Vector3f(-0.19f, 1.04f, -0.025f), Vector3f(0.045f, 0.13f, 0.045f)},
        {"slt_2_l", Vector3f(0.19f, 1.31f, 0.0f), Vector3f(0.05f, 0.14f, 0.05f)},
        {"elb_2_l", Vector3f(0.19f, 1.04f, -0.025f), Vector3f(0.045f, 0.13f, 0.045f)},
    };
    return parts;
}

const std::vector<Part> kGloves = {{"hnd_r", Vector3f(-0.19f, 0.87f, -0.05f), Vector3f(0.04f, 0.05f, 0.04f)},
                                   {"hnd_l", Vector3f(0.19f, 0.87f, -0.05f), Vector3f(0.04f, 0.05f, 0.04f)}};
const std::vector<Part> kFace = {{"kfr_c", Vector3f(0.0f, 1.6f, 0.0f), Vector3f(0.08f, 0.1f, 0.09f)}};
const std::vector<Part> kHelmet = {{"kfr_c", Vector3f(0.0f, 1.66f, 0.01f), Vector3f(0.1f, 0.07f, 0.11f)}};
const std::vector<Part> kGlass = {{"kfr_c", Vector3f(0.0f, 1.62f, -0.095f), Vector3f(0.07f, 0.025f, 0.01f)}};
const std::vector<Part> kGlassFrame = {{"kfr_c", Vector3f(0.0f, 1.62f, -0.085f), Vector3f(0.085f, 0.035f, 0.01f)}};
const std::vector<Part> kShoes = {{"frs_r", Vector3f(-0.1f, 0.06f, -0.03f), Vector3f(0.06f, 0.07f, 0.14f)},
                                  {"frs_l", Vector3f(0.1f, 0.06f, -0.03f), Vector3f(0.06f, 0.07f, 0.14f)}};

std::string SkierTexture(const std::string& file) { return "textures/skier/" + file; }

// A ski (along z, under the foot) or a pole (down and back from the hand),
// a plain mesh textured with the equipment picture.
Ptr<Ro3::LMesh> EquipmentShape(const std::string& shapeName, bool ski)
{
    MeshData data;
    if (ski)
        data.AddBox(Vector3f(0, -0.03f, -0.1f), Vector3f(0.045f, 0.012f, 0.85f));
    else
        data.AddBox(Vector3f(0, -0.5f, 0.05f), Vector3f(0.01f, 0.55f, 0.01f));
    return BuildMesh(data, shapeName, SkierTexture("equip0_color.jpg"), "equipTex");
}

// The equipment shape in a node of its own.
Ptr<Ro3::Node> Equipment(const std::string& nodeName, const std::string& shapeName, bool ski)
{
    Ptr<Ro3::Node> node(new Ro3::Node());
    node->SetName(nodeName.c_str());
    node->AttachChild(EquipmentShape(shapeName, ski).Get());
    return node;
}

// One gender's model: the named body meshes, the helmet node, and the game
// ski and pole shapes that the avatar builder moves onto the bones.
Ptr<Ro3::Node> Model(const std::string& gender, const Skeleton& skeleton, float scale)
{
    Ptr<Ro3::Node> model(new Ro3::Node());
    model->SetName(("skier_" + gender).c_str());
    Ptr<Ro3::LMesh> dress = SkinnedMesh(DressParts(), skeleton, gender + "_dressShape", scale);
    AddTexture(dress.Get(), SkierTexture("dress_colorblend0.jpg"), "skierTmpColorTex");
    AddTexture(dress.Get(), SkierTexture("dress_detail0_color.jpg"), "dressDetailTex",
               SkierTexture("dress_detail0_alpha.png"));
    AddTexture(dress.Get(), SkierTexture("shirt_color.jpg"), "shirtTex", SkierTexture("shirt_alpha.png"));
    model->AttachChild(dress.Get());
    Ptr<Ro3::LMesh> gloves = SkinnedMesh(kGloves, skeleton, gender + "_glovesShape", scale);
    AddTexture(gloves.Get(), SkierTexture("shoes_color.jpg"), "glovesTex", SkierTexture("shoes_alpha.png"));
    model->AttachChild(gloves.Get());
    Ptr<Ro3::LMesh> face = SkinnedMesh(kFace, skeleton, gender + "_faceShape", scale);
    AddTexture(face.Get(), SkierTexture("face.jpg"), "faceTex");
    model->AttachChild(face.Get());
    model->AttachChild(SkinnedMesh(kGlass, skeleton, gender + "_glassShape", scale).Get());
    model->AttachChild(SkinnedMesh(kGlassFrame, skeleton, gender + "_glassframeShape", scale).Get());
    Ptr<Ro3::Node> helmet(new Ro3::Node());
    helmet->SetName((gender + "_helmet").c_str());
    Ptr<Ro3::LMesh> helmetShape = SkinnedMesh(kHelmet, skeleton, gender + "_helmetShape", scale);
    AddTexture(helmetShape.Get(), SkierTexture("helmet0.dds"), "helmetTex");
    helmet->AttachChild(helmetShape.Get());
    model->AttachChild(helmet.Get());
    model->AttachChild(EquipmentShape(gender + "_skiShape", true).Get());
    model->AttachChild(EquipmentShape(gender + "_poleShape", false).Get());
    return model;
}

// The ghost: one low mesh per part, named as the model's with "_ghost".
Ptr<Ro3::Node> Ghost(const Skeleton& skeleton)
{
    Ptr<Ro3::Node> ghost(new Ro3::Node());
    ghost->SetName("skier_ghost");
    const std::pair<const char*, const std::vector<Part>*> parts[] = {
        {"male_ghost_dressShape", &DressParts()}, {"male_ghost_faceShape", &kFace},
        {"male_ghost_glassShape", &kGlass},       {"male_ghost_glassframeShape", &kGlassFrame},
        {"male_ghost_glovesShape", &kGloves},     {"male_ghost_helmetShape", &kHelmet},
        {"shoes_ghostShape", &kShoes}};
    for (const auto& [name, list] : parts)
        ghost->AttachChild(SkinnedMesh(*list, skeleton, name, 1.0f).Get());
    return ghost;
}

// The shadow caster: one mesh per body part, named as the shadow looks the
// parts up once "_shadow" and "male_" are taken out of the names.
Ptr<Ro3::Node> Shadow(const Skeleton& skeleton)
{
    Ptr<Ro3::Node> shadow(new Ro3::Node());
    shadow->SetName("skier_shadow");
    const std::pair<const char*, const std::vector<Part>*> parts[] = {
        {"male_dress_shadowShape", &DressParts()}, {"male_face_shadowShape", &kFace},
        {"male_gloves_shadowShape", &kGloves},     {"male_helmet_shadowShape", &kHelmet},
        {"male_shoes_shadowShape", &kShoes}};
    for (const auto& [name, list] : parts)
        shadow->AttachChild(SkinnedMesh(*list, skeleton, name, 1.0f).Get());
    return shadow;
}

Ptr<Ro3::Node> NamedNode(const char* name)
{
    Ptr<Ro3::Node> node(new Ro3::Node());
    node->SetName(name);
    return node;
}

// The skier's sounds: a looping wind, three looping layers of snow under the
// skis (gliding, scraping, carving), the landing thump and two knocks for
// collisions. Each sound node carries a 3D channel of its own sample.
struct SkierSoundFile {
    const char* node;
    const char* file;
    bool loop;
};
const SkierSoundFile kSkierSounds[] = {{"windNode", "wind", true},
                                       {"ground0Node", "ground0", true},
                                       {"ground1Node", "ground1", true},
                                       {"ground2Node", "ground2", true},
                                       {"jumpNode", "jump", false},
                                       {"collision0Node", "collision0", false},
                                       {"collision1Node", "collision1", false}};

std::string SkierSoundPath(const char* file) { return std::string("sounds/skier/") + file + ".ogg"; }

Ptr<Ro3::Node> SkierSoundNodes()
{
    Ptr<Ro3::Node> sounds = NamedNode("sounds");
    for (const SkierSoundFile& entry : kSkierSounds) {
        Ptr<Ro3::Sound::Sample> sample(new Ro3::Sound::Sample());
        sample->fileName = SkierSoundPath(entry.file).c_str();
        sample->minDistance = 10.0f;
        Ptr<Ro3::Sound::Channel3d> channel(new Ro3::Sound::Channel3d());
        channel->source = sample.Get();
        channel->loop = entry.loop;
        Ptr<Ro3::Sound::SoundNode> node(new Ro3::Sound::SoundNode());
        node->SetName(entry.node);
        node->channel = channel.Get();
        sounds->AttachChild(node.Get());
    }
    return sounds;
}

// The samples: shaped noise from a fixed seed, so every generation writes
// the same bytes. Mono, 22050 Hz.
Ro3::PcmSound SkierSoundSamples(const char* file)
{
    const int32_t rate = 22050;
    const std::string name(file);
    const bool knock = name == "jump" || name.rfind("collision", 0) == 0;
    const double seconds = knock ? 0.4 : 2.0;
    const int32_t frames = static_cast<int32_t>(seconds * rate);
    Ro3::PcmSound sound;
    sound.channels = 1;
    sound.rate = rate;
    sound.samples.resize(static_cast<size_t>(frames));
    uint32_t seed = 0x2545F491u + static_cast<uint32_t>(name.size()) * 7919u + static_cast<uint32_t>(name.back());
    // How much of the last value each new one keeps: more is darker noise.
    const double keep = name == "wind" ? 0.985 : name == "ground0" ? 0.8 : name == "ground1" ? 0.55 : 0.3;
    double smooth = 0.0;
    for (int32_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double white = static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
        smooth = smooth * keep + white * (1.0 - keep);
        const double t = static_cast<double>(i) / rate;
        double value = smooth / std::sqrt(1.0 - keep) * 0.6;
        if (name == "ground1")
            value *= 0.6 + 0.4 * std::sin(2.0 * 3.14159265358979 * 7.0 * t);
        if (knock) {
            const double pitch = name == "jump" ? 70.0 : name == "collision0" ? 110.0 : 160.0;
            value = (0.8 * std::sin(2.0 * 3.14159265358979 * pitch * t) + 0.3 * white) * std::exp(-t * 12.0);
        }
        value = std::max(-1.0, std::min(1.0, value));
        sound.samples[static_cast<size_t>(i)] = static_cast<int16_t>(value * 30000.0);
    }
    return sound;
}

bool WriteSkierSounds(const Context& context)
{
    for (const SkierSoundFile& entry : kSkierSounds) {
        const std::vector<uint8_t> bytes = Ro3::EncodeOggVorbis(SkierSoundSamples(entry.file));
        if (bytes.empty() || !SaveBytes(context, SkierSoundPath(entry.file), bytes.data(), bytes.size()))
            return false;
    }
    return true;
}

Ptr<Ro3::Node> SkierScene()
{
    const Skeleton skeleton = BuildSkeleton();
    Ptr<Ro3::Node> root = NamedNode("skier");
    root->AttachChild(skeleton.root.Get());
    root->AttachChild(Model("male", skeleton, 1.0f).Get());
    root->AttachChild(Model("female", skeleton, 0.95f).Get());
    root->AttachChild(Ghost(skeleton).Get());
    root->AttachChild(Shadow(skeleton).Get());

    Ptr<Ro3::Node> both = NamedNode("skier_both");
    Ptr<Ro3::Node> shoes = NamedNode("shoes");
    Ptr<Ro3::LMesh> shoesShape = SkinnedMesh(kShoes, skeleton, "shoesShape", 1.0f);
    AddTexture(shoesShape.Get(), SkierTexture("shoes_color.jpg"), "shoesTex", SkierTexture("shoes_alpha.png"));
    shoes->AttachChild(shoesShape.Get());
    both->AttachChild(shoes.Get());
    both->AttachChild(SkierSoundNodes().Get());
    both->AttachChild(NamedNode("sounds_ski").Get());
    root->AttachChild(both.Get());

    Ptr<Ro3::Node> game = NamedNode("skier_game");
    game->AttachChild(Equipment("game_ski", "game_skiShape", true).Get());
    game->AttachChild(Equipment("game_pole", "game_poleShape", false).Get());
    root->AttachChild(game.Get());

    Ptr<Ro3::Node> menu = NamedNode("skier_menu");
    menu->AttachChild(Equipment("menu_ski", "menu_skiShape", true).Get());
    menu->AttachChild(Equipment("menu_pole", "menu_poleShape", false).Get());
    root->AttachChild(menu.Get());

    // Where the menu looks at the skier and at the ski.
    Ptr<Ro3::Node> cameras = NamedNode("cameras");
    for (const char* name : {"cam_skier", "cam_ski"}) {
        Ptr<Ro3::Node> camera = NamedNode(name);
        camera->GetLocal().SetTranslate(Vector3f(0.0f, 1.2f, -3.0f));
        cameras->AttachChild(camera.Get());
    }
    root->AttachChild(cameras.Get());

    MeshData box;
    box.AddBox(Vector3f(0, 0.9f, 0), Vector3f(0.3f, 0.9f, 0.9f));
    root->AttachChild(BuildMesh(box, "skier_collisionbox_mesh").Get());
    for (const char* name : {"persp", "top", "front", "side"})
        root->AttachChild(NamedNode(name).Get());
    root->UpdateGS(0.0, true);
    return root;
}

// A pose of the skier: knees bent by crouch (radians), the body leaning
// sideways by lean and forward by tuck, the arms forward by reach.
struct Pose {
    float crouch;
    float lean;
    float tuck;
    float reach;
};

Quaternionf About(const Vector3f& axis, float angle)
{
    const float half = 0.5f * angle;
    const float sine = std::sin(half);
    return Quaternionf(std::cos(half), axis.x * sine, axis.y * sine, axis.z * sine);
}

// The rotation of a bone in a pose; bones the pose does not move keep none.
Quaternionf PoseRotation(int32_t bone, const Pose& pose)
{
    const Vector3f side(1, 0, 0);
    const std::string name = kBones[bone].name;
    if (name == "bkn_c")
        return About(Vector3f(0, 0, 1), pose.lean);
    if (name == "hft_r" || name == "hft_l")
        return About(side, -pose.crouch);
    if (name == "kni_r" || name == "kni_l")
        return About(side, 2.0f * pose.crouch);
    if (name == "frs_r" || name == "frs_l")
        return About(side, -pose.crouch);
    if (name == "rkn_c")
        return About(side, -pose.tuck);
    if (name == "slt_2_r" || name == "slt_2_l")
        return About(side, -pose.reach);
    return Quaternionf(1, 0, 0, 0);
}

// A clip from one pose to another over the duration (a held pose when both
// are the same), with a track for every bone.
Ptr<Ro3::Animation> Clip(const std::string& name, double duration, const Pose& from, const Pose& to)
{
    Ptr<Ro3::Animation> clip(new Ro3::Animation());
    clip->SetName(name.c_str());
    clip->SetDuration(duration);
    for (int32_t bone = 0; bone < kBoneCount; ++bone) {
        Ptr<Ro3::AnimationTrack> track(new Ro3::AnimationTrack());
        track->AppendKey(0.0, PoseRotation(bone, from), kBones[bone].translation);
        track->AppendKey(duration, PoseRotation(bone, to), kBones[bone].translation);
        clip->AddTrack(kBones[bone].name, track.Get());
    }
    return clip;
}

// A clip through several poses, each held at its time; the clip ends at the
// last one.
Ptr<Ro3::Animation> KeyedClip(const std::string& name, const std::vector<std::pair<double, Pose>>& keys)
{
    Ptr<Ro3::Animation> clip(new Ro3::Animation());
    clip->SetName(name.c_str());
    clip->SetDuration(keys.back().first);
    for (int32_t bone = 0; bone < kBoneCount; ++bone) {
        Ptr<Ro3::AnimationTrack> track(new Ro3::AnimationTrack());
        for (const auto& key : keys)
            track->AppendKey(key.first, PoseRotation(bone, key.second), kBones[bone].translation);
        clip->AddTrack(kBones[bone].name, track.Get());
    }
    return clip;
}

// A start clip: the skier waits in the start house, leans on its poles
// while the start sequence runs, and from 8 s (where the race's push-off
// starts playing it) pushes off with both poles, glides into its tuck and
// ends, 3.2 s later, in the pose the turning clips take over from.
Ptr<Ro3::Animation> StartClip(const std::string& name, const Pose& stand, float variant)
{
    const Pose ready{0.3f, 0.0f, 0.2f, 1.0f + 0.2f * variant};
    const Pose push{0.45f, 0.0f, 0.35f, 1.5f + 0.2f * variant};
    const Pose glide{0.35f, 0.0f, 0.5f, 0.6f};
    const Pose racing{0.15f, 0.0f, 0.2f, 0.3f};
    return KeyedClip(name, {{0.0, stand},
                            {3.0, stand},
                            {6.0, ready},
                            {8.0, ready},
                            {9.0, push},
                            {10.0, glide},
                            {11.2, racing},
                            {kStartClipSeconds, racing}});
}

struct NamedClip {
    std::string name;
    Ptr<Ro3::Animation> clip;
};

// Every animation the skier resource loads, in its loading order: the
// turning clips hold a pose of lean l, crouch h, tuck s and reach k, the
// jumping ones a pose of their phase j and lean l, the others move from one
// pose to another.
std::vector<NamedClip> Animations()
{
    std::vector<NamedClip> clips;
    const Pose stand{0.05f, 0.0f, 0.0f, 0.1f};
    for (const SkierAnimation& animation : SkierAnimations()) {
        const auto i = [&](int32_t at) { return static_cast<float>(animation.index[at]); };
        switch (animation.group) {
        case SkierAnimation::TURN: {
            const Pose pose{0.15f * i(0), 0.25f * (i(1) - 2.0f), 0.2f * i(2), 0.3f * i(3)};
            clips.push_back({animation.name, Clip(animation.name, 1.0, pose, pose)});
            break;
        }
        case SkierAnimation::JUMP: {
            const bool flight = animation.index[0] == 2;
            const Pose pose{flight ? 0.1f : 0.5f, 0.2f * (i(1) - 2.0f), 0.3f, flight ? 0.8f : 0.4f};
            clips.push_back({animation.name, Clip(animation.name, 0.5, pose, pose)});
            break;
        }
        case SkierAnimation::FINISH: {
            const Pose done{0.3f, 0.1f * static_cast<float>(animation.index[0] % 3 - 1), 0.1f, 0.2f * i(0)};
            clips.push_back({animation.name, Clip(animation.name, 2.0, done, stand)});
            break;
        }
        case SkierAnimation::START:
            clips.push_back({animation.name, StartClip(animation.name, stand, i(0))});
            break;
        case SkierAnimation::MENU:
            clips.push_back({animation.name, Clip(animation.name, 4.0, stand, Pose{0.1f, 0.05f, 0.05f, 0.2f})});
            break;
        case SkierAnimation::MISS_FLAG:
            clips.push_back({animation.name, Clip(animation.name, 0.6, stand, Pose{0.2f, 0.0f, 0.0f, 1.2f})});
            break;
        case SkierAnimation::LOOK_BACK:
            clips.push_back({animation.name, Clip(animation.name, 1.0, stand, Pose{0.1f, 0.3f, -0.1f, 0.2f})});
            break;
        }
    }
    return clips;
}

bool WriteSkierScene(const Context& context)
{
    Ptr<Ro3::Node> scene = SkierScene();
    if (!SaveObjects(context, "scene/skier/skier.wmof", {scene.Get()}))
        return false;
    for (const NamedClip& clip : Animations())
        if (!SaveObjects(context, "scene/skier/ani/" + clip.name + ".wmof", {clip.clip.Get()}))
            return false;
    return true;
}

// A colour picture of a style: a base colour with a stripe pattern.
bool StylePicture(const Context& context, const std::string& file, int32_t style, int32_t channels)
{
    const uint8_t bases[4][3] = {{200, 40, 40}, {40, 90, 200}, {40, 160, 60}, {230, 190, 40}};
    const uint8_t* base = bases[style % 4];
    return SavePicture(context, SkierTexture(file), 64, 64, channels,
                       Paint(64, 64, channels, [&](int32_t x, int32_t y, uint8_t* p) {
                           const bool stripe = ((x + y + 8 * style) / 8) % 3 == 0;
                           for (int32_t c = 0; c < 3; ++c)
                               p[c] = stripe ? static_cast<uint8_t>(255 - base[c] / 2) : base[c];
                           if (channels == 4)
                               p[3] = 255;
                       }));
}

// A colour-blend mask: its first byte is how far the suit's dress colour
// turns to the second colour, here in a diagonal stripe per style.
bool MaskPicture(const Context& context, const std::string& file, int32_t style)
{
    return SavePicture(context, SkierTexture(file), 64, 64, 3, Paint(64, 64, 3, [style](int32_t x, int32_t y, uint8_t* p) {
                           p[0] = p[1] = p[2] = ((x + y + 8 * style) / 8) % 4 == 0 ? 255 : 0;
                       }));
}

// An alpha picture: opaque, with a clear band where the detail lets the
// colour blend through.
bool AlphaPicture(const Context& context, const std::string& file)
{
    return SavePicture(context, SkierTexture(file), 64, 64, 3, Paint(64, 64, 3, [](int32_t, int32_t y, uint8_t* p) {
                           p[0] = p[1] = p[2] = (y / 16) % 2 == 0 ? 255 : 0;
                       }));
}

bool WriteSkierPictures(const Context& context)
{
    bool written = true;
    for (int32_t i = 0; i < kDressStyles; ++i) {
        const std::string n = std::to_string(i);
        written &= MaskPicture(context, "dress_colorblend" + n + ".jpg", i);
        written &= StylePicture(context, "dress_detail" + n + "_color.jpg", i + 1, 3);
        written &= AlphaPicture(context, "dress_detail" + n + "_alpha.png");
    }
    written &= StylePicture(context, "shirt_color.jpg", 3, 3);
    written &= AlphaPicture(context, "shirt_alpha.png");
    for (int32_t i = 0; i < kSkiDesigns; ++i) {
        const std::string n = std::to_string(i);
        written &= StylePicture(context, "equip" + n + "_color.jpg", i, 3);
        written &= AlphaPicture(context, "equip" + n + "_alpha.png");
    }
    for (int32_t i = 0; i < kHelmetDesigns; ++i)
        written &= SaveDds(context, SkierTexture("helmet" + std::to_string(i) + ".dds"), 64, 64,
                           Paint(64, 64, 4, [i](int32_t x, int32_t, uint8_t* p) {
                               const bool band = (x / 8) % 2 == i;
                               p[0] = band ? 240 : 30;
                               p[1] = band ? 240 : 30;
                               p[2] = band ? 240 : static_cast<uint8_t>(80 + 100 * i);
                               p[3] = 255;
                           }));
    written &= StylePicture(context, "shoes_color.jpg", 2, 3);
    written &= AlphaPicture(context, "shoes_alpha.png");
    written &= SavePicture(context, SkierTexture("face.jpg"), 32, 32, 3, Paint(32, 32, 3, [](int32_t, int32_t, uint8_t* p) {
                               p[0] = 230;
                               p[1] = 190;
                               p[2] = 160;
                           }));
    // The equipment colour of the ski settings: x runs with carve - speed
    // (left: all speed, right: all carve), y with grip (top: full grip).
    written &= SavePicture(context, SkierTexture("equipcolors.jpg"), 64, 64, 3,
                           Paint(64, 64, 3, [](int32_t x, int32_t y, uint8_t* p) {
                               p[0] = static_cast<uint8_t>(x * 4);
                               p[1] = static_cast<uint8_t>(255 - y * 4);
                               p[2] = static_cast<uint8_t>(255 - x * 2);
                           }));
    // The ski tracks: a track strip lays one third of the width (U 0 to
    // 0.333) across a ski's track, so each third holds one groove that is
    // clear at both its sides: the track melts into the snow instead of
    // ending in a hard edge. Along V the strip starts in 0 to 0.125 and ends
    // in 0.875 to 1, where the groove fades in and out.
    written &= SaveDds(context, "textures/skidmarks.dds", 64, 64, Paint(64, 64, 4, [](int32_t x, int32_t y, uint8_t* p) {
                           const double across = std::fmod((x + 0.5) * 3.0 / 64.0, 1.0);
                           const double v = (y + 0.5) / 64.0;
                           const double groove = std::pow(std::sin(std::numbers::pi * across), 4.0);
                           const double along = std::clamp(std::min(v, 1.0 - v) / 0.125, 0.0, 1.0);
                           p[0] = 160;
                           p[1] = 170;
                           p[2] = 200;
                           p[3] = static_cast<uint8_t>(std::lround(130.0 * groove * along));
                       }));
    return written;
}

bool WriteSkier(const Context& context)
{
    return WriteSkierScene(context) && WriteSkierPictures(context) && WriteSkierSounds(context);
}

[[maybe_unused]] const bool gSkier = RegisterPart("scene/skier", 50, &WriteSkier);

} // namespace

} // namespace ContentGenerator
