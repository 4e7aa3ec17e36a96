// Eco types: attribute defaults written back, incarnation picking by weight,
// model paths followed through the model scene, instantiation clamped.
#include "effects/eco/EcoType.h"

#include "core/math/MwcRandom.h"
#include "scene/Node.h"
#include "scene/geometry/LMesh.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <memory>
#include <string>

namespace EcoTypeTestLocal {

using namespace Ro3;

// An incarnation that keeps the model its path names.
class PlainIncarnation : public EcoIncarnation {
public:
    // The last argument is the path used when the element has no model attribute. When the path
    // leads to no model, nothing is appended and the count stays at 0.
    PlainIncarnation(TiXmlElement* element, Node* modelScene)
    {
        if (Spatial* model = ReadCommon(element, modelScene, "pPlane1"))
            AppendModel(model);
    }
};

// The smallest type that can be read: it only supplies the incarnation, so the tests exercise the
// reading and picking of the base class. Nothing is drawn at random here, which is why the
// generator is ignored.
class PlainType : public EcoType {
protected:
    EcoIncarnation* CreateIncarnation(TiXmlElement* element, Node* modelScene, MwcRandom& /*random*/) override
    {
        return new PlainIncarnation(element, modelScene);
    }
};

// A scene holding group/"a b"/<mesh named model> and pPlane1/<mesh>.
Ptr<Node> ModelScene()
{
    Ptr<Node> scene(new Node());
    Ptr<Node> group(new Node());
    group->SetName("group");
    Ptr<Node> holder(new Node());
    // The slash is part of the name, so a path can reach this node only by quoting it.
    holder->SetName("a/b");
    Ptr<LMesh> mesh(new LMesh(3, 3, 0, 0, 0));
    mesh->SetName("model");
    holder->AttachChild(mesh.Get());
    group->AttachChild(holder.Get());
    scene->AttachChild(group.Get());
    Ptr<Node> plane(new Node());
    plane->SetName("pPlane1");
    Ptr<LMesh> planeMesh(new LMesh(6, 4, 0, 0, 0));
    planeMesh->SetName("plane");
    plane->AttachChild(planeMesh.Get());
    scene->AttachChild(plane.Get());
    return scene;
}

// The document ends with this function while the type lives on. A test that looks at attributes
// written back therefore has to parse a document of its own.
std::unique_ptr<PlainType> Read(const char* xml, Node* scene)
{
    TiXmlDocument document;
    document.Parse(xml);
    auto type = std::make_unique<PlainType>();
    MwcRandom random(1);
    type->ReadXml(document.RootElement(), scene, random);
    return type;
}

TEST(EcoType, MissingAttributesTakeTheirDefaultsAndAreWrittenBack)
{
    TiXmlDocument document;
    document.Parse("<type><incarnation/></type>");
    PlainType type;
    MwcRandom random(1);
    // The scene is null, so no model can be found, yet the attributes are still read and
    // completed.
    type.ReadXml(document.RootElement(), nullptr, random);
    EXPECT_EQ(type.GetName(), String("<not set>"));
    EXPECT_EQ(type.GetLikeliness(), 0.0f);
    EXPECT_EQ(type.GetInfectionRate(), 0.0f);
    EXPECT_EQ(type.GetInfectionRadius(), 0.0f);
    EXPECT_STREQ(document.RootElement()->Attribute("name"), "<not set>");
    EXPECT_NE(document.RootElement()->Attribute("infectionradius"), nullptr);
    ASSERT_EQ(type.GetIncarnationCount(), 1);
    EXPECT_EQ(type.GetIncarnation(0)->GetName(), String("<not set>"));
    // The default path handed over by the incarnation is written back in the same way as the other
    // defaults.
    EXPECT_STREQ(document.RootElement()->FirstChildElement()->Attribute("model"), "pPlane1");
}

// The child element is called "i" here and "incarnation" in the test above; either one yields an
// incarnation.
TEST(EcoType, AttributesAreRead)
{
    auto type = Read("<type name=\"firs\" likeliness=\"2.5\" infectionrate=\"0.3\" infectionradius=\"12\">"
                     "<i name=\"fir\" likeliness=\"1\" area=\"4\"/></type>",
                     nullptr);
    EXPECT_EQ(type->GetName(), String("firs"));
    EXPECT_FLOAT_EQ(type->GetLikeliness(), 2.5f);
    EXPECT_FLOAT_EQ(type->GetInfectionRate(), 0.3f);
    EXPECT_FLOAT_EQ(type->GetInfectionRadius(), 12.0f);
    ASSERT_EQ(type->GetIncarnationCount(), 1);
    EXPECT_FLOAT_EQ(type->GetIncarnation(0)->GetArea(), 4.0f);
}

// The number u is a share of the total weight, and the incarnation is the one whose stretch of the
// running sum it falls in.
TEST(EcoType, IncarnationsArePickedByTheirWeights)
{
    struct Case {
        const char* xml;
        double u;
        int expected; // index, -1 for none
    };
    // With weights 1 and 3 the total is 4. A u of 0.25 lands on 1.0, the end of the first stretch,
    // which still counts as the first; 0.2500001 lands just beyond it and picks the second.
    const Case cases[] = {
        {"<t><i likeliness=\"1\"/><i likeliness=\"3\"/></t>", 0.0, 0},
        {"<t><i likeliness=\"1\"/><i likeliness=\"3\"/></t>", 0.25, 0},
        {"<t><i likeliness=\"1\"/><i likeliness=\"3\"/></t>", 0.2500001, 1},
        {"<t><i likeliness=\"1\"/><i likeliness=\"3\"/></t>", 1.0, 1},
        // All weights 0: the first always.
        {"<t><i/><i/></t>", 0.7, 0},
        {"<t><i/><i/></t>", 1.0, 0},
        // A weight of 0 after a positive one is never reached.
        {"<t><i likeliness=\"2\"/><i likeliness=\"0\"/></t>", 1.0, 0},
        // Weights that do not add up exactly in single precision still reach
        // the last one at u = 1.
        {"<t><i likeliness=\"0.1\"/><i likeliness=\"0.2\"/><i likeliness=\"0.7\"/></t>", 1.0, 2},
        // A negative weight counts as 0 instead of pulling the sum back.
        {"<t><i likeliness=\"-5\"/><i likeliness=\"1\"/></t>", 0.5, 1},
        // No incarnation: none.
        {"<t/>", 0.5, -1},
    };
    for (const Case& c : cases) {
        auto type = Read(c.xml, nullptr);
        EcoIncarnation* picked = type->PickIncarnation(c.u);
        // An expected index of -1 stands for a null result. Comparing pointers shows that the very
        // incarnation held by the type is returned, not an equal one.
        EcoIncarnation* expected = c.expected < 0 ? nullptr : type->GetIncarnation(c.expected);
        EXPECT_EQ(picked, expected) << c.xml << " u=" << c.u;
    }
}

// A weight that is not a number must add nothing. If it were summed, the total would no longer be
// a number and could not equal 4.
TEST(EcoType, TheTotalWeightSumsTheIncarnations)
{
    auto type = Read("<t><i likeliness=\"1\"/><i likeliness=\"3\"/><i likeliness=\"nan\"/></t>", nullptr);
    EXPECT_FLOAT_EQ(type->GetTotalIncarnationWeight(), 4.0f);
}

TEST(EcoType, ModelPathsFollowTheSceneOneLevelPerName)
{
    Ptr<Node> scene = ModelScene();
    // A path leads to a node, and the model is that node's first child. The first path goes
    // through "group" to "a/b" and yields the mesh "model"; the element without a path falls back
    // to "pPlane1" and yields "plane".
    auto type = Read("<t><i model='group/\"a/b\"'/><i/><i model='group'/><i model='group/missing'/>"
                     "<i model='group/\"a/b\"/model'/></t>",
                     scene.Get());
    ASSERT_EQ(type->GetIncarnationCount(), 5);
    ASSERT_EQ(type->GetIncarnation(0)->GetModelCount(), 1);
    EXPECT_EQ(type->GetIncarnation(0)->GetModel(0)->GetName(), String("model"));
    ASSERT_EQ(type->GetIncarnation(1)->GetModelCount(), 1);
    EXPECT_EQ(type->GetIncarnation(1)->GetModel(0)->GetName(), String("plane"));
    // "group" is a Node whose first child is the node "a/b".
    ASSERT_EQ(type->GetIncarnation(2)->GetModelCount(), 1);
    EXPECT_EQ(type->GetIncarnation(2)->GetModel(0)->GetName(), String("a/b"));
    // A name that is not found gives no model at all, neither the last node reached nor the
    // default.
    EXPECT_EQ(type->GetIncarnation(3)->GetModelCount(), 0);
    // The mesh itself is not a Node: no model.
    EXPECT_EQ(type->GetIncarnation(4)->GetModelCount(), 0);
}

// The slash inside the quotes does not split, the quotes themselves are dropped, and the empty
// name between the two slashes is left out. That makes three names, not four or five.
TEST(EcoType, SplittingAPathKeepsQuotedNamesWhole)
{
    const Array<String> names = EcoIncarnation::SplitModelPath("trees/\"fir/big\"//top");
    ASSERT_EQ(names.GetQuantity(), 3);
    EXPECT_EQ(names[0], String("trees"));
    EXPECT_EQ(names[1], String("fir/big"));
    EXPECT_EQ(names[2], String("top"));
}

TEST(EcoType, InstantiateCopiesTheModelAndClampsTheIndex)
{
    TiXmlElement element("i");
    PlainIncarnation incarnation(&element, nullptr);
    // There is neither a model attribute nor a scene, so the list is empty and the result is null.
    EXPECT_FALSE(incarnation.Instantiate(0.5));
    for (int i = 0; i < 3; ++i) {
        Ptr<LMesh> mesh(new LMesh(3, 3, 0, 0, 0));
        mesh->SetName(String(("m" + std::to_string(i)).c_str()));
        incarnation.AppendModel(mesh.Get());
    }
    struct Case {
        double u;
        const char* name;
    };
    // With three models u is scaled by 3 and cut to an index: 0.34 gives 1.02 and so 1, 0.99 gives
    // 2.97 and so 2. A u of 1.0 would give 3, one past the end, and is held at 2. Values outside 0
    // to 1 are held at the nearest end.
    const Case cases[] = {{0.0, "m0"}, {0.34, "m1"}, {0.99, "m2"}, {1.0, "m2"}, {-3.0, "m0"}, {7.0, "m2"}};
    for (const Case& c : cases) {
        Ptr<Spatial> copy = incarnation.Instantiate(c.u);
        ASSERT_TRUE(copy) << c.u;
        EXPECT_EQ(copy->GetName(), String(c.name)) << c.u;
        EXPECT_NE(copy.Get(), incarnation.GetModel(0));
        EXPECT_NE(copy.Get(), incarnation.GetModel(2));
    }
    // An index past the end is held at the last model in the same way.
    EXPECT_EQ(incarnation.InstantiateModel(42)->GetName(), String("m2"));
}

// A null model takes up a place in the list and is counted, so a count above 0 does not promise a
// copy. Callers have to check the pointer they get.
TEST(EcoType, AnEmptyEntryInstantiatesNothing)
{
    TiXmlElement element("i");
    PlainIncarnation incarnation(&element, nullptr);
    incarnation.AppendModel(nullptr);
    EXPECT_EQ(incarnation.GetModelCount(), 1);
    EXPECT_FALSE(incarnation.InstantiateModel(0));
}

} // namespace EcoTypeTestLocal
