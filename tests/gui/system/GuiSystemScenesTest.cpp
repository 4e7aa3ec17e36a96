/*
 * Checks what the GUI system does with scenes: registering flattens them, and elements then ask
 * for pictures by name and get copies. Such a request may first be led through dialog
 * replacements, which change the name, scale and place, and through an ad provider, which can
 * attach an ad to the asking element and swap the texture. Mesh and Scene build small known
 * geometry, and ReadZ and ReadIndices read the buffers back, so that the tests compare plain
 * numbers. The scene has to be registered before objects are requested from it.
 */
#include "gui/system/GuiSystem.h"

#include "core/system/LogCategories.h"
#include "gui/GuiTestSupport.h"
#include "gui/elements/GuiAdAccess.h"
#include "gui/system/GuiFunctions.h"
#include "render/LockableEffect.h"
#include "render/buffers/IndexBuffer.h"
#include "render/images/FileImageDefinition.h"
#include "render/textures/LTexture.h"
#include "render/buffers/VertexAccess.h"
#include "scene/GeometryNode.h"
#include "scene/Node.h"
#include "scene/geometry/IndexInterface.h"
#include "scene/geometry/IndexValues.h"
#include "scene/geometry/LMesh.h"
#include "scene/geometry/VertexDeclaration.h"
#include "scene/geometry/VertexInterface.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace GuiSystemScenesTestLocal {

using namespace Ro3;
using namespace Ro3GuiTest;
using VD = VertexDeclaration;

// A mesh through the points, with the indices 0, 1, 2, ... of the given count.
Ptr<LMesh> Mesh(const char* name, const std::vector<Vector3f>& points, int32_t indexCount)
{
    const int32_t count = static_cast<int32_t>(points.size());
    // The constructor takes the index count first and the vertex count second.
    Ptr<LMesh> mesh(new LMesh(indexCount, count, IndexBuffer::HINT_DYNAMIC_READ_WRITE, VD::HINT_DYNAMIC_READ_WRITE, 0));
    mesh->SetName(name);
    VertexInterface& vertices = *mesh->GetVertices();
    VertexAccess* positions = vertices.GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, true);
    for (int32_t i = 0; i < count; ++i) {
        float* p = positions->Get<float>(i);
        p[0] = points[i].x;
        p[1] = points[i].y;
        p[2] = points[i].z;
    }
    vertices.ReleaseVertexAccess(positions);
    VertexAccess* indices = mesh->GetIndices()->GetIndexAccess(IndexInterface::WRITE, true);
    // Indices wrap at the number of points, so there may be more indices than points: 9 indices
    // over 4 points give 0 1 2 3 0 1 2 3 0, which is three triangles.
    for (int32_t i = 0; i < indexCount; ++i)
        WriteIndexValue(*indices, i, static_cast<uint32_t>(i % count));
    mesh->GetIndices()->ReleaseIndexAccess(indices);
    return mesh;
}

std::vector<float> ReadZ(LockableGeometry& mesh)
{
    // Collects the third float of every position, which is z. The values are the stored vertex
    // coordinates, without the transform of the mesh or its parents.
    std::vector<float> values;
    VertexInterface& vertices = *mesh.GetVertices();
    VertexAccess* access = vertices.GetVertexAccess(VertexInterface::READ, VD::USAGE_POSITION, 0, true);
    for (int32_t i = 0; i < vertices.GetVertexQuantity(); ++i)
        values.push_back(access->Get<float>(i)[2]);
    vertices.ReleaseVertexAccess(access);
    return values;
}

std::vector<uint32_t> ReadIndices(LockableGeometry& mesh)
{
    // Reads through ReadIndexValue, the counterpart of the WriteIndexValue used in Mesh, so the
    // tests need not know how wide a stored index is.
    std::vector<uint32_t> values;
    VertexAccess* access = mesh.GetIndices()->GetIndexAccess(IndexInterface::READ, true);
    for (int32_t i = 0; i < mesh.GetIndices()->GetIndexQuantity(); ++i)
        values.push_back(ReadIndexValue(*access, i));
    mesh.GetIndices()->ReleaseIndexAccess(access);
    return values;
}

