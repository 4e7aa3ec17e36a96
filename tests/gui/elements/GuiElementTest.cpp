/*
 * Checks how a GUI element reads its XML attributes, places and sizes itself, reacts to the
 * pointer and keeps its scene node aligned to window pixels. Tests start with a GuiScope, whose
 * system width, height and aspect some of them change before measuring. Most then pass a
 * TiXmlDocument and a snippet of XML to Make, which returns an element that has finished reading
 * and owns a scene node. Tests that need an earlier state, a picture aspect or a content node
 * construct the element directly. Where many inputs share one rule, a table of cases is looped
 * over, with SCOPED_TRACE naming the failing row.
 */
#include "gui/elements/GuiElement.h"

#include "gui/GuiTestSupport.h"
#include "gui/system/GuiFunctions.h"
#include "render/states/FogState.h"
#include "scene/Node.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>

namespace GuiElementTestLocal {

using namespace Ro3;
using namespace Ro3GuiTest;

// An element with its own picture aspect, as images and texts set theirs.
class AspectElement : public GuiElement {
public:
    // The attribute reader is not released and no scene node is built here, so this class suits
    // only tests of measures such as ScaleWidth, which work on the width read during construction.
    AspectElement(TiXmlElement* xml, float aspect) : GuiElement(nullptr, xml) { SetAspect(aspect); }
};

// An element with a content node built in window pixels, as texts and images have.
class ContentElement : public GuiElement {
public:
    // The scene node has to be built before the content is attached, because GetSceneNode() is
    // dereferenced here. The content must already be a child when SetContentNode registers it.
    explicit ContentElement(TiXmlElement* xml) : GuiElement(nullptr, xml)
    {
        ReleaseAttributeReader();
        BuildSceneNode();
        Ptr<Node> content(new Node());
        GetSceneNode()->AttachChild(content.Get());
        SetContentNode(content.Get());
    }
};

// Takes an element through its setup in order: parse, construct (which reads the attributes),
// release the reader, build the scene node. The caller owns the document and should declare it
// before the element, so that it is destroyed after it.
std::unique_ptr<RecordingElement> Make(TiXmlDocument& document, const char* xml)
{
    document.Parse(xml);
    std::unique_ptr<RecordingElement> element(new RecordingElement(nullptr, document.RootElement()));
    element->ReleaseAttributeReader();
    element->BuildSceneNode();
    return element;
}

TEST(GuiElementTest, ReadsTheAttributesEveryElementHas)
{
    GuiScope scope;
    TiXmlDocument document;
    auto element = Make(document, "<e id='name' x='0.1' y='-0.2' width='0.5' height='0.25' tooltip='tip_key' "
                                  "tooltipHud='hud' tooltipOpen='0.5' tooltipClose='4' userid='user' "
                                  "notifyhover='both' layer='3' ignoreLayoutHeight='1'/>");
    EXPECT_EQ(String("name"), element->GetId());
    EXPECT_FLOAT_EQ(0.1f, element->GetX());
    EXPECT_FLOAT_EQ(-0.2f, element->GetY());
    EXPECT_FLOAT_EQ(0.5f, element->GetWidth());
    EXPECT_FLOAT_EQ(0.25f, element->GetHeight());
    EXPECT_FLOAT_EQ(0.5f, element->GetRequestedWidth());
    EXPECT_FLOAT_EQ(0.25f, element->GetRequestedHeight());
    EXPECT_EQ(String("tip_key"), element->GetTooltip());
    EXPECT_EQ(String("hud"), element->GetTooltipHud());
    EXPECT_FLOAT_EQ(0.5f, element->GetTooltipOpenDelay());
    EXPECT_FLOAT_EQ(4.0f, element->GetTooltipCloseDelay());
    EXPECT_EQ(String("user"), element->GetUserId());
    EXPECT_EQ(GuiElement::NOTIFY_BOTH, element->GetNotifyHover());
    EXPECT_EQ(3, element->GetLayer());
    EXPECT_TRUE(element->IgnoresLayoutHeight());
    // A last mouse position of -1 means that no pointer position is remembered, as in a new
    // element.
    EXPECT_FLOAT_EQ(-1.0f, element->GetLastMouseX());
    EXPECT_FLOAT_EQ(-1.0f, element->GetLastMouseY());
    EXPECT_TRUE(element->IsPixelExact());
    EXPECT_FLOAT_EQ(1.0f, element->GetAspect());
    EXPECT_FALSE(element->IsMouseOver());
}

TEST(GuiElementTest, MissingAttributesTakeTheRootDefaultsThenTheBuiltInOnes)
{
    {
        GuiScope scope("<gui tooltipHud='hint' tooltipOpen='0.5' tooltipClose='3'/>");
        TiXmlDocument document;
        auto element = Make(document, "<e/>");
        EXPECT_EQ(String("hint"), element->GetTooltipHud());
        EXPECT_FLOAT_EQ(0.5f, element->GetTooltipOpenDelay());
        EXPECT_FLOAT_EQ(3.0f, element->GetTooltipCloseDelay());
        // A missing width acts as 1 and a missing height as 0, but both requested sizes stay 0.
        // That lets code tell a width that was not given from one written as 1.
        EXPECT_FLOAT_EQ(1.0f, element->GetWidth());
        EXPECT_FLOAT_EQ(0.0f, element->GetHeight());
        EXPECT_FLOAT_EQ(0.0f, element->GetRequestedWidth());
        EXPECT_FLOAT_EQ(0.0f, element->GetRequestedHeight());
        EXPECT_EQ(0, element->GetLayer());
        EXPECT_EQ(GuiElement::NOTIFY_NONE, element->GetNotifyHover());
    }
    GuiScope scope;
    TiXmlDocument document;
    auto element = Make(document, "<e/>");
    EXPECT_EQ(String("tooltip"), element->GetTooltipHud());
    EXPECT_FLOAT_EQ(0.0f, element->GetTooltipOpenDelay());
    EXPECT_FLOAT_EQ(2.0f, element->GetTooltipCloseDelay());
}

// Range checks only log and do not clamp: the width stays 1.5, and the close delay stays 1
// although the open delay is 2.
TEST(GuiElementTest, OutOfRangeValuesAreReportedButStayInEffect)
{
    GuiScope scope;
    // The capture must exist before the element is made, because the range messages are logged
    // while the attributes are being read.
    LogCapture log(gLogXml);
    TiXmlDocument document;
    auto element = Make(document, "<e width='1.5' tooltipOpen='2' tooltipClose='1'/>");
    EXPECT_FLOAT_EQ(1.5f, element->GetWidth());
    EXPECT_FLOAT_EQ(1.5f, element->GetRequestedWidth());
    EXPECT_FLOAT_EQ(1.0f, element->GetTooltipCloseDelay());
    EXPECT_TRUE(log.Contains("Float-Attribute was above Maximum."));
    EXPECT_TRUE(log.Contains("Float-Attribute was below Minimum."));
}

TEST(GuiElementTest, UnreadAttributesAreReportedWhenTheReaderIsReleased)
{
    GuiScope scope;
    LogCapture log(gLogXml);
    TiXmlDocument document;
    document.Parse("<e id='a' colour='red'/>");
    // Constructed directly because Make would release the reader at once, and the log has to be
    // checked both before and after the release.
    RecordingElement element(nullptr, document.RootElement());
    EXPECT_FALSE(log.Contains("undefined Attribute."));
    // Releasing is the point at which leftover attributes can be known, since by then everything
    // the element understands has been read. The result is false because colour was never asked
    // for.
    EXPECT_FALSE(element.ReleaseAttributeReader());
    EXPECT_TRUE(log.Contains("undefined Attribute."));
    EXPECT_TRUE(log.Contains("colour"));
}

// A '#' stands for a run of digits that may be empty, so a#c matches both a12c and ac, and a lone
// '*' matches every id. The pattern has to cover the whole id: a12cd fails on its extra d, and abc
// fails against abcdef# because it ends before the fixed part does.
TEST(GuiElementTest, MatchesIdPatterns)
{
    const struct {
        const char* id;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"a12c", "a#c", true},   {"a12d", "a#c", false}, {"ac", "a#c", true},     {"a12", "a#c", false},
        {"a12cd", "a#c", false}, {"b12c", "a#c", false}, {"row0", "row#", true},  {"row12", "row#", true},
        {"row", "row#", true},   {"rowx", "row#", false}, {"ro", "row#", false},  {"row1", "row", false},
        {"row1", "row1", true},  {"", "*", true},        {"anything", "*", true}, {"", "#", true},
        {"7", "#", true},        {"x", "#", false},      {"a", "a", true},        {"a", "b", false},
        {"a1", "a#c#", false},   {"", "", true},         {"abc", "abcdef#", false},
    };
    GuiScope scope;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " ~ " + c.pattern);
        TiXmlDocument document;
        auto element = Make(document, (std::string("<e id='") + c.id + "'/>").c_str());
        EXPECT_EQ(c.matches, element->MatchesId(c.pattern));
    }
}

