// Procedural trees: heights, whorls, empty entries, refused parts, branch
// models of differing sizes, copied texture coordinates and shading.
#include "effects/eco/EcoCompounds.h"

#include "core/math/MwcRandom.h"
#include "effects/eco/EcoModelScenes.h"
#include "effects/eco/EcoTypeFactory.h"
#include "render/Renderer.h"
#include "render/textures/LTexture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>
#include <memory>
#include <string>

namespace EcoCompoundsTestLocal {

using namespace Ro3;
using namespace EcoModelScenes;

// Trunk 3 vertices up to y = 2; top 3 vertices, z up to 0.5; branch k has
// 3 × k vertices reaching z = 1; the sick branch 3 vertices.
Ptr<Node> TreeScene(int32_t branchModels, int32_t sizeScale = 1)
{
    // The children's order and the part names are relied on elsewhere: trunk has to be the first
    // child, and branch models are numbered from 1 behind the common prefix "branch".
    Ptr<Node> scene(new Node());
    Ptr<LMesh> trunk = Part({Vector3f(0, 0, 0), Vector3f(0.1f, 0, 0), Vector3f(0, 2, 0)}, 3);
    // Gives the trunk a texture of its own, so that a test can check that the finished tree uses
    // this very object.
    trunk->GetEffects()[0]->AppendTexture(new LTexture());
    Hold(*scene, "trunk", trunk.Get());
    Hold(*scene, "top", Part({Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 0.5f)}, 3).Get());
    for (int32_t k = 1; k <= branchModels; ++k) {
        std::vector<Vector3f> points;
        // z runs through 0, 0.5 and 1, so each branch measures 1 in length whatever its vertex
        // count. sizeScale multiplies the vertices but not the indices, which makes large models
        // cheap to build.
        for (int32_t i = 0; i < 3 * k * sizeScale; ++i)
            points.emplace_back(0.0f, 0.0f, static_cast<float>(i % 3) * 0.5f);
        const std::string name = "branch" + std::to_string(k);
        Hold(*scene, name.c_str(), Part(points, 3 * k).Get());
    }
    Hold(*scene, "sick", Part({Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)}, 3).Get());
    return scene;
}

// tree points to an incarnation obtained from type, so the two are returned together and type has
// to outlive any use of tree.
struct Read {
    std::unique_ptr<EcoType> type;
    EcoCompound* tree = nullptr;
};

// Reads a single tree entry through the same path as real content: XML attributes, named parts
// from the scene and a seeded random source. The caller's attributes are spliced into the element,
// so they must not repeat a name that is already written there.
Read ReadTree(const std::string& attributes, Node* scene, uint32_t seed = 7, const char* trunk = "trunk",
              const char* sick = "sick")
{
    const std::string xml = std::string("<compounds><tree name=\"fir\" top=\"top\" branch=\"branch\" trunk=\"") +
                            trunk + "\" sickbranch=\"" + sick + "\" " + attributes + "/></compounds>";
    TiXmlDocument document;
    document.Parse(xml.c_str());
    Read read;
    read.type = CreateEcoType("compounds");
    MwcRandom random(seed);
    read.type->ReadXml(document.RootElement(), scene, random);
    // The cast is unchecked and relies on the factory name "compounds" above.
    read.tree = static_cast<EcoCompound*>(read.type->GetIncarnation(0));
    return read;
}

// Covers the half-open range from..to; an empty range gives the very small start value.
float LargestY(const std::vector<Vector3f>& points, size_t from, size_t to)
{
    float largest = -1.0e30f;
    for (size_t i = from; i < to; ++i)
        largest = std::max(largest, points[i].y);
    return largest;
}