// A GUI scene: "logo" (a node around a node around a 2 x 1 quad) and "wide", a 4 x 1 quad.
Ptr<Node> Scene()
{
    Ptr<Node> scene(new Node());
    scene->SetName("scene");
    Ptr<Node> logo(new Node());
    logo->SetName("logo");
    // Depth is put in several places on purpose: here in a node's translation, in the logo's
    // vertices (7), in the wide mesh's vertices (1, 2, 3) and in that mesh's own translation (9).
    // Flattening has to deal with both vertices and transforms.
    logo->GetLocal().SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    Ptr<Node> inner(new Node());
    inner->SetName("logo-inner");
    inner->AttachChild(Mesh("logo-mesh", {{0, 0, 7}, {2, 0, 7}, {2, 1, 7}, {0, 1, 7}}, 9).Get());
    logo->AttachChild(inner.Get());
    scene->AttachChild(logo.Get());
    // Three points and three indices make a single triangle, the case in which there is nothing to
    // swap when the draw order is inverted.
    Ptr<LMesh> wide = Mesh("wide", {{0, 0, 1}, {4, 0, 2}, {4, 1, 3}}, 3);
    wide->GetLocal().SetTranslate(Vector3f(0.0f, 0.0f, 9.0f));
    scene->AttachChild(wide.Get());
    return scene;
}

// An ad whose size can be changed through SetSize and read back from its public fields. Its
// corners run from (0, 0) to (1, 1), so it covers its whole picture, and the file name can be
// replaced by a test.
class TestAd : public GuiAdAccess {
public:
    int32_t GetSlotId() const override { return 5; }
    void GetSize(float& w, float& h) const override
    {
        w = width;
        h = height;
    }
    void SetSize(float w, float h) override
    {
        width = w;
        height = h;
    }
    void GetCorner(int32_t index, float& x, float& y) const override
    {
        x = index == 0 ? 0.0f : 1.0f;
        y = x;
    }
    String GetImageFile() const override { return file; }
    String file = "banner.png";
    float width = 0.5f;
    float height = 0.25f;
};

class TestAdProvider : public GuiAdProvider {
public:
    // Hands out the address of its own member, so the ad lives as long as the provider. Any name
    // other than "wide" gets null, which means no ad.
    GuiAdAccess* FindGuiAd(const String& key) override { return key == "wide" ? &ad : nullptr; }
    String GetAdSystemPath() const override { return "ads/"; }
    TestAd ad;
};

TEST(GuiSystemScenesTest, RegisteredScenesLieFlatAndAreLogged)
{
    LogCapture log(gLogGui);
    GuiScope scope;
    Ptr<Node> scene = Scene();
    scope.gui->RegisterScene(scene.Get());
    ASSERT_EQ(1, scope.gui->GetScenes().GetQuantity());
    Node* logo = dynamic_cast<Node*>(scene->GetChildByName("logo"));
    // The translation loses its depth of 3 but keeps its y of 2, so the node is flattened without
    // being moved on the screen.
    EXPECT_FLOAT_EQ(0.0f, logo->GetLocal().GetTranslate().z);
    EXPECT_FLOAT_EQ(2.0f, logo->GetLocal().GetTranslate().y);
    LMesh* mesh = dynamic_cast<LMesh*>(scene->GetObjectByName("logo-mesh"));
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), ReadZ(*mesh));
    // Without invertDrawOrder the indices stay exactly as Mesh wrote them.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 0, 1, 2, 3, 0}), ReadIndices(*mesh));
    EXPECT_TRUE(log.Contains("logo"));
    // The logged tree is indented by one more space for each level: one before the child of "logo"
    // and two before the mesh below that.
    EXPECT_TRUE(log.Contains(" logo-inner"));
    EXPECT_TRUE(log.Contains("  logo-mesh"));
}