// Only digits at the end of the id count, so a1b has no number and is its own base. A missing
// number reads as 0, which is why HasIdNumber is needed to tell row from row0. A number too large
// for 32 bits stops at INT32_MAX instead of wrapping.
TEST(GuiElementTest, IdNumberAndBase)
{
    const struct {
        const char* id;
        int32_t number;
        bool hasNumber;
        const char* base;
    } cases[] = {
        {"row12", 12, true, "row"}, {"row", 0, false, "row"}, {"7", 7, true, ""},
        {"", 0, false, ""},         {"a1b", 0, false, "a1b"}, {"x99999999999", INT32_MAX, true, "x"},
    };
    GuiScope scope;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        TiXmlDocument document;
        auto element = Make(document, (std::string("<e id='") + c.id + "'/>").c_str());
        EXPECT_EQ(c.number, element->GetIdNumber());
        EXPECT_EQ(c.hasNumber, element->HasIdNumber());
        String base;
        element->GetIdBase(base);
        EXPECT_EQ(String(c.base), base);
    }
}

// ScaleWidth multiplies the width by the factor, then derives the height as width divided by
// aspect. Here 0.001 / 4 = 0.00025 is less than one pixel of a 768 pixel high window, so the
// height becomes 1/768.
TEST(GuiElementTest, ScaleWidthKeepsAtLeastOnePixelOfHeight)
{
    GuiScope scope;
    TiXmlDocument document;
    document.Parse("<e width='0.001'/>");
    AspectElement element(document.RootElement(), 4.0f);
    const float height = element.ScaleWidth(1.0f);
    EXPECT_FLOAT_EQ(1.0f / 768.0f, height);
    EXPECT_FLOAT_EQ(1.0f / 768.0f, element.GetHeight());

    TiXmlDocument wideDocument;
    wideDocument.Parse("<e width='0.5'/>");
    AspectElement wide(wideDocument.RootElement(), 2.0f);
    // Above one pixel the plain result stands: 0.5 * 0.5 gives a width of 0.25, and 0.25 / 2 gives
    // a height of 0.125.
    EXPECT_FLOAT_EQ(0.125f, wide.ScaleWidth(0.5f));
    EXPECT_FLOAT_EQ(0.25f, wide.GetWidth());
}