// The vertices of a finished tree lie in a fixed order: three of the trunk, three of the top, then
// the branches. The trunk is 2 high in the scene and is stretched to 8.
TEST(EcoCompounds, NoHeightVarianceGivesTreesOfExactlyTheHeight)
{
    Ptr<Node> scene = TreeScene(2);
    Read read = ReadTree("height=\"8\" heightvariance=\"0\" branchmodels=\"2\" modelcount=\"3\"", scene.Get());
    ASSERT_NE(read.tree, nullptr);
    ASSERT_EQ(read.tree->GetModelCount(), 3);
    for (int32_t m = 0; m < 3; ++m) {
        auto* mesh = static_cast<LMesh*>(read.tree->GetModel(m));
        ASSERT_NE(mesh, nullptr);
        const std::vector<Vector3f> positions = Vectors(*mesh->GetVertices(), VD::USAGE_POSITION);
        // Guards the fixed positions read below, which belong to trunk and top.
        ASSERT_GE(positions.size(), 6u);
        // The trunk (first three vertices) reaches 8; the top sits on it.
        EXPECT_FLOAT_EQ(LargestY(positions, 0, 3), 8.0f);
        EXPECT_FLOAT_EQ(positions[3].y, 8.0f);
        // Its vertex (0, 1, 0) is scaled by top width 1 / measured 0.5.
        EXPECT_FLOAT_EQ(positions[4].y, 10.0f);
    }
}

// Whorls need room between the branch begin and the tree's height. With begin 8 or 12 and height 8
// there is none, so no mesh is built. The entries still count, which is why callers have to expect
// a null model.
TEST(EcoCompounds, ABranchBeginAtOrAboveTheHeightLeavesTheEntryEmpty)
{
    Ptr<Node> scene = TreeScene(2);
    for (const char* begin : {"8", "12"}) {
        Read read = ReadTree(std::string("height=\"8\" heightvariance=\"0\" branchmodels=\"2\" modelcount=\"2\" "
                                         "branchbegin=\"") +
                                 begin + "\"",
                             scene.Get());
        ASSERT_EQ(read.tree->GetModelCount(), 2) << begin;
        EXPECT_EQ(read.tree->GetModel(0), nullptr) << begin;
        EXPECT_EQ(read.tree->GetModel(1), nullptr) << begin;
        // Instantiating such an entry fails cleanly instead of handing out an empty model.
        EXPECT_FALSE(read.tree->Instantiate(0.5)) << begin;
    }
}

TEST(EcoCompounds, AMissingPartRefusesTheIncarnation)
{
    Ptr<Node> scene = TreeScene(2);
    struct Case {
        const char* attributes;
        const char* trunk;
        const char* sick;
    };
    // The scene has two branch models, so asking for three fails. Next the trunk and then the sick
    // branch are named wrongly, and the last two densities are not positive, so no whorl spacing
    // can come from them.
    const Case cases[] = {{"branchmodels=\"3\"", "trunk", "sick"},
                          {"branchmodels=\"2\"", "nothing", "sick"},
                          {"branchmodels=\"2\"", "trunk", "nothing"},
                          {"branchmodels=\"2\" branchdensity=\"0\"", "trunk", "sick"},
                          {"branchmodels=\"2\" branchdensity=\"-1\"", "trunk", "sick"}};
    for (const Case& c : cases) {
        // A label for failure messages only; the XML gets c.attributes and the two names
        // separately.
        const std::string attributes = std::string(c.attributes) + " trunk:" + c.trunk + " sick:" + c.sick;
        LogCapture log;
        Read read = ReadTree(c.attributes, scene.Get(), 7, c.trunk, c.sick);
        EXPECT_TRUE(log.Contains("EcoCompoundsType: not a valid geometric type")) << attributes;
        // The incarnation object itself exists, but without models, so read.tree can still be
        // asked.
        EXPECT_EQ(read.tree->GetModelCount(), 0) << attributes;
    }
}