TEST(GuiSystemScenesTest, InvertDrawOrderSwapsTheFirstAndLastTriangle)
{
    GuiScope scope("<gui invertDrawOrder='1'/>");
    Ptr<Node> scene = Scene();
    scope.gui->RegisterScene(scene.Get());
    LMesh* mesh = dynamic_cast<LMesh*>(scene->GetObjectByName("logo-mesh"));
    // Mesh wrote the triangles (0 1 2), (3 0 1) and (2 3 0). The first and the last change places
    // as whole triangles, the middle one stays, and the order of the corners within each triangle
    // is kept.
    EXPECT_EQ((std::vector<uint32_t>{2, 3, 0, 3, 0, 1, 0, 1, 2}), ReadIndices(*mesh));
    // One triangle alone stays as it is.
    LMesh* wide = dynamic_cast<LMesh*>(scene->GetObjectByName("wide"));
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), ReadIndices(*wide));
}

TEST(GuiSystemScenesTest, SceneBoundsJoinTheGeometryBelow)
{
    Ptr<Node> scene = Scene();
    Vector3f minimum;
    Vector3f maximum;
    // The scene is not registered here, so its depths are still there. The expected values are the
    // vertices' own coordinates joined over both meshes: z runs from 1 in "wide" to 7 in
    // "logo-mesh". No translation is counted, since the logo's y of 2 would otherwise raise the
    // upper y bound from 1 to 3.
    ASSERT_TRUE(ComputeSceneBounds(scene.Get(), minimum, maximum));
    EXPECT_FLOAT_EQ(0.0f, minimum.x);
    EXPECT_FLOAT_EQ(1.0f, minimum.z);
    EXPECT_FLOAT_EQ(4.0f, maximum.x);
    EXPECT_FLOAT_EQ(1.0f, maximum.y);
    EXPECT_FLOAT_EQ(7.0f, maximum.z);
    Vector3f size;
    // The size is the extent from the lowest to the highest point, here 2 by 1 for the logo's
    // quad.
    ASSERT_TRUE(ComputeSceneSize(scene->GetObjectByName("logo-mesh"), size));
    EXPECT_FLOAT_EQ(2.0f, size.x);
    EXPECT_FLOAT_EQ(1.0f, size.y);
    Ptr<Node> empty(new Node());
    // Nodes without any geometry below them have no bounds. The function then returns false, just
    // as it does for a null object.
    empty->AttachChild(new Node());
    EXPECT_FALSE(ComputeSceneBounds(empty.Get(), minimum, maximum));
    EXPECT_FALSE(ComputeSceneBounds(nullptr, minimum, maximum));
}

TEST(GuiSystemScenesTest, ElementSceneObjectsAreCopiesFromTheScenes)
{
    GuiScope scope;
    Ptr<Node> scene = Scene();
    scope.gui->RegisterScene(scene.Get());
    // An empty name and an unknown name both give null. No asking element is passed in, which is
    // allowed throughout this test.
    EXPECT_EQ(nullptr, scope.gui->GetElementSceneObject("", nullptr).Get());
    EXPECT_EQ(nullptr, scope.gui->GetElementSceneObject("missing", nullptr).Get());

    // A node with one child is passed down to the mesh, which is copied.
    Ptr<Node> logo = scope.gui->GetElementSceneObject("logo", nullptr);
    ASSERT_NE(nullptr, logo.Get());
    ASSERT_EQ(1, logo->GetUsedQuantity());
    // The returned node holds the mesh directly: the level "logo-inner" is gone.
    LMesh* copy = dynamic_cast<LMesh*>(logo->GetChild(0));
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(scene->GetObjectByName("logo-mesh"), copy);
    EXPECT_EQ(4, copy->GetVertices()->GetVertexQuantity());
    // The place of "logo" in its scene, (1, 2), is not carried over. The copy starts at the
    // origin, so whoever asked for it can position it.
    EXPECT_TRUE(logo->GetLocal().IsIdentity());
}