// The return value tells whether the height changed, so a request smaller than the current height
// returns false and leaves it alone.
TEST(GuiElementTest, ExpandHeightOnlyGrows)
{
    GuiScope scope;
    TiXmlDocument document;
    auto element = Make(document, "<e height='0.2'/>");
    EXPECT_FALSE(element->ExpandHeight(0.1f));
    EXPECT_FLOAT_EQ(0.2f, element->GetHeight());
    EXPECT_TRUE(element->ExpandHeight(0.3f));
    EXPECT_FLOAT_EQ(0.3f, element->GetHeight());
}

// The element spans x from -0.2 to 0.8, yet the point at x = -0.1 is refused because it is
// negative. The far edges are exclusive: 0.79 is inside while 0.8 is not, and y = 1.0 is already
// outside.
TEST(GuiElementTest, ContainsNeverTakesNegativePoints)
{
    GuiScope scope;
    TiXmlDocument document;
    auto element = Make(document, "<e x='-0.2' y='0' width='1' height='1'/>");
    const struct {
        float x;
        float y;
        bool inside;
    } cases[] = {
        {-0.1f, 0.5f, false}, {0.1f, 0.5f, true}, {0.1f, -0.1f, false}, {0.8f, 0.5f, false},
        {0.79f, 0.99f, true}, {0.1f, 1.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(c.inside, element->Contains(c.x, c.y));
    }
}

TEST(GuiElementTest, OverlapsOnlyDeeperThanATolerance)
{
    GuiScope scope;
    const struct {
        float secondX;
        float secondY;
        bool overlaps;
    } cases[] = {
        {0.0995f, 0.0f, false}, // touching edges, 0.0005 deep
        {0.098f, 0.0f, true},   // 0.002 deep
        {0.0f, 0.0995f, false}, {0.0f, 0.05f, true}, {0.2f, 0.0f, false}, {0.05f, 0.05f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.secondX) + "," + std::to_string(c.secondY));
        TiXmlDocument first;
        TiXmlDocument second;
        auto a = Make(first, "<e x='0' y='0' width='0.1' height='0.1'/>");
        // std::to_string writes six decimals, enough to carry offsets such as 0.0995 into the XML
        // unchanged.
        auto b = Make(second, ("<e x='" + std::to_string(c.secondX) + "' y='" + std::to_string(c.secondY) +
                               "' width='0.1' height='0.1'/>")
                                  .c_str());
        // Asked in both directions, because the answer must not depend on which element is the
        // caller.
        EXPECT_EQ(c.overlaps, a->Overlaps(b.get()));
        EXPECT_EQ(c.overlaps, b->Overlaps(a.get()));
    }
}

