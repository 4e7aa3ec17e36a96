/*
 * Checks where layouts put their children and how large they make them. Each test builds a tree
 * from markup, runs ScaleWidth on the root with the available width, and then reads positions and
 * sizes, which are relative to the parent. Widths and borders in the markup are fractions that
 * scale with the width on offer. Leaves without a height come out as high as they are wide, so
 * many expected heights follow from widths. Further tests cover attribute parsing, layers,
 * repeated passes and the scene nodes.
 */
#include "gui/layout/GuiLayout.h"

#include "gui/GuiTestSupport.h"
#include "scene/Node.h"
#include "core/system/LogCategories.h"
#include "scene/Node.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace GuiLayoutTestLocal {

using namespace Ro3;
using namespace Ro3GuiTest;

// Marks a value that a case doesn't check. NaN is unequal even to itself, so it has to be detected
// with isnan; a comparison with == would never match.
constexpr float kSkip = std::numeric_limits<float>::quiet_NaN();
// Window 1024 x 768 with pixel aspect 1: a pixel is 1 / 768 both ways.
constexpr float kPixel = 1.0f / 768.0f;

// Expected placement of one element, with x and y measured from its parent's corner. Any of the
// four numbers may be kSkip.
struct Expectation {
    const char* id;
    float x;
    float y;
    float width;
    float height;
};

struct LayoutCase {
    const char* name;
    const char* xml;
    // The width handed to the root. Fractions are taken from it: with 0.5 available, a border of
    // 0.05 becomes 0.025, which leaves 0.45 inside, and a child of width 0.5 gets 0.225.
    float available;
    std::vector<Expectation> expected;
};

