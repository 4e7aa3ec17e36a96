// The seeds of the animation fuzz target are files our own writer makes: a
// skeleton with its mixer, clips and a skinned mesh; switch and
// level-of-detail nodes of every kind with a camera; keyframe, copy, morph,
// flip-book and point controllers; an inverse-kinematics chain; and a track of a
// file older than 1.5. This test checks that the committed seeds are still
// what the writer makes, and rewrites them when RO3_WRITE_FUZZ_SEEDS is set.
#include "core/objects/Ptr.h"
#include "core/objects/Stream.h"
#include "scene/CameraProjections.h"
#include "scene/DlodNode.h"
#include "scene/MeshBuilder.h"
#include "scene/PolyBudgetNode.h"
#include "scene/SelectiveUpdateDlodNode.h"
#include "scene/SphereBV.h"
#include "scene/SwitchNode.h"
#include "scene/animation/AnimationTestSupport.h"
#include "scene/animation/CopyController.h"
#include "scene/animation/IKController.h"
#include "scene/animation/KeyframeController.h"
#include "scene/animation/LodController.h"
#include "scene/animation/MorphController.h"
#include "scene/animation/PointController.h"
#include "scene/animation/SkinningController.h"
#include "scene/animation/SkinningData.h"
#include "scene/animation/SkinningDlodNode.h"
#include "scene/animation/VertexAnimationController.h"
#include "scene/geometry/Polypoint.h"
#include "scene/geometry/TriMesh.h"
#include "support/ObjectFileBytes.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/SeedFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AnimationSeedCorpusTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Builds five small object files in memory and checks each one against its committed copy. Four
// builders assemble a scene graph and turn it into bytes with SaveOne, while the last writes its
// records by hand. Seeds pairs the bytes with file names, and the test passes each pair first to
// the loading check and then to the comparison or rewrite. Since the bytes are compared, changing
// a name, number or attach order in a builder can change the file it makes.
struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Copies the values into a new array and wraps it with their count. An empty list still allocates
// one element, so the array is never zero-sized, while the count handed over stays 0.
template <class T> Ptr<SharedArray<T>> Inside(const std::vector<T>& values)
{
    auto* data = new T[values.empty() ? 1 : values.size()];
    std::copy(values.begin(), values.end(), data);
    return Ptr<SharedArray<T>>(new SharedArray<T>(static_cast<int32_t>(values.size()), data, 0));
}

// Lays the vertices out in two columns, two per row, all with normals along z. Four vertices give
// (0,0), (1,0), (0,1), (1,1) and the triangles 0 1 2 and 1 2 3. In general there are two triangles
// fewer than vertices, and below three vertices there are none.
Ptr<TriMesh> Strip(const char* name, int32_t vertices)
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < vertices; ++i) {
        positions.emplace_back(static_cast<float>(i % 2), static_cast<float>(i / 2), 0.0f);
        normals.emplace_back(0.0f, 0.0f, 1.0f);
    }
    for (int32_t i = 0; i + 2 < vertices; ++i)
        indices.insert(indices.end(), {i, i + 1, i + 2});
    Ptr<TriMesh> mesh(new TriMesh(Inside(positions), Inside(indices), Inside(normals)));
    mesh->SetName(name);
    return mesh;
}