// The mode names run opposite to what one might expect: "out" triggers the action when the pointer
// enters, and "over" when it leaves.
TEST(GuiElementTest, NotifyHoverNotifiesOnEnterForOutAndOnLeaveForOver)
{
    GuiScope scope;
    const struct {
        const char* mode;
        int enterActions;
        int leaveActions;
    } cases[] = {{"none", 0, 0}, {"over", 0, 1}, {"out", 1, 0}, {"both", 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TiXmlDocument document;
        auto element = Make(document, (std::string("<e width='0.5' height='0.5' notifyhover='") + c.mode + "'/>").c_str());
        Ptr<MouseEvent> inside(new MouseEvent(0.25f, 0.25f));
        Ptr<MouseEvent> outside(new MouseEvent(0.75f, 0.25f));
        // OnInputEvent returns false even when it changes the hover state or triggers an action,
        // so the result says nothing about hovering.
        EXPECT_FALSE(element->OnInputEvent(inside.Get()));
        EXPECT_TRUE(element->IsMouseOver());
        EXPECT_EQ(static_cast<size_t>(c.enterActions), element->actions.size());
        // A second event at the same place must not notify again; only a change between inside and
        // outside counts.
        element->OnInputEvent(inside.Get());
        EXPECT_EQ(static_cast<size_t>(c.enterActions), element->actions.size());
        EXPECT_FALSE(element->OnInputEvent(outside.Get()));
        EXPECT_FALSE(element->IsMouseOver());
        EXPECT_EQ(static_cast<size_t>(c.enterActions + c.leaveActions), element->actions.size());
        for (GuiElement* action : element->actions)
            EXPECT_EQ(element.get(), action);
    }
}

TEST(GuiElementTest, HoverNeedsAVisibleElementAndAPointer)
{
    GuiScope scope;
    TiXmlDocument document;
    auto element = Make(document, "<e width='0.5' height='0.5' notifyhover='out'/>");
    Ptr<MouseEvent> inside(new MouseEvent(0.25f, 0.25f));
    // A hidden element ignores the pointer, although the event lies within its bounds.
    element->SetVisible(false);
    EXPECT_FALSE(element->IsVisible());
    element->OnInputEvent(inside.Get());
    EXPECT_FALSE(element->IsMouseOver());

    element->SetVisible(true);
    EXPECT_TRUE(element->IsVisible());
    // This key event carries no mouse event, so there is no position to hover with and the state
    // stays as it was.
    Ptr<KeyEvent> keyboard = MakeKey(0, 28, true, nullptr);
    element->OnInputEvent(keyboard.Get());
    EXPECT_FALSE(element->IsMouseOver());

    // A mouse button's key event carries the pointer: it hovers and is remembered.
    Ptr<KeyEvent> click = MakeKey(1, 1000, true, inside.Get());
    element->OnInputEvent(click.Get());
    EXPECT_TRUE(element->IsMouseOver());
    EXPECT_FLOAT_EQ(0.25f, element->GetLastMouseX());
    EXPECT_FLOAT_EQ(0.25f, element->GetLastMouseY());
    // A plain mouse event clears the position remembered from the click, setting it back to -1.
    element->OnInputEvent(inside.Get());
    EXPECT_FLOAT_EQ(-1.0f, element->GetLastMouseX());

    TiXmlDocument plain;
    // The comma expression parses the text before RootElement() is evaluated, so the constructor
    // gets a filled document. BuildSceneNode is not called, and without a node the element is
    // invisible and SetVisible(true) has no effect.
    RecordingElement nodeless(nullptr, (plain.Parse("<e/>"), plain.RootElement()));
    EXPECT_FALSE(nodeless.IsVisible());
    nodeless.SetVisible(true);
    EXPECT_FALSE(nodeless.IsVisible());
}

TEST(GuiElementTest, LocalMousePositionAndInside)
{
    GuiScope scope;
    TiXmlDocument document;
    auto element = Make(document, "<e x='0.2' y='0.1' width='0.3' height='0.2'/>");
    Ptr<MouseEvent> mouse(new MouseEvent(0.3f, 0.2f));
    float x = 0.0f;
    float y = 0.0f;
    // The local position is the pointer minus the element's own position: 0.3 - 0.2 and 0.2 - 0.1
    // both give 0.1. A tolerance is used below because the float subtraction is not exact.
    ASSERT_TRUE(element->GetLocalMousePosition(mouse.Get(), x, y));
    EXPECT_NEAR(0.1f, x, 1e-6f);
    EXPECT_NEAR(0.1f, y, 1e-6f);
    EXPECT_TRUE(element->IsMouseInside(mouse.Get()));
    // The same mouse event is attached to a key event made with 0 and to one made with 1. The
    // first yields no local position and is not accepted, yet IsMouseInside is still true for it,
    // so the three checks are not interchangeable.
    Ptr<KeyEvent> keyboard = MakeKey(0, 28, true, mouse.Get());
    EXPECT_FALSE(element->GetLocalMousePosition(keyboard.Get(), x, y));
    EXPECT_FALSE(element->AcceptsInputEvent(keyboard.Get()));
    EXPECT_TRUE(element->IsMouseInside(keyboard.Get()));
    Ptr<KeyEvent> click = MakeKey(1, 1000, true, mouse.Get());
    EXPECT_TRUE(element->AcceptsInputEvent(click.Get()));
    // The element ends at x = 0.2 + 0.3 = 0.5, so 0.6 is beyond its right edge.
    Ptr<MouseEvent> far(new MouseEvent(0.6f, 0.2f));
    EXPECT_FALSE(element->IsMouseInside(far.Get()));
}

// The setters replace the offset and do not add to the current position. From a template x of 0.1,
// SetX(0.3) gives 0.4, and SetPosition(0, 0) afterwards returns to 0.1.
TEST(GuiElementTest, PositionIsTheTemplatePositionPlusTheOffset)
{
    GuiScope scope;
    TiXmlDocument document;
    auto element = Make(document, "<e x='0.1' y='0.2'/>");
    element->SetX(0.3f);
    EXPECT_FLOAT_EQ(0.4f, element->GetX());
    element->SetY(0.1f);
    EXPECT_FLOAT_EQ(0.3f, element->GetY());
    element->SetPosition(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(0.1f, element->GetX());
    EXPECT_FLOAT_EQ(0.2f, element->GetY());
    element->SetPosition(0.5f, 0.5f);
    // The scene node has to follow the same sum, or the element would be drawn away from where it
    // takes input: 0.1 + 0.5 = 0.6 and 0.2 + 0.5 = 0.7.
    const Vector3f& translation = element->GetSceneNode()->GetLocal().GetTranslate();
    EXPECT_FLOAT_EQ(0.6f, translation.x);
    EXPECT_FLOAT_EQ(0.7f, translation.y);
}

TEST(GuiElementTest, MaterialColorTintsThroughAFogState)
{
    GuiScope scope;
    TiXmlDocument document;
    auto element = Make(document, "<e/>");
    EXPECT_FALSE(element->HasMaterialState());
    element->SetMaterialColor(ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f), 1.0f, 2.0f);
    ASSERT_TRUE(element->HasMaterialState());
    // The cast gives null both when no fog state is attached and when the state has another type,
    // so the assertion below has to come before any field is read.
    const FogState* fog = dynamic_cast<const FogState*>(element->GetSceneNode()->GetGlobalState(GlobalState::FOG));
    ASSERT_NE(nullptr, fog);
    EXPECT_TRUE(fog->Enabled);
    EXPECT_FLOAT_EQ(0.5f, fog->Color.r);
    EXPECT_FLOAT_EQ(1.0f, fog->Start);
    EXPECT_FLOAT_EQ(2.0f, fog->End);
    // The tint does not survive an update of the scene node, so a caller that wants to keep it has
    // to set the colour again afterwards.
    element->UpdateSceneNode();
    EXPECT_FALSE(element->HasMaterialState());
}

TEST(GuiElementTest, SceneNodeIsNamedAfterTheId)
{
    GuiScope scope;
    TiXmlDocument document;
    auto element = Make(document, "<e id='start'/>");
    ASSERT_NE(nullptr, element->GetSceneNode());
    EXPECT_EQ(String("<element id=\"start\">"), element->GetSceneNode()->GetName());
    // Without developer mode there is no debug frame.
    EXPECT_EQ(nullptr, element->CreateDebugFrame(ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f)).Get());
}