TEST(GuiSystemScenesTest, ReplacementsScaleAndAlignTheObject)
{
    LogCapture log(gLogGui);
    GuiScope scope;
    Ptr<Node> scene = Scene();
    scope.gui->RegisterScene(scene.Get());
    DialogReplacement half;
    half.id = "start";
    half.to = "logo";
    half.scale = 0.5f;
    half.halign = DialogReplacement::ALIGN_RIGHT_BOTTOM;
    // The expected numbers fit lengths counted in picture widths. The 2 x 1 picture is then 1 wide
    // and 0.5 high, and at scale 0.5 it takes 0.5 by 0.25. Aligned right, x is 1 - 0.5 plus the
    // offset 0.1, which is 0.6. Centred, y is (0.5 - 0.25) / 2, which is 0.125.
    half.valign = DialogReplacement::ALIGN_CENTER;
    half.x = 0.1f;
    scope.gui->AddDialogReplacement(half);
    DialogReplacement chain;
    chain.id = "first";
    chain.to = "start";
    // This scale must leave no trace. "first" leads to "start" and on to "logo", and the values of
    // the last record replace those before it: multiplied together, 2 and 0.5 would give 1 instead
    // of the expected 0.5.
    chain.scale = 2.0f;
    scope.gui->AddDialogReplacement(chain);

    // Both names end at the same record, one directly and one by way of the chain, so the same
    // numbers are expected.
    for (const char* name : {"start", "first"}) {
        SCOPED_TRACE(name);
        Ptr<Node> object = scope.gui->GetElementSceneObject(name, nullptr);
        ASSERT_NE(nullptr, object.Get());
        // The last record's values: scale 0.5, right, centred on a 2 x 1 picture.
        EXPECT_FLOAT_EQ(0.5f, object->GetLocal().GetScale().x);
        EXPECT_FLOAT_EQ(0.6f, object->GetLocal().GetTranslate().x);
        EXPECT_FLOAT_EQ(0.125f, object->GetLocal().GetTranslate().y);
    }

    DialogReplacement nowhere;
    nowhere.id = "gone";
    // The replacement itself is found, but its target is in no scene. The request gives null, and
    // the log names both the requested id and the missing target.
    nowhere.to = "nosuch";
    scope.gui->AddDialogReplacement(nowhere);
    EXPECT_EQ(nullptr, scope.gui->GetElementSceneObject("gone", nullptr).Get());
    EXPECT_TRUE(log.Contains("GuiSystem::GetElementSceneObject(gone) replacement not found: nosuch"));
}

TEST(GuiSystemScenesTest, ACycleOfReplacementsEnds)
{
    LogCapture log(gLogGui);
    GuiScope scope;
    Ptr<Node> scene = Scene();
    scope.gui->RegisterScene(scene.Get());
    // x leads to y and y leads back to x, and neither is the name of a scene object. The search
    // must notice this, log it and return null rather than loop forever.
    DialogReplacement there;
    there.id = "x";
    there.to = "y";
    DialogReplacement back;
    back.id = "y";
    back.to = "x";
    scope.gui->AddDialogReplacement(there);
    scope.gui->AddDialogReplacement(back);
    EXPECT_EQ(nullptr, scope.gui->GetElementSceneObject("x", nullptr).Get());
    EXPECT_TRUE(log.Contains("replacements run in a cycle"));
}

TEST(GuiSystemScenesTest, AGuiAdGoesToTheElementAndScalesTheObject)
{
    GuiScope scope;
    TestAdProvider provider;
    scope.gui->SetGuiAdProvider(&provider);
    Ptr<Node> scene = Scene();
    scope.gui->RegisterScene(scene.Get());
    TiXmlDocument document;
    document.Parse("<e/>");
    RecordingElement element(nullptr, document.RootElement());
    Ptr<Node> object = scope.gui->GetElementSceneObject("wide", &element);
    ASSERT_NE(nullptr, object.Get());
    // The element receives the provider's ad itself as a pointer, not a copy of it.
    EXPECT_EQ(&provider.ad, element.GetGuiAd());
    // The scale equals the width of 0.5 that the ad reports. The ad's width still reads 0.5
    // afterwards, although SetSize would allow it to be changed.
    EXPECT_FLOAT_EQ(0.5f, object->GetLocal().GetScale().x);
    EXPECT_FLOAT_EQ(0.5f, provider.ad.width);

    // The provider has no ad for "logo". The element still gets its picture, and its ad stays
    // null.
    RecordingElement other(nullptr, document.RootElement());
    ASSERT_NE(nullptr, scope.gui->GetElementSceneObject("logo", &other).Get());
    EXPECT_EQ(nullptr, other.GetGuiAd());
}