TEST(EcoCompounds, TheMeshIsSizedFromTheBranchModelsTheWhorlsChose)
{
    // Branch 2 has twice the vertices and indices of branch 1; with three
    // models whorls choose 1 or 2.
    Ptr<Node> scene = TreeScene(3);
    const std::string attributes = "height=\"10\" heightvariance=\"0\" branchmodels=\"3\" branchdensity=\"2\"";
    Read read = ReadTree(attributes, scene.Get(), 11);
    auto* mesh = static_cast<LMesh*>(read.tree->GetModel(0));
    ASSERT_NE(mesh, nullptr);

    // Plans the same tree a second time, outside the type. The fields not set here keep their
    // defaults, and the test relies on those agreeing with the attributes given above.
    EcoCompound::Parameters parameters;
    parameters.heightVariance = 0.0f;
    parameters.branchDensity = 2.0f;
    // The same seed as in ReadTree, so that PlanTree draws the same numbers and chooses the same
    // whorls as the mesh did.
    MwcRandom random(11);
    float height = 0.0f;
    std::vector<EcoCompound::Whorl> whorls;
    ASSERT_TRUE(EcoCompound::PlanTree(parameters, {1.0f, 1.0f, 1.0f}, random, height, whorls));
    // Trunk and top bring 3 vertices and 3 indices each. A whorl with model 0 adds 3 of both, one
    // with model 1 adds 6.
    int32_t vertices = 6;
    int32_t indices = 6;
    int32_t second = 0;
    for (const EcoCompound::Whorl& whorl : whorls) {
        vertices += 3 * (whorl.model + 1);
        indices += 3 * (whorl.model + 1);
        second += whorl.model == 1 ? 1 : 0;
    }
    // Without a whorl of the larger model the sums would also fit a mesh sized from the first
    // branch model alone, and the test would prove nothing.
    ASSERT_GT(second, 0) << "the seed must choose the larger branch model at least once";
    EXPECT_EQ(mesh->GetVertices()->GetVertexQuantity(), vertices);
    EXPECT_EQ(mesh->GetIndices()->GetIndexQuantity(), indices);
    // Every index names a vertex of the mesh, and the last branch's vertices
    // were written (none left at the origin: branches start at z = 0 only
    // for every third vertex).
    VertexAccess* access = mesh->GetIndices()->GetIndexAccess(IndexInterface::READ, true);
    for (int32_t i = 0; i < indices; ++i)
        EXPECT_LT(ReadIndexValue(*access, i), static_cast<uint32_t>(vertices));
    mesh->GetIndices()->ReleaseIndexAccess(access);
    const std::vector<Vector3f> positions = Vectors(*mesh->GetVertices(), VD::USAGE_POSITION);
    EXPECT_NE(positions.back(), Vector3f(0, 0, 0));
}

// Calls the planning step alone, without a scene or a mesh. Width variance is switched off so that
// the first scale can be compared exactly.
TEST(EcoCompounds, TheFirstWhorlTakesTheBeginWidthAndOneModelIsAlwaysChosen)
{
    EcoCompound::Parameters parameters;
    parameters.branchWidthVariance = 0.0f;
    MwcRandom random(3);
    float height = 0.0f;
    std::vector<EcoCompound::Whorl> whorls;
    ASSERT_TRUE(EcoCompound::PlanTree(parameters, {2.0f}, random, height, whorls));
    ASSERT_GT(whorls.size(), 2u);
    EXPECT_FLOAT_EQ(whorls[0].height, parameters.branchBegin);
    // The scale is the wanted width divided by the measured width of the model, which is the 2.0
    // passed in.
    EXPECT_FLOAT_EQ(whorls[0].scale, parameters.branchBeginWidth / 2.0f);
    for (size_t i = 0; i < whorls.size(); ++i) {
        // With a single branch model the choice has to stay at index 0.
        EXPECT_EQ(whorls[i].model, 0);
        EXPECT_LT(whorls[i].height, height);
        if (i > 0) {
            EXPECT_GT(whorls[i].height, whorls[i - 1].height);
            // About a quarter turn, ± 30 %.
            const float turn = whorls[i].azimuth - whorls[i - 1].azimuth;
            // A quarter turn is about 1.571, so the step lies between about 1.100 and 2.042. The
            // 1e-5 allows for rounding when two azimuths are subtracted.
            EXPECT_GE(turn, 0.7f * 1.5707963f - 1e-5f);
            EXPECT_LE(turn, 1.3f * 1.5707963f + 1e-5f);
        }
    }
}