TEST(GuiElementTest, ContentLiesOnWholeWindowPixelsWhenPixelExact)
{
    GuiScope scope;
    scope.system.aspect = 0.75f;
    TiXmlDocument document;
    document.Parse("<e x='0.30' y='0.25'/>");
    ContentElement element(document.RootElement());
    Node* content = element.GetContentNode();
    // Snapping works on the world transform of the content, so it has to run before the world
    // translation is read.
    element.SnapToPixels();
    // x / ratio * width: 0.3 * 0.75 * 1024 = 230.4 -> 230; y: 0.25 * 768 = 192.
    EXPECT_FLOAT_EQ(230.0f, content->GetWorld().GetTranslate().x);
    EXPECT_FLOAT_EQ(192.0f, content->GetWorld().GetTranslate().y);
    EXPECT_TRUE(content->IsWorldCurrent());

    // Without pixel exactness the content, built in window pixels, is scaled down to GUI units
    // instead: 1 / (0.75 * 768) = 1/576 across and 1/768 down. Its world transform is then no
    // longer marked current.
    element.SetPixelExact(false);
    EXPECT_FALSE(element.IsPixelExact());
    EXPECT_FALSE(content->IsWorldCurrent());
    EXPECT_FLOAT_EQ(1.0f / (0.75f * 768.0f), content->GetLocal().GetScale().x);
    EXPECT_FLOAT_EQ(1.0f / 768.0f, content->GetLocal().GetScale().y);
    // Switching back restores a scale of 1 and a current world transform without another call to
    // SnapToPixels.
    element.SetPixelExact(true);
    EXPECT_FLOAT_EQ(1.0f, content->GetLocal().GetScale().x);
    EXPECT_TRUE(content->IsWorldCurrent());
}