std::vector<uint8_t> SkeletonSeed()
{
    TestSkeleton skeleton = MakeSkeleton({"hip", "knee", "ankle"});
    const Quaternionf still(1, 0, 0, 0);
    // The knee turns 0.5 radians by the middle of the clip and is back at its first pose at 1.0,
    // so start and end agree. The ankle has a single key, and the hip has no track here, only in
    // the second clip.
    skeleton.mixer->AddAnimation(MakeClip("walk", 1.0,
                                          {{"knee", {{0.0, Vector3f(0, 1, 0), still}, {0.5, Vector3f(0, 1, 0), QuatAboutZ(0.5f)},
                                                     {1.0, Vector3f(0, 1, 0), still}}},
                                           {"ankle", {{0.0, Vector3f(0, 1, 0), still}}}}));
    skeleton.mixer->AddAnimation(MakeClip("stand", 0.5, {{"hip", {{0.0, Vector3f(0, 0, 0), QuatAboutZ(0.1f)}}}}));
    Ptr<Node> figure(new Node());
    figure->SetName("figure");
    figure->AttachChild(skeleton.Root());
    Ptr<TriMesh> leg = Strip("leg", 6);
    Ptr<SkinningData> data(new SkinningData());
    data->SetName("leg-skin");
    Matrix4f offset;
    offset.MakeIdentity();
    // Bones are added in chain order, so the indices used below are 0 for hip, 1 for knee and 2
    // for ankle.
    for (const Ptr<Bone>& bone : skeleton.bones)
        data->AddBone(bone, offset);
    data->SetVertexCount(6);
    for (int32_t v = 0; v < 6; ++v) {
        // Each row of two vertices leans on its own bone with 0.75 and on the next with 0.25, so
        // the weights of a vertex add up to 1. Vertex 2 gets knee and ankle; vertices 4 and 5 wrap
        // around from ankle to hip through the remainder.
        data->AddInfluence(v, v / 2, 0.75);
        data->AddInfluence(v, (v / 2 + 1) % 3, 0.25);
    }
    data->SetBoundBoneIndex(0);
    data->SetSkinBound(new SphereBV(Vector3f(0, 1, 0), 3.0f));
    auto* skinning = new SkinningController();
    skinning->SetSkinData(data);
    leg->AttachController(skinning);
    figure->AttachChild(leg);
    return SaveOne(figure);
}

Ptr<LMesh> Level(const char* name)
{
    MeshBuilder builder;
    Ptr<LMesh> box = builder.Box(1, 1, 1);
    box->SetName(name);
    return box;
}

// One camera, itself a child of the root, is shared by the three level-of-detail nodes as a link
// across the tree, so the file has to carry references as well as parent and child relations.
std::vector<uint8_t> LevelsSeed()
{
    Ptr<Node> root(new Node());
    root->SetName("levels");
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    camera->SetName("eye");
    camera->SetFrustumFov(60.0f, 1.0f, 0.5f, 500.0f);
    camera->SetLocation(Vector3f(0, 0, 30));
    root->AttachChild(camera);

    Ptr<PolyBudgetNode> budget(new PolyBudgetNode());
    budget->SetTriangleBudget(20);
    MeshBuilder builder;
    Ptr<DlodNode> plain(new DlodNode());
    plain->SetName("plain");
    Ptr<SelectiveUpdateDlodNode> selective(new SelectiveUpdateDlodNode());
    selective->SetName("selective");
    const int32_t triangles[] = {12, 6, 2};
    for (int32_t i = 0; i < 3; ++i) {
        plain->AttachChild(builder.CreateMesh(3, triangles[i]));
        // Each range begins where the one before ends: 0 to 20, 20 to 40, 40 to 60. The selective
        // node below gets the same ranges.
        plain->SetModelDistance(i, 20.0f * static_cast<float>(i), 20.0f * static_cast<float>(i + 1));
        selective->AttachChild(Level(("s" + std::to_string(i)).c_str()));
        selective->SetModelDistance(i, 20.0f * static_cast<float>(i), 20.0f * static_cast<float>(i + 1));
    }
    plain->SetLodCamera(camera);
    selective->SetLodCamera(camera);
    // Called once all three levels are attached.
    selective->InitModelBound();
    budget->AttachChild(plain);
    budget->AttachChild(selective);
    root->AttachChild(budget);

    Ptr<SkinningDlodNode> skinned(new SkinningDlodNode());
    skinned->SetName("skinned");
    skinned->AttachChild(Level("high"));
    skinned->AttachChild(Level("low"));
    TestSkeleton skeleton = MakeSkeleton({"pelvis"});
    // The skeleton is the third child, at index 2. Only the two meshes, at 0 and 1, get a distance
    // range.
    skinned->AttachChild(skeleton.Root());
    skinned->SetModelDistance(0, 0, 40);
    skinned->SetModelDistance(1, 40, 400);
    skinned->InitModelBound();
    skinned->SetLodCamera(camera);
    root->AttachChild(skinned);

    Ptr<SwitchNode> switcher(new SwitchNode(2, 1));
    switcher->SetName("switch");
    switcher->AttachChild(Level("a"));
    switcher->AttachChild(Level("b"));
    switcher->SetActiveChild(1);
    // Here the distances are set on a controller attached to a plain switch node, one range for
    // each of its two children.
    auto* lod = new LodController();
    lod->SetModelDistance(0, 0, 25);
    lod->SetModelDistance(1, 25, 1000);
    switcher->AttachController(lod);
    root->AttachChild(switcher);
    return SaveOne(root);
}