TEST(EcoCompounds, TexcoordsAreCopiedAndTheTrunkTextureIsShared)
{
    // One branch model, so each part, whether trunk, top or branch, has three vertices. That is
    // what lets i % 3 stand for the vertex's number within its own part.
    Ptr<Node> scene = TreeScene(1);
    Read read = ReadTree("height=\"6\" heightvariance=\"0\" branchmodels=\"1\"", scene.Get());
    auto* mesh = static_cast<LMesh*>(read.tree->GetModel(0));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetEffects().GetQuantity(), 1);
    LockableEffect& effect = *mesh->GetEffects()[0];
    const std::vector<Vector2f> uvs = Texcoords(*effect.GetVertexData());
    ASSERT_EQ(uvs.size(), static_cast<size_t>(mesh->GetVertices()->GetVertexQuantity()));
    // Every part's coordinates are (i, 2i) of its own vertex i.
    for (size_t i = 0; i < uvs.size(); ++i)
        EXPECT_EQ(uvs[i], Vector2f(static_cast<float>(i % 3), static_cast<float>(2 * (i % 3)))) << i;
    ASSERT_EQ(effect.GetTextureQuantity(), 1);
    // The first child is the node that holds the trunk, and the mesh sits below it. This depends
    // on TreeScene adding the trunk first.
    Spatial* trunk = static_cast<Node*>(scene->GetChild(0))->GetChild(0);
    // Compares pointers: the tree must use the trunk's texture object and not a copy.
    EXPECT_EQ(effect.GetTexture(0), static_cast<LMesh*>(trunk)->GetEffects()[0]->GetTexture(0));
    // The shading runs from black to white over the tree.
    const std::vector<uint32_t> colors = Packed(*effect.GetVertexData(), VD::USAGE_COLOR);
    ASSERT_EQ(colors.size(), uvs.size());
    // The expected colours go through the renderer's own packing, so they are compared in the
    // stored form. Both ends have to occur exactly, not just approximately.
    EXPECT_NE(std::find(colors.begin(), colors.end(), Renderer::PackColorForRenderer(ColorRGBA(1, 1, 1, 1))),
              colors.end());
    EXPECT_NE(std::find(colors.begin(), colors.end(), Renderer::PackColorForRenderer(ColorRGBA(0, 0, 0, 1))),
              colors.end());
}

TEST(EcoCompounds, ATreePastSixteenBitIndicesGetsWideIndices)
{
    // Branch models of 3 × 2000 vertices and a dense tree: far beyond 65536.
    Ptr<Node> scene = TreeScene(1, 2000);
    LogCapture log;
    Read read = ReadTree("height=\"10\" heightvariance=\"0\" branchmodels=\"1\" branchdensity=\"4\"", scene.Get());
    auto* mesh = static_cast<LMesh*>(read.tree->GetModel(0));
    ASSERT_NE(mesh, nullptr);
    ASSERT_GT(mesh->GetVertices()->GetVertexQuantity(), 65536);
    EXPECT_TRUE(log.Contains("does not fit 16-bit index buffers."));
    // Four bytes per index; with two, the later vertices could not be addressed.
    EXPECT_EQ(mesh->GetHardwareIndexSize(), 4);
}

TEST(EcoCompounds, HugeContentCountsAreHeld)
{
    // Height and density ask for far more whorls, and modelcount for far more trees, than the
    // limits allow. The counts are cut to the limits and the incarnation is still built.
    Ptr<Node> scene = TreeScene(1);
    LogCapture log;
    Read read = ReadTree("height=\"1e6\" heightvariance=\"0\" branchmodels=\"1\" branchdensity=\"1000\" "
                         "modelcount=\"1000000000\"",
                         scene.Get());
    EXPECT_EQ(read.tree->GetModelCount(), EcoCompound::MAX_TREES);
    auto* mesh = static_cast<LMesh*>(read.tree->GetModel(0));
    ASSERT_NE(mesh, nullptr);
    // Trunk and top give 6 vertices, and each whorl adds 3, since branch 1 has three.
    EXPECT_EQ(mesh->GetVertices()->GetVertexQuantity(), 6 + 3 * EcoCompound::MAX_WHORLS);
    // The whorls of all trees together are held as well: the later trees stay empty.
    const int32_t built = EcoCompound::MAX_INCARNATION_WHORLS / EcoCompound::MAX_WHORLS;
    EXPECT_NE(read.tree->GetModel(built - 1), nullptr);
    EXPECT_EQ(read.tree->GetModel(built), nullptr);
    EXPECT_EQ(read.tree->GetModel(EcoCompound::MAX_TREES - 1), nullptr);
}

} // namespace EcoCompoundsTestLocal