TEST(GuiElementTest, PixelMeasuresFollowTheWindow)
{
    GuiScope scope;
    scope.system.width = 1024;
    scope.system.height = 768;
    scope.system.aspect = 0.75f;
    // 0.5 already lies on a pixel border, for example 0.5 * 768 = 384 rows, so it must come back
    // unchanged. 0.2503 is less than half a pixel from 0.25 and is pulled to it.
    EXPECT_FLOAT_EQ(0.5f, SnapToPixelX(0.5f));
    EXPECT_FLOAT_EQ(0.5f, SnapToPixelY(0.5f));
    EXPECT_FLOAT_EQ(0.25f, SnapToPixelX(0.2503f));
    EXPECT_FLOAT_EQ(1.0f / 768.0f, GetPixelHeight());
    EXPECT_FLOAT_EQ(0.75f / 768.0f, GetPixelAspectPerHeight());
}

// Width, height and aspect all serve as divisors in the pixel measures, so zeros must not reach
// them; otherwise infinite or undefined values would spread into positions and sizes.
TEST(GuiElementTest, AWindowWithoutSizeCountsAsOnePixel)
{
    GuiScope scope;
    scope.system.width = 0;
    scope.system.height = 0;
    scope.system.aspect = 0.0f;
    EXPECT_EQ(1, GetWindowWidth());
    EXPECT_EQ(1, GetWindowHeight());
    EXPECT_FLOAT_EQ(1.0f, GetPixelHeight());
    EXPECT_TRUE(std::isfinite(GetPixelAspectPerHeight()));
    EXPECT_TRUE(std::isfinite(SnapToPixelX(0.3f)));
    TiXmlDocument document;
    document.Parse("<e width='0.5'/>");
    AspectElement element(document.RootElement(), 4.0f);
    // With a window one pixel high, one pixel is the full height of 1. The computed 0.5 / 4 =
    // 0.125 is below that, so the minimum of one pixel applies.
    EXPECT_FLOAT_EQ(1.0f, element.ScaleWidth(1.0f));
}

} // namespace GuiElementTestLocal