// The picture file of the first texture of an element's picture.
String FirstTextureFile(Node* object)
{
    auto* mesh = object != nullptr && object->GetQuantity() > 0 ? dynamic_cast<LMesh*>(object->GetChild(0)) : nullptr;
    LockableEffect* effect = mesh != nullptr ? mesh->GetEffect(0) : nullptr;
    LTexture* texture = effect != nullptr && effect->GetTextureQuantity() > 0 ? effect->GetTexture(0) : nullptr;
    auto* image = texture != nullptr ? dynamic_cast<FileImageDefinition*>(texture->GetImageDefinition()) : nullptr;
    return image != nullptr ? image->GetImageFileName() : String("<none>");
}

TEST(GuiSystemScenesTest, AGuiAdShowsItsBannerPictureOnACopyOfTheSlotsTexture)
{
    LogCapture log(gLogGui);
    GuiScope scope;
    TestAdProvider provider;
    scope.gui->SetGuiAdProvider(&provider);
    Ptr<Node> scene(new Node());
    Ptr<LMesh> wide = Mesh("wide", {{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {0, 1, 0}}, 6);
    Ptr<VD> declaration(new VD());
    declaration->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 0, VD::HINT_DYNAMIC_READ_WRITE);
    // The effect brings its own texture coordinates, one for each of the quad's 4 vertices.
    Ptr<VertexInterface> coordinates(new VertexInterface(declaration.Get(), 4));
    Ptr<LockableEffect> effect(new LockableEffect(coordinates.Get(), nullptr));
    effect->AppendTexture(new LTexture(new FileImageDefinition("gui/free.png", "")));
    wide->AttachEffect(effect.Get());
    scene->AttachChild(wide.Get());
    scope.gui->RegisterScene(scene.Get());

    TiXmlDocument document;
    document.Parse("<e/>");
    RecordingElement element(nullptr, document.RootElement());
    Ptr<Node> banner = scope.gui->GetElementSceneObject("wide", &element);
    // The file name is the provider's ad path "ads/" joined with the ad's "banner.png".
    EXPECT_EQ(String("ads/banner.png"), FirstTextureFile(banner.Get()));
    // The slot's own picture and a copy for an element without the ad keep the free picture.
    EXPECT_EQ(String("gui/free.png"), FirstTextureFile(scene.Get()));
    // A name that climbs out of the ad folder is refused and logged. The element still gets an
    // object, which then shows the slot's own picture.
    provider.ad.file = "../../secret.png";
    Ptr<Node> refused = scope.gui->GetElementSceneObject("wide", &element);
    EXPECT_EQ(String("gui/free.png"), FirstTextureFile(refused.Get()));
    EXPECT_TRUE(log.Contains("ad picture name refused: ../../secret.png"));
    EXPECT_EQ(String("gui/free.png"), FirstTextureFile(scene.Get()));
}

TEST(GuiSystemScenesTest, WrappingANodeKeepsItsChildrenAndItsPlace)
{
    GuiScope scope;
    Ptr<Node> stackNode(new Node());
    stackNode->SetName("stack");
    Ptr<Node> a(new Node());
    Ptr<Node> b(new Node());
    stackNode->AttachChild(a.Get());
    stackNode->AttachChild(b.Get());
    Node* root = scope.gui->GetSceneRoot();
    // This sibling puts the stack's node at index 1, so finding the wrapper at index 1 below shows
    // that it takes over the old node's slot and keeps the drawing order.
    root->AttachChild(new Node());
    root->AttachChild(stackNode.Get());

    Ptr<Node> wrapper = scope.gui->WrapSceneNode(stackNode.Get());
    ASSERT_NE(nullptr, dynamic_cast<GeometryNode*>(wrapper.Get()));
    EXPECT_EQ(String("stack"), wrapper->GetName());
    // The children are the same objects, in the same order. They are moved rather than copied, so
    // the old node ends up empty and without a parent.
    EXPECT_EQ(a.Get(), wrapper->GetChild(0));
    EXPECT_EQ(b.Get(), wrapper->GetChild(1));
    EXPECT_EQ(wrapper.Get(), root->GetChild(1));
    EXPECT_EQ(nullptr, stackNode->GetParent());
    EXPECT_EQ(0, stackNode->GetUsedQuantity());
}

} // namespace GuiSystemScenesTestLocal