std::vector<uint8_t> ControllersSeed()
{
    Ptr<Node> root(new Node());
    root->SetName("controllers");
    Ptr<Node> moved(new Node());
    moved->SetName("moved");
    auto* keys = new KeyframeController();
    keys->SetMaxTime(2.0);
    keys->SetRepeatType(Controller::RT_WRAP);
    // One array of times serves both the translation and the rotation keys, so both need exactly
    // three keys. Scale has its own two times and two keys. Both lists end at the maximum time of
    // 2.
    Ptr<FloatArray> times = Inside<float>({0, 1, 2});
    keys->SetTranslationKeyTimes(times);
    keys->SetTranslationKeys(Inside<Vector3f>({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 0)}));
    keys->SetRotationKeyTimes(times);
    keys->SetRotationKeys(Inside<Quaternionf>({Quaternionf(1, 0, 0, 0), QuatAboutZ(1.0f), Quaternionf(1, 0, 0, 0)}));
    keys->SetScaleKeyTimes(Inside<float>({0, 2}));
    keys->SetScaleKeys(Inside<float>({1, 2}));
    moved->AttachController(keys);
    root->AttachChild(moved);

    Ptr<Node> follower(new Node());
    follower->SetName("follower");
    auto* copy = new CopyController();
    // The source is a sibling in the same tree, so the saved link points to an object that is in
    // the file.
    copy->SetSource(moved);
    follower->AttachController(copy);
    root->AttachChild(follower);

    Ptr<TriMesh> face = Strip("face", 4);
    auto* morph = new MorphController();
    morph->SetMaxTime(1.0);
    morph->SetVertexCount(4);
    // The first target repeats the four positions Strip gives the face. Both targets must hold as
    // many vectors as the vertex count set above.
    morph->AddTarget(Inside<Vector3f>({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)}));
    morph->AddTarget(Inside<Vector3f>({Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0)}));
    morph->SetKeyTimes(Inside<float>({0, 1}));
    // One call for each key time, each with a single weight although there are two targets: 0 at
    // time 0 and 1 at time 1.
    morph->AddKeyWeights(Inside<float>({0}));
    morph->AddKeyWeights(Inside<float>({1}));
    face->AttachController(morph);
    root->AttachChild(face);

    Ptr<TriMesh> book = Strip("book", 9);
    auto* flip = new VertexAnimationController();
    flip->SetFrameCount(2);
    flip->SetAnimationDuration(1.0f);
    book->AttachController(flip);
    // Comes after the frame count, the duration and the attachment, and before the index arrays of
    // the two frames are fetched.
    flip->Prepare();
    for (int32_t frame = 0; frame < 2; ++frame)
        flip->GetFrameIndices(frame)->SetExternal(0);
    root->AttachChild(book);

    Ptr<Polypoint> sparks(new Polypoint(Inside<Vector3f>({Vector3f(0, 0, 0), Vector3f(1, 0, 0)})));
    sparks->SetName("sparks");
    sparks->SetNormals(Inside<Vector3f>({Vector3f(0, 1, 0), Vector3f(0, 1, 0)}));
    auto* points = new PointController();
    points->SetMaxTime(5.0);
    sparks->AttachController(points);
    points->SetGroupLinearSpeed(0.5f);
    points->SetGroupAngularSpeed(0.25f);
    // The point indices must stay below 2, the number of positions given to the Polypoint.
    points->SetPointLinear(1, 2.0f, Vector3f(0, 1, 0));
    points->SetPointAngular(0, 1.0f, Vector3f(1, 0, 0));
    root->AttachChild(sparks);
    return SaveOne(root);
}