TEST(GuiLayoutTest, PlacesAndSizesChildren)
{
    // Spread puts the free width between the children: 1 - 3 x 0.2 = 0.4 makes two gaps of 0.2, so
    // b starts at 0.4. Centring halves the free height, (0.5 - 0.2) / 2 = 0.15. At the bottom, two
    // children of 0.2 and a spacing of 0.05 take 0.45 of 0.6, so a starts at 0.15 and b at 0.15 +
    // 0.2 + 0.05 = 0.4. A child without a width gets what the others leave, 1 - 0.3 - 0.2 = 0.5.
    const LayoutCase cases[] = {
        {"requested width and the rest of the row",
         "<tr id='row'><td id='a' width='0.3'/><td id='b'/></tr>",
         1.0f,
         {{"a", 0.0f, 0.0f, 0.3f, kSkip}, {"b", 0.3f, 0.0f, 0.7f, kSkip}}},
        {"spread row of three",
         "<tr id='row' spread='yes'><e id='a' width='0.2'/><e id='b' width='0.2'/><e id='c' width='0.2'/></tr>",
         1.0f,
         {{"a", 0.0f, kSkip, 0.2f, 0.2f}, {"b", 0.4f, kSkip, 0.2f, kSkip}, {"c", 0.8f, kSkip, 0.2f, kSkip}}},
        {"centred column shorter than its height",
         "<layout id='col' height='0.5' valign='center'><e id='a' width='0.2'/></layout>",
         1.0f,
         {{"col", kSkip, kSkip, 1.0f, 0.5f}, {"a", 0.0f, 0.15f, 0.2f, 0.2f}}},
        {"ignoreLayoutHeight takes no vertical room",
         "<layout id='col'><e id='a' width='0.2' ignoreLayoutHeight='1'/><e id='b' width='0.1'/></layout>",
         1.0f,
         {{"col", kSkip, kSkip, kSkip, 0.1f}}},
        {"borders scale with the available width",
         "<layout id='col' border='0.05'><e id='a' width='0.5'/></layout>",
         0.5f,
         {{"col", kSkip, kSkip, 0.5f, kSkip}, {"a", 0.025f, 0.025f, 0.225f, 0.225f}}},
        {"child without height takes the free height",
         "<layout id='col' height='0.6'><e id='a' width='0.2'/><layout id='filler'/></layout>",
         1.0f,
         {{"a", 0.0f, 0.0f, 0.2f, 0.2f}, {"filler", 0.0f, 0.2f, 1.0f, 0.4f}}},
        {"leaf children of a row share what the others leave",
         "<tr id='row'><e id='a' width='0.3'/><e id='b'/><e id='c' width='0.2'/></tr>",
         1.0f,
         {{"a", 0.0f, kSkip, 0.3f, kSkip}, {"b", 0.3f, kSkip, 0.5f, 0.5f}, {"c", 0.8f, kSkip, 0.2f, kSkip}}},
        {"a spread row wider than its width gets no negative gaps",
         "<tr id='row' spread='yes'><e id='a' width='0.5'/><e id='b' width='0.5'/><e id='c' width='0.5'/></tr>",
         1.0f,
         {{"a", 0.0f, kSkip, 0.5f, kSkip}, {"b", 0.5f, kSkip, 0.5f, kSkip}, {"c", 1.0f, kSkip, 0.5f, kSkip}}},
        {"a spread column whose content outgrows it gets no negative gap",
         "<layout id='col' spread='yes'><e id='a' width='0.2'/><e id='b' width='0.3' ignoreLayoutHeight='1'/>"
         "</layout>",
         1.0f,
         {{"a", kSkip, 0.0f, kSkip, 0.2f}, {"b", kSkip, 0.2f, kSkip, 0.3f}}},
        {"spacing counts in a bottom-aligned column",
         "<layout id='col' height='0.6' valign='bottom' spacing='0.05'><e id='a' width='0.2'/>"
         "<e id='b' width='0.2'/></layout>",
         1.0f,
         {{"col", kSkip, kSkip, kSkip, 0.6f}, {"a", kSkip, 0.15f, kSkip, kSkip}, {"b", kSkip, 0.4f, kSkip, kSkip}}},
        {"centred and right aligned in a column",
         "<layout id='col' halign='right'><e id='a' width='0.2'/><e id='b' width='0.4'/></layout>",
         1.0f,
         {{"a", 0.8f, 0.0f, kSkip, kSkip}, {"b", 0.6f, 0.2f, kSkip, kSkip}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case, so one case's elements and state can't carry over into the
        // next.
        GuiScope scope;
        Tree tree(c.xml);
        tree.root->ScaleWidth(c.available);
        for (const Expectation& e : c.expected) {
            SCOPED_TRACE(e.id);
            GuiElement* element = tree.Find(e.id);
            // A missing id ends the whole test, not just this case, because the pointer is used
            // right below.
            ASSERT_NE(nullptr, element);
            // Two pixels, about 0.0026. The expected values are exact fractions, which need not
            // fall on whole pixels.
            const float tolerance = 2.0f * kPixel;
            if (!std::isnan(e.x)) {
                EXPECT_NEAR(e.x, element->GetX(), tolerance);
            }
            if (!std::isnan(e.y)) {
                EXPECT_NEAR(e.y, element->GetY(), tolerance);
            }
            if (!std::isnan(e.width)) {
                EXPECT_NEAR(e.width, element->GetWidth(), tolerance);
            }
            if (!std::isnan(e.height)) {
                EXPECT_NEAR(e.height, element->GetHeight(), tolerance);
            }
        }
    }
}

TEST(GuiLayoutTest, ReadsItsAttributes)
{
    GuiScope scope;
    // An empty row shows the defaults: the tag alone makes it horizontal, with left and top
    // alignment and no spacing.
    Tree plain("<tr/>");
    GuiLayout* row = dynamic_cast<GuiLayout*>(plain.root.get());
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(GuiLayout::DIRECTION_HORIZONTAL, row->GetDirection());
    EXPECT_EQ(GuiLayout::HALIGN_LEFT, row->GetHAlign());
    EXPECT_EQ(GuiLayout::VALIGN_TOP, row->GetVAlign());
    EXPECT_FLOAT_EQ(0.0f, row->GetSpacing());

    // The border attribute sets all four sides, and borderTop replaces it for the top alone. The
    // direction attribute overrides the one the tag implies.
    Tree full("<td halign='center' valign='bottom' border='0.1' borderTop='0.2' spacing='0.01' "
              "direction='layered'/>");
    GuiLayout* layout = dynamic_cast<GuiLayout*>(full.root.get());
    ASSERT_NE(nullptr, layout);
    EXPECT_EQ(GuiLayout::HALIGN_CENTER, layout->GetHAlign());
    EXPECT_EQ(GuiLayout::VALIGN_BOTTOM, layout->GetVAlign());
    EXPECT_FLOAT_EQ(0.1f, layout->GetBorderLeft());
    EXPECT_FLOAT_EQ(0.1f, layout->GetBorderRight());
    EXPECT_FLOAT_EQ(0.2f, layout->GetBorderTop());
    EXPECT_FLOAT_EQ(0.1f, layout->GetBorderBottom());
    EXPECT_FLOAT_EQ(0.01f, layout->GetSpacing());
    EXPECT_EQ(GuiLayout::DIRECTION_LAYERED, layout->GetDirection());

    // The spread attribute acts along the layout's own direction, so it sets the vertical
    // alignment in a column and the horizontal one in a row.
    Tree spreadColumn("<layout spread='yes'/>");
    EXPECT_EQ(GuiLayout::VALIGN_SPREAD, dynamic_cast<GuiLayout*>(spreadColumn.root.get())->GetVAlign());
    Tree spreadRow("<tr spread='yes'/>");
    EXPECT_EQ(GuiLayout::HALIGN_SPREAD, dynamic_cast<GuiLayout*>(spreadRow.root.get())->GetHAlign());
}

TEST(GuiLayoutTest, LayeredChildrenLieOnTopOfOneAnother)
{
    GuiScope scope;
    Tree tree("<layout id='stack' direction='layered' halign='center'>"
              "<e id='back' width='0.8'/><e id='front' width='0.4'/></layout>");
    const float height = tree.root->ScaleWidth(1.0f);
    // The height is that of the tallest child, 0.8, not the sum 0.8 + 0.4 that a column would
    // give.
    EXPECT_NEAR(0.8f, height, 2.0f * kPixel);
    // Each child is centred by itself: (1 - 0.8) / 2 = 0.1 for the back one and (1 - 0.4) / 2 =
    // 0.3 for the front one.
    EXPECT_NEAR(0.1f, tree.Find("back")->GetX(), 2.0f * kPixel);
    EXPECT_NEAR(0.3f, tree.Find("front")->GetX(), 2.0f * kPixel);
    EXPECT_NEAR(0.0f, tree.Find("back")->GetY(), 2.0f * kPixel);
    EXPECT_NEAR(0.0f, tree.Find("front")->GetY(), 2.0f * kPixel);
}

TEST(GuiLayoutTest, ChildrenOnAnotherLayerFormTheirOwnGroup)
{
    GuiScope scope;
    Tree tree("<layout id='col'><e id='a' width='0.2'/><e id='b' width='0.2'/>"
              "<e id='overlay' width='0.5' layer='1'/></layout>");
    tree.root->ScaleWidth(1.0f);
    EXPECT_NEAR(0.0f, tree.Find("a")->GetY(), 2.0f * kPixel);
    EXPECT_NEAR(0.2f, tree.Find("b")->GetY(), 2.0f * kPixel);
    // The overlay starts at the top again instead of below b.
    EXPECT_NEAR(0.0f, tree.Find("overlay")->GetY(), 2.0f * kPixel);
    // The two layers are 0.2 + 0.2 = 0.4 and 0.5 high. The parent takes the larger value instead
    // of adding them.
    EXPECT_NEAR(0.5f, tree.root->GetHeight(), 2.0f * kPixel);
}

TEST(GuiLayoutTest, LayingOutAgainGivesTheSameSizes)
{
    GuiScope scope;
    // The second pass scales from the template's widths and borders, not from the first pass's results.
    Tree tree("<tr id='row' width='0.8' border='0.1'><e id='a' width='0.5'/><td id='b' border='0.1'>"
              "<e id='c' width='0.5'/></td></tr>");
    // Both passes expect the same numbers. If a pass scaled its own results, the width of 0.8
    // would shrink to 0.64 in the second one.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        tree.root->ScaleWidth(1.0f);
        GuiLayout* row = tree.Find<GuiLayout>("row");
        ASSERT_NE(nullptr, row);
        // The row takes 0.8 of the available 1.0, and its border is 0.1 of that same 1.0, not of
        // the row's own width. That leaves 0.8 - 2 x 0.1 = 0.6 inside.
        EXPECT_NEAR(0.8f, row->GetWidth(), 1e-5f);
        EXPECT_NEAR(0.1f, row->GetBorderLeft(), 1e-5f);
        // Inner width 0.6: a takes half of it, b the rest.
        EXPECT_NEAR(0.3f, tree.Find("a")->GetWidth(), 1e-5f);
        GuiLayout* b = tree.Find<GuiLayout>("b");
        ASSERT_NE(nullptr, b);
        EXPECT_NEAR(0.3f, b->GetWidth(), 1e-5f);
        // b's border scales with the row's inner width: 0.1 x 0.6 = 0.06, although b itself is
        // just 0.3 wide.
        EXPECT_NEAR(0.06f, b->GetBorderLeft(), 1e-5f);
        // b's inner width 0.3 - 2 x 0.06: c takes half of it, inside b's border.
        EXPECT_NEAR(0.09f, tree.Find("c")->GetWidth(), 1e-5f);
        EXPECT_NEAR(0.06f, tree.Find("c")->GetX(), 1e-5f);
    }
}

TEST(GuiLayoutTest, EachLayerIsLaidOutOncePerPass)
{
    GuiScope scope;
    // Eight children on alternating layers make eight groups, four of each layer.
    Tree tree("<layout id='col'><e id='a0' width='0.1'/><e id='b0' width='0.1' layer='1'/>"
              "<e id='a1' width='0.1'/><e id='b1' width='0.1' layer='1'/><e id='a2' width='0.1'/>"
              "<e id='b2' width='0.1' layer='1'/><e id='a3' width='0.1'/><e id='b3' width='0.1' layer='1'/>"
              "</layout>");
    tree.root->ScaleWidth(1.0f);
    for (const char* id : {"a0", "b0", "a1", "b1", "a2", "b2", "a3", "b3"}) {
        SCOPED_TRACE(id);
        RecordingElement* element = tree.Find<RecordingElement>(id);
        ASSERT_NE(nullptr, element);
        // Measuring a layer again for each of its groups would count four calls here. In nested
        // layouts such repeats would multiply with the depth.
        EXPECT_EQ(1, element->scaleWidthCalls);
        EXPECT_EQ(1, element->expandHeightCalls);
    }
    // Each layer is still a column of its own.
    EXPECT_NEAR(0.0f, tree.Find("a0")->GetY(), 2.0f * kPixel);
    EXPECT_NEAR(0.0f, tree.Find("b0")->GetY(), 2.0f * kPixel);
    // Three children of the same layer, each 0.1 high, lie above the last one. The children of the
    // other layer in between take no room in this column.
    EXPECT_NEAR(0.3f, tree.Find("a3")->GetY(), 2.0f * kPixel);
    EXPECT_NEAR(0.3f, tree.Find("b3")->GetY(), 2.0f * kPixel);
    // Both layers are 4 x 0.1 = 0.4 high, so the parent is 0.4 high and not 0.8.
    EXPECT_NEAR(0.4f, tree.root->GetHeight(), 2.0f * kPixel);
}

TEST(GuiLayoutTest, SceneNodesFollowTheLayout)
{
    GuiScope scope;
    Tree tree("<tr id='row'><td id='a' width='0.25'/><td id='b'/></tr>");
    tree.root->ScaleWidth(1.0f);
    GuiElement* b = tree.Find("b");
    ASSERT_NE(nullptr, b->GetSceneNode());
    // The node is named "<layout>" even though the element was written as a td, so the name
    // doesn't tell the tags apart.
    EXPECT_EQ(String("<layout>"), b->GetSceneNode()->GetName());
    // The node's local translation repeats the element's x within its parent, 0.25 after the first
    // cell. As the nodes are nested like the elements, moving a parent node carries its children
    // along.
    EXPECT_NEAR(0.25f, b->GetSceneNode()->GetLocal().GetTranslate().x, 1e-6f);
    EXPECT_EQ(tree.root->GetSceneNode(), b->GetSceneNode()->GetParent());
}

} // namespace GuiLayoutTestLocal
