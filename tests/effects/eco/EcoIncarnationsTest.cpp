// Billboards, animated billboards, fan flags and simple models prepared from
// a model scene: counts, scales, tints, normals, controllers and the copies
// each instance gets.
#include "effects/eco/EcoAnimatedBillboardsController.h"
#include "effects/eco/EcoBillboards.h"
#include "effects/eco/EcoFanFlags.h"
#include "effects/eco/EcoSimpleModels.h"

#include "core/math/MwcRandom.h"
#include "effects/eco/EcoModelScenes.h"
#include "effects/eco/EcoTypeFactory.h"
#include "scene/animation/VertexAnimationController.h"
#include "scene/billboards/BillboardNode.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <memory>
#include <string>

namespace EcoIncarnationsTestLocal {

using namespace Ro3;
using namespace EcoModelScenes;

// The order of the two children is part of the contract: tests reach the quad through child 0 and
// the flag through child 1. Readings that name no model end up with the quad, while the flag has
// to be asked for by its holder's name.
Ptr<Node> Scene()
{
    Ptr<Node> scene(new Node());
    Ptr<LMesh> quad = Quad();
    quad->SetName("quad");
    Hold(*scene, "pPlane1", quad.Get());
    Ptr<LMesh> flag = Quad();
    flag->SetName("flagmesh");
    // The controller is given no name here, so the name the fan flag test finds on it later must
    // come from reading the incarnation.
    flag->AttachController(new VertexAnimationController());
    Hold(*scene, "flag", flag.Get());
    return scene;
}

// Keeps the type next to the raw pointer obtained from it. The incarnation must not be used once
// the type has gone, so tests hold on to the whole struct.
struct Read {
    std::unique_ptr<EcoType> type;
    EcoIncarnation* incarnation = nullptr;
};

// Builds a type with a single incarnation and reads it against the scene. The generator comes in
// by reference, so a second call goes on with the sequence instead of restarting it. The group
// type has to be one the factory knows, because the result is used straight away.
Read ReadOne(const char* groupType, const std::string& attributes, Node* scene, MwcRandom& random)
{
    // The attributes are pasted into the element as they are, so they must be well-formed
    // name="value" pairs. An empty string is fine and leaves only the name.
    const std::string xml = std::string("<t><i name=\"it\" ") + attributes + "/></t>";
    TiXmlDocument document;
    document.Parse(xml.c_str());
    Read read;
    read.type = CreateEcoType(groupType);
    read.type->ReadXml(document.RootElement(), scene, random);
    read.incarnation = read.type->GetIncarnation(0);
    return read;
}

// The group type is matched by name, and an unknown name such as "forest" gives null rather than
// some fallback type.
TEST(EcoIncarnations, TheFactoryKnowsTheFiveGroupTypes)
{
    EXPECT_NE(dynamic_cast<EcoBillboardsType*>(CreateEcoType("billboards").get()), nullptr);
    EXPECT_NE(dynamic_cast<EcoAnimatedBillboardsType*>(CreateEcoType("animated_billboards").get()), nullptr);
    EXPECT_NE(CreateEcoType("compounds"), nullptr);
    EXPECT_NE(dynamic_cast<EcoFanFlagsType*>(CreateEcoType("fanflags").get()), nullptr);
    EXPECT_NE(dynamic_cast<EcoSimpleType*>(CreateEcoType("simple").get()), nullptr);
    EXPECT_EQ(CreateEcoType("forest"), nullptr);
}

// No scale is given, so the vertices must come out exactly as in the source. What may differ
// between the models is the tint and the normal, and each of these has to be uniform within one
// model.
TEST(EcoIncarnations, BillboardsOfUnitScaleKeepTheirPositionsAndGetOneTintAndNormal)
{
    Ptr<Node> scene = Scene();
    MwcRandom random(5);
    Read read = ReadOne("billboards", "modelcount=\"3\"", scene.Get(), random);
    ASSERT_EQ(read.incarnation->GetModelCount(), 3);
    // Child 0 of the scene is the holder "pPlane1", and its own child 0 is the quad mesh.
    auto* source = static_cast<LMesh*>(static_cast<Node*>(scene->GetChild(0))->GetChild(0));
    const std::vector<Vector3f> original = Vectors(*source->GetVertices(), VD::USAGE_POSITION);
    for (int32_t m = 0; m < 3; ++m) {
        auto* model = static_cast<LMesh*>(read.incarnation->GetModel(m));
        ASSERT_NE(model, source);
        EXPECT_EQ(Vectors(*model->GetVertices(), VD::USAGE_POSITION), original);
        ASSERT_EQ(model->GetEffects().GetQuantity(), 1);
        VertexInterface& own = *model->GetEffects()[0]->GetVertexData();
        // The effect's vertex data start with texture coordinates only, so the colour element must
        // have been added while the model was prepared.
        ASSERT_TRUE(own.HasElement(VD::USAGE_COLOR, 0));
        const std::vector<uint32_t> colors = Packed(own, VD::USAGE_COLOR);
        ASSERT_EQ(colors.size(), 4u);
        for (uint32_t color : colors)
            EXPECT_EQ(color, colors[0]);
        // Texture coordinates survive the change of declaration.
        EXPECT_EQ(Texcoords(own)[3], Vector2f(3, 6));
        // Only equality within the model is checked; which direction the common normal takes is
        // left open.
        const std::vector<Vector3f> normals = Vectors(*model->GetVertices(), VD::USAGE_NORMAL);
        for (const Vector3f& normal : normals)
            EXPECT_EQ(normal, normals[0]);
    }
    // The source's vertex data are no longer shared.
    EXPECT_FALSE(source->GetEffects()[0]->GetVertexData()->IsShared());
}

TEST(EcoIncarnations, BillboardScalesStretchWidthAndHeightApart)
{
    Ptr<Node> scene = Scene();
    MwcRandom random(9);
    Read read = ReadOne("billboards", "scale_min=\"2\" scale_max=\"4\"", scene.Get(), random);
    // A second generator with the same seed repeats the draws of the first. This fixes their order
    // as well: width first, then height, with nothing drawn before them. Each draw u becomes 2 +
    // 2u, so u = 0.25 would give a scale of 2.5.
    MwcRandom replay(9);
    const float sx = static_cast<float>(replay.NextUnit() * 2.0 + 2.0);
    const float sy = static_cast<float>(replay.NextUnit() * 2.0 + 2.0);
    auto* model = static_cast<LMesh*>(read.incarnation->GetModel(0));
    const std::vector<Vector3f> positions = Vectors(*model->GetVertices(), VD::USAGE_POSITION);
    // Vertex 1 lies at x = 0.5 and vertex 2 at y = 2, so the one shows the width scale alone and
    // the other the height scale alone.
    EXPECT_FLOAT_EQ(positions[1].x, 0.5f * sx);
    EXPECT_FLOAT_EQ(positions[2].y, 2.0f * sy);
    // Equal limits make the scale exactly 2 whatever is drawn, which takes vertex 3 from (0.5, 2,
    // 0) to (1, 4, 0). The scene is the one already read above, so the result would be larger if
    // the first reading had stretched the source.
    Read equal = ReadOne("billboards", "scale_min=\"2\" scale_max=\"2\"", scene.Get(), random);
    const std::vector<Vector3f> doubled =
        Vectors(*static_cast<LMesh*>(equal.incarnation->GetModel(0))->GetVertices(), VD::USAGE_POSITION);
    EXPECT_EQ(doubled[3], Vector3f(1, 4, 0));
}

// Each copy draws its own running time around the given duration of 2: twenty percent is 0.4,
// hence the limits 1.6 and 2.4. Twenty copies are made because a single one could fall inside the
// limits by chance.
TEST(EcoIncarnations, AnimatedBillboardInstancesRunTheirDurationWithinTwentyPercent)
{
    Ptr<Node> scene = Scene();
    MwcRandom random(2);
    Read read = ReadOne("animated_billboards", "duration=\"2\" frames_x=\"4\" frames_y=\"4\" totalframes=\"16\"",
                        scene.Get(), random);
    ASSERT_EQ(read.incarnation->GetModelCount(), 1);
    for (int32_t i = 0; i < 20; ++i) {
        Ptr<Spatial> copy = read.incarnation->InstantiateModel(0);
        ASSERT_TRUE(copy);
        ASSERT_EQ(copy->GetControllerQuantity(), 1);
        auto* controller = static_cast<EcoAnimatedBillboardsController*>(copy->GetController(0));
        EXPECT_EQ(controller->GetTotalFrames(), 16);
        EXPECT_GE(controller->GetMaxTime(), 1.6);
        EXPECT_LE(controller->GetMaxTime(), 2.4);
        EXPECT_TRUE(controller->Update(0.5));
    }
}

TEST(EcoIncarnations, AnAnimatedBillboardCopyWithoutAControllerIsReported)
{
    Ptr<Node> scene = Scene();
    MwcRandom random(2);
    Read read = ReadOne("animated_billboards", "", scene.Get(), random);
    auto* model = static_cast<LMesh*>(read.incarnation->GetModel(0));
    // Copies are made from the prepared model, so taking its controller away leaves the next copy
    // without one. That copy is still returned; the lack is only logged.
    model->DetachAllControllers();
    // The capture has to exist before the copy is made, or the message would be missed.
    LogCapture log;
    Ptr<Spatial> copy = read.incarnation->InstantiateModel(0);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(log.Contains("EcoAnimatedBillboard 'quad' has no controller!"));
}

// Without a model count the fan flags stay at 0 models, whereas the animated billboards and simple
// models in this file get one. Instantiating from the empty list gives a null pointer.
TEST(EcoIncarnations, FanFlagsWithoutAModelCountPrepareNothing)
{
    Ptr<Node> scene = Scene();
    MwcRandom random(4);
    Read read = ReadOne("fanflags", "model=\"flag\"", scene.Get(), random);
    EXPECT_EQ(read.incarnation->GetModelCount(), 0);
    EXPECT_FALSE(read.incarnation->Instantiate(0.5));
}

TEST(EcoIncarnations, FanFlagsAreRaisedScaledAndStartedAtRandomHeadings)
{
    Ptr<Node> scene = Scene();
    MwcRandom random(4);
    Read read = ReadOne("fanflags",
                        "model=\"flag\" modelcount=\"2\" height=\"3\" scale_min=\"1\" scale_max=\"2\" "
                        "speed_min=\"10\" speed_max=\"20\"",
                        scene.Get(), random);
    // Each model takes one draw, which serves both its scale and the speed. The first is skipped
    // because the speed kept in the end is that of the last model. A last draw of 0.5 would mean
    // speed 15 and scale 1.5.
    MwcRandom replay(4);
    replay.NextUnit();
    const double last = replay.NextUnit();
    ASSERT_EQ(read.incarnation->GetModelCount(), 2);
    auto* flag = static_cast<EcoFanFlag*>(read.incarnation);
    EXPECT_DOUBLE_EQ(flag->GetSpeed(), 10.0 + last * 10.0);
    // Index 1 is the second and last model, the one that belongs to the draw kept above.
    Spatial* model = flag->GetModel(1);
    EXPECT_EQ(model->GetLocal().GetTranslate(), Vector3f(0, 3, 0));
    EXPECT_FLOAT_EQ(model->GetLocal().GetScale().x, static_cast<float>(1.0 + last));
    // The source's animation was named after it.
    Spatial* source = static_cast<Node*>(scene->GetChild(1))->GetChild(0);
    EXPECT_EQ(source->GetController(0)->GetName(), String("flagmesh_vtxanimctrl"));

    Ptr<Spatial> copy = flag->InstantiateModel(0);
    ASSERT_TRUE(copy);
    // A random heading shows as a rotation that differs from a default matrix. The angle itself is
    // not pinned down.
    EXPECT_FALSE(copy->GetLocal().GetMatrix() == Matrix3f());
    ASSERT_GT(copy->GetControllerQuantity(), 0);
    EXPECT_TRUE(static_cast<VertexAnimationController*>(copy->GetController(0))->IsStarted());
}

// Equal scale limits again give an exact value. The scale sits in the local transform here, not in
// the vertices as with the billboards.
TEST(EcoIncarnations, SimpleModelsScaleTheSourceAndMayTurnToTheCamera)
{
    Ptr<Node> scene = Scene();
    MwcRandom random(8);
    Read plain = ReadOne("simple", "modelcount=\"2\" scale_min=\"3\" scale_max=\"3\"", scene.Get(), random);
    ASSERT_EQ(plain.incarnation->GetModelCount(), 2);
    EXPECT_FLOAT_EQ(plain.incarnation->GetModel(1)->GetLocal().GetScale().x, 3.0f);
    Spatial* source = static_cast<Node*>(scene->GetChild(0))->GetChild(0);
    // The source keeps the scale.
    EXPECT_FLOAT_EQ(source->GetLocal().GetScale().x, 3.0f);

    // With the camera turn switched on, the model is the billboard node rather than the mesh. The
    // node takes the holder's name and has the mesh as its only child.
    Read turned = ReadOne("simple", "billboard=\"1\"", scene.Get(), random);
    ASSERT_EQ(turned.incarnation->GetModelCount(), 1);
    Spatial* holder = turned.incarnation->GetModel(0);
    ASSERT_TRUE(holder->IsDerived(BillboardNode::TYPE));
    EXPECT_EQ(holder->GetName(), String("pPlane1"));
    ASSERT_EQ(static_cast<Node*>(holder)->GetQuantity(), 1);
    EXPECT_EQ(static_cast<Node*>(holder)->GetChild(0)->GetName(), String("quad"));
}

// Counts outside the allowed range are brought back to its nearest end: -4 becomes 0 and the huge
// ones become the limit of their class. Each correction must also leave a log message naming the
// attribute.
TEST(EcoIncarnations, ModelCountsFromContentAreHeld)
{
    Ptr<Node> scene = Scene();
    MwcRandom random(1);
    struct Case {
        const char* type;
        const char* attributes;
        int32_t models;
    };
    const Case cases[] = {{"billboards", "modelcount=\"-4\"", 0},
                          {"billboards", "modelcount=\"2000000000\"", EcoBillboard::MAX_BILLBOARD_MODELS},
                          {"simple", "modelcount=\"100000\"", EcoSimpleModel::MAX_SIMPLE_MODELS},
                          {"fanflags", "model=\"flag\" modelcount=\"99999\"", EcoFanFlag::MAX_FLAG_MODELS}};
    for (const Case& c : cases) {
        // A new capture for each case keeps a message from an earlier case from satisfying the
        // check.
        LogCapture log;
        Read read = ReadOne(c.type, c.attributes, scene.Get(), random);
        EXPECT_EQ(read.incarnation->GetModelCount(), c.models) << c.type << " " << c.attributes;
        EXPECT_TRUE(log.Contains("\"modelcount\"")) << c.type;
    }
}

} // namespace EcoIncarnationsTestLocal