std::vector<uint8_t> ChainSeed()
{
    Ptr<Node> root(new Node());
    root->SetName("chain");
    Node* target = new Node();
    target->SetName("target");
    target->GetLocal().SetTranslate(Vector3f(1, 2, 0));
    root->AttachChild(target);
    auto* solver = new IKController();
    solver->SetIterationCount(4);
    // Moves down with each pass, so every link hangs from the one before. Links 1 and 2 are each
    // shifted by 1 along x, which puts the last at (2, 0, 0), while the target at (1, 2, 0) is
    // about 2.24 from the origin.
    Node* parent = root;
    std::vector<Node*> links;
    for (int32_t i = 0; i < 3; ++i) {
        Node* link = new Node();
        link->SetName(("link" + std::to_string(i)).c_str());
        link->GetLocal().SetTranslate(Vector3f(i == 0 ? 0.0f : 1.0f, 0, 0));
        parent->AttachChild(link);
        links.push_back(link);
        parent = link;
    }
    Ptr<IKGoal> goal(new IKGoal());
    goal->SetName("reach");
    goal->SetTarget(target);
    goal->SetEffector(links.back());
    for (size_t i = 0; i < links.size(); ++i) {
        IKJoint* joint = new IKJoint();
        joint->SetObject(links[i]);
        // Links 0 and 1 may turn about axis 2; the last link, which is the effector, may not, as 2
        // + 1 < 3 fails. Only the first link may also shift along axis 0. All three joints share
        // the one goal.
        joint->AllowRotation(2, i + 1 < links.size(), -1.5f, 1.5f);
        joint->AllowTranslation(0, i == 0, -0.5f, 0.5f);
        joint->AddGoal(goal);
        solver->AddJoint(joint);
    }
    solver->AddGoal(goal);
    root->AttachController(solver);
    return SaveOne(root);
}

// Written field by field because SaveOne would not produce the older layout. The order of the
// calls is the file format, so none can be moved, and each must keep its width.
std::vector<uint8_t> OldTrackSeed()
{
    ObjectFileBytes file;
    file.Header(1, 3);
    file.I32(0);
    file.Str("Top Level");
    file.Str("Ro3.AnimationTrack");
    file.U32(100);
    file.Str("knee");
    file.I32(0);
    file.I32(2);
    // These two ids must match those of the KeyFrame records written below, and their number the 2
    // just before.
    file.U32(201);
    file.U32(202);
    for (uint32_t id : {201u, 202u}) {
        file.Str("Ro3.KeyFrame");
        file.U32(id);
        file.Str("");
        file.I32(0);
        // The two records differ only in their id and this value.
        file.F64(id == 201u ? 0.0 : 0.5);
        for (float value : {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f})
            file.F32(value);
    }
    return file.data;
}

// The names are also the file names used for the comparison, so renaming an entry means renaming
// its committed file.
std::vector<Seed> Seeds()
{
    return {{"skeleton.wmof", SkeletonSeed()},
            {"levels.wmof", LevelsSeed()},
            {"controllers.wmof", ControllersSeed()},
            {"chain.wmof", ChainSeed()},
            {"old_track.wmof", OldTrackSeed()}};
}

} // namespace

TEST(AnimationSeedCorpus, SeedsAreWhatTheWriterMakesAndLoadBack)
{
    for (const Seed& seed : Seeds()) {
        // An empty seed ends the whole test here, before it can be compared or written out.
        ASSERT_FALSE(seed.bytes.empty()) << seed.name;
        ExpectSeedLoadsAndLinks(seed.name, seed.bytes);
        CompareOrRewriteSeed("animation_fuzz", seed.name, seed.bytes);
    }
}

} // namespace AnimationSeedCorpusTestLocal
