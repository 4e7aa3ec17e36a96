#include "gui/widgets/GuiView.h"

#include "core/system/LogCategories.h"
#include "gui/GuiDialogTestSupport.h"
#include "gui/GuiTestSupport.h"
#include "gui/events/GuiEventScrollButtonPressed.h"
#include "gui/events/GuiEventViewScrolled.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiFunctions.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/WidgetTestSupport.h"
#include "media/input/KeyEvent.h"
#include "media/input/MouseEvent.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace GuiViewTestLocal {

using namespace Ro3;
using namespace Ro3GuiTest;

constexpr int32_t kWheelUp = 22;
constexpr int32_t kWheelDown = 23;
constexpr int32_t kMouseLeft = 19;

// A host dialog at the screen's top left holding a view 0.4 x 0.1 at (0.2, 0.1)
// with its two vertical scroll buttons; the content dialogs (0.4 wide) are
// laid out without layouts, so their rows (0.05 high) sit where their y says.
std::string Document(const std::string& viewAttributes, const std::string& extra = "")
{
    std::string rows;
    for (int i = 0; i < 10; ++i)
        rows += "<rec id='row" + std::to_string(i) + "' y='" + std::to_string(0.05 * i) + "' aspect='8'/>";
    return "<gui>"
           "<dialog id='host' width='1' halign='left' valign='top' direction='layered' animationIn='none'"
           " animationOut='none'>"
           "<view id='list' x='0.2' y='0.1' width='0.4' aspect='4' " +
           viewAttributes +
           "/>"
           "<button id='list_scrollUp' x='0.7' y='0.1' absWidth='0.05' height='0.05'/>"
           "<button id='list_scrollDown' x='0.7' y='0.15' absWidth='0.05' height='0.05'/>"
           "</dialog>"
           "<dialog id='rows' width='0.4' halign='left' valign='top' direction='layered' animationIn='none'"
           " animationOut='none'>" +
           rows +
           "</dialog>"
           "<dialog id='short' width='0.4' halign='left' valign='bottom' direction='layered' animationIn='none'"
           " animationOut='none'><rec id='one' y='0.02' width='0.75' aspect='6'/></dialog>" +
           extra + "</gui>";
}

// A recording element as high as its width over the attribute aspect.
class RowElement : public RecordingElement {
public:
    RowElement(GuiDialog* owner, TiXmlElement* xml) : RecordingElement(owner, xml)
    {
        double aspect = 1.0;
        if (xml->Attribute("aspect", &aspect) != nullptr)
            SetAspect(static_cast<float>(aspect));
    }
};

// The application (its time and the events handed to it), the GUI system of
// the document with recording rows under the tag "rec", and a stack
// with the host dialog open and shown.
class ViewScope {
public:
    explicit ViewScope(const std::string& document) : text(document), scope(text.c_str())
    {
        gui().RegisterElementFactory("rec", [](GuiDialog* owner, TiXmlElement* xml) -> GuiElement* {
            return new RowElement(owner, xml);
        });
        stack = std::make_unique<GuiStack>(&gui(), "host");
        stack->Register();
        stack->SetListener(&listener);
        scope.application.time = 1.0;
        host = stack->OpenDialog("host", -1, -1, String(), false);
        gui().Update();
        view = host != nullptr ? dynamic_cast<GuiView*>(host->FindElementById("list", false)) : nullptr;
    }
    ~ViewScope()
    {
        stack->Destroy();
        for (int i = 0; i < 4; ++i) {
            scope.application.time += 1.0;
            gui().Update();
        }
    }
    ViewScope(const ViewScope&) = delete;
    ViewScope& operator=(const ViewScope&) = delete;

    GuiSystem& gui() { return *scope.gui.gui; }
    float ContentY()
    {
        float x = 0.0f;
        float y = 0.0f;
        view->GetContentPosition(x, y);
        return y;
    }
    // A key of the mouse with the pointer at a point of the host dialog.
    bool MouseKey(int32_t key, bool pressed, float x, float y)
    {
        Ptr<MouseEvent> mouse(new MouseEvent(x, y));
        Ptr<KeyEvent> event(new KeyEvent());
        event->Set(1, key, 0, pressed, mouse.Get());
        return stack->HandleInputEvent(event.Get());
    }
    int ScrolledEvents() const
    {
        const auto& events = scope.application.handledEvents;
        return static_cast<int>(std::count(events.begin(), events.end(), std::string("Ro3.GuiEventViewScrolled")));
    }
    // A point of the screen inside the view, at fractions of its box.
    std::pair<float, float> InView(float fx, float fy) const
    {
        float x = 0.0f;
        float y = 0.0f;
        view->GetAbsolutePosition(x, y);
        return {x + fx * view->GetWidth(), y + fy * view->GetHeight()};
    }

    std::string text;
    StackScope scope;
    std::unique_ptr<GuiStack> stack;
    Ro3WidgetTest::RecordingListener listener;
    GuiDialog* host = nullptr;
    GuiView* view = nullptr;
};


// The eased share of a step that has run for that part of its time.
float Eased(float part)
{
    const float b = 1.0f - part;
    return (1.0f - std::sin(3.14159265f * b * b - 3.14159265f / 2.0f)) / 2.0f;
}

TEST(GuiView, ReadsItsAttributesAndFallsBackOnUnknownKeywords)
{
    struct Case {
        const char* attributes;
        int32_t scrolling;
        int32_t constrain;
        bool notify;
        float time;
        float step;
    };
    const Case cases[] = {
        {"dialog='rows'", GuiView::SCROLL_NONE, GuiView::CONSTRAIN_NONE, false, 0.1f, 0.04f},
        {"dialog='rows' scrolling='vertical' constrain='both' notify='scroll' scrollTime='0.5' scrollDist='0.2'",
         GuiView::SCROLL_VERTICAL, GuiView::CONSTRAIN_BOTH, true, 0.5f, 0.2f},
        {"dialog='rows' scrolling='horizontal' constrain='horizontal' notify='hover'", GuiView::SCROLL_HORIZONTAL,
         GuiView::CONSTRAIN_HORIZONTAL, false, 0.1f, 0.04f},
        // Values out of range are clamped into it.
        {"dialog='rows' scrolling='sideways' constrain='vertical' scrollTime='-3' scrollDist='7'",
         GuiView::SCROLL_NONE, GuiView::CONSTRAIN_VERTICAL, false, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        ViewScope scope(Document(c.attributes));
        ASSERT_NE(scope.view, nullptr);
        EXPECT_EQ(scope.view->GetScrolling(), c.scrolling);
        EXPECT_EQ(scope.view->GetConstrain(), c.constrain);
        EXPECT_EQ(scope.view->NotifiesOnScroll(), c.notify);
        EXPECT_FLOAT_EQ(scope.view->GetScrollTime(), c.time);
        EXPECT_FLOAT_EQ(scope.view->GetScrollStep(), c.step);
        EXPECT_EQ(scope.view->GetPrivateStack()->GetName(), String("GuiView_list"));
        ASSERT_NE(scope.view->GetContentDialog(), nullptr);
        EXPECT_EQ(scope.view->GetContentDialog()->GetHostView(), scope.view);
    }
}

TEST(GuiView, AWheelStepEasesTheContentByTheStepAndEndsThere)
{
    ViewScope scope(Document("dialog='rows' scrolling='vertical' constrain='vertical'"));
    ASSERT_NE(scope.view, nullptr);
    const float home = scope.ContentY();
    const auto point = scope.InView(0.5f, 0.5f);
    EXPECT_TRUE(scope.MouseKey(kWheelDown, true, point.first, point.second));
    EXPECT_TRUE(scope.view->IsScrolling());
    EXPECT_FLOAT_EQ(scope.view->GetOffsetY(), -0.04f);
    for (const float part : {0.0f, 0.25f, 0.5f, 0.75f}) {
        SCOPED_TRACE(part);
        scope.scope.application.time = 1.0 + 0.1 * part;
        scope.view->DrawScene();
        EXPECT_NEAR(scope.ContentY(), home - 0.04f * Eased(part), 1e-4f);
    }
    scope.scope.application.time = 1.2;
    scope.view->DrawScene();
    EXPECT_NEAR(scope.ContentY(), home - 0.04f, 1e-6f);
    EXPECT_FALSE(scope.view->IsScrolling());
    EXPECT_EQ(scope.view->GetOffsetY(), 0.0f);
}

TEST(GuiView, QuickWheelStepsAddUpToHalfTheViewAtMost)
{
    ViewScope scope(Document("dialog='rows' scrolling='vertical' constrain='vertical'"));
    ASSERT_NE(scope.view, nullptr);
    const float home = scope.ContentY();
    const auto point = scope.InView(0.5f, 0.5f);
    for (int i = 0; i < 3; ++i)
        scope.MouseKey(kWheelDown, i % 2 == 0, point.first, point.second);
    EXPECT_FLOAT_EQ(scope.view->GetOffsetY(), -0.05f);
    scope.scope.application.time = 2.0;
    scope.view->DrawScene();
    EXPECT_NEAR(scope.ContentY(), home - 0.05f, 1e-6f);
    // Back up: the wheel up runs the other way, and the top row stops it.
    for (int i = 0; i < 3; ++i)
        scope.MouseKey(kWheelUp, true, point.first, point.second);
    EXPECT_FLOAT_EQ(scope.view->GetOffsetY(), 0.05f);
    scope.scope.application.time = 3.0;
    scope.view->DrawScene();
    EXPECT_NEAR(scope.ContentY(), home, 1e-6f);
}

TEST(GuiView, AHorizontalViewTurnsTheWheelIntoSidewaysSteps)
{
    ViewScope scope(Document("dialog='rows' scrolling='horizontal' scrollDist='0.1'"));
    ASSERT_NE(scope.view, nullptr);
    const auto point = scope.InView(0.5f, 0.5f);
    scope.MouseKey(kWheelDown, true, point.first, point.second);
    EXPECT_FLOAT_EQ(scope.view->GetOffsetX(), -0.1f);
    EXPECT_EQ(scope.view->GetOffsetY(), 0.0f);
    scope.MouseKey(kWheelUp, true, point.first, point.second);
    scope.MouseKey(kWheelUp, true, point.first, point.second);
    EXPECT_FLOAT_EQ(scope.view->GetOffsetX(), 0.1f);
}

TEST(GuiView, TheWheelOutsideTheViewOrWithoutScrollingMovesNothing)
{
    {
        ViewScope scope(Document("dialog='rows' scrolling='vertical'"));
        ASSERT_NE(scope.view, nullptr);
        EXPECT_FALSE(scope.MouseKey(kWheelDown, true, 0.05f, 0.5f));
        EXPECT_FALSE(scope.view->IsScrolling());
    }
    ViewScope scope(Document("dialog='rows' scrolling='none'"));
    ASSERT_NE(scope.view, nullptr);
    auto* row = dynamic_cast<RecordingElement*>(scope.view->GetContentDialog()->FindElementById("row0", false));
    ASSERT_NE(row, nullptr);
    const auto point = scope.InView(0.25f, 0.25f);
    scope.MouseKey(kWheelDown, true, point.first, point.second);
    EXPECT_FALSE(scope.view->IsScrolling());
    // The wheel key still reaches the content, as a key of the mouse.
    ASSERT_FALSE(row->inputEvents.empty());
    const auto* key = dynamic_cast<const KeyEvent*>(row->inputEvents.back().Get());
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetKey(), kWheelDown);
}

TEST(GuiView, PointerEventsReachTheContentInTheViewsSpaceOrFarOutside)
{
    ViewScope scope(Document("dialog='rows' scrolling='vertical'"));
    ASSERT_NE(scope.view, nullptr);
    auto* row = dynamic_cast<RecordingElement*>(scope.view->GetContentDialog()->FindElementById("row1", false));
    ASSERT_NE(row, nullptr);
    row->takesInput = true;
    float rowX = 0.0f;
    float rowY = 0.0f;
    row->GetAbsolutePosition(rowX, rowY);
    const float margin = (1.0f - GetScreenRatio()) / 2.0f;
    // Inside: over the second row, and the click is taken.
    const auto point = scope.InView(0.5f, 0.7f);
    EXPECT_TRUE(scope.MouseKey(kMouseLeft, true, point.first, point.second));
    ASSERT_FALSE(row->localPositions.empty());
    float viewX = 0.0f;
    float viewY = 0.0f;
    scope.view->GetAbsolutePosition(viewX, viewY);
    EXPECT_NEAR(row->localPositions.back().first, point.first - viewX + margin - rowX, 1e-5f);
    EXPECT_NEAR(row->localPositions.back().second, point.second - viewY - rowY, 1e-5f);
    // Outside: the content hears of a pointer at (-10, -10), and the view
    // takes nothing (its container gives it positions relative to the host).
    Ptr<MouseEvent> mouse(new MouseEvent(0.05f, 0.6f));
    Ptr<KeyEvent> click(new KeyEvent());
    click->Set(1, kMouseLeft, 0, true, mouse.Get());
    EXPECT_FALSE(scope.view->OnInputEvent(click.Get()));
    EXPECT_NEAR(row->localPositions.back().first, -10.0f - rowX, 1e-5f);
    EXPECT_NEAR(row->localPositions.back().second, -10.0f - rowY, 1e-5f);
    const size_t heard = row->localPositions.size();
    Ptr<MouseEvent> moved(new MouseEvent(0.05f, 0.6f));
    EXPECT_FALSE(scope.view->OnInputEvent(moved.Get()));
    ASSERT_EQ(row->localPositions.size(), heard + 1);
    EXPECT_NEAR(row->localPositions.back().second, -10.0f - rowY, 1e-5f);
}

// The pointer reaches a row of the content where the view shows it, and no
// row that the view has out of sight (the input scripts' clicks go there).
TEST(GuiView, ARowsScreenPointIsWhereTheViewShowsItAndOutOfSightHasNone)
{
    ViewScope scope(Document("dialog='rows' scrolling='vertical'"));
    ASSERT_NE(scope.view, nullptr);
    GuiDialog* rows = scope.view->GetContentDialog();
    ASSERT_NE(rows, nullptr);
    GuiElement* second = rows->FindElementById("row1", false);
    GuiElement* sixth = rows->FindElementById("row5", false);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(sixth, nullptr);
    float x = -1.0f;
    float y = -1.0f;
    ASSERT_TRUE(GuiView::GetScreenFraction(*second, 0.5f, 0.5f, x, y));
    // The rows are as wide as the view and a quarter of its height: the
    // second's middle is three quarters down the view. The screen is wider
    // than the dialogs' square: its left edge lies (ratio - 1) / 2 left of 0.
    ASSERT_NEAR(second->GetWidth(), scope.view->GetWidth(), 1e-5f);
    const auto middle = scope.InView(0.5f, 0.75f);
    const float ratio = GetScreenRatio();
    EXPECT_NEAR(x, (middle.first + (ratio - 1.0f) * 0.5f) / ratio, 1e-5f);
    EXPECT_NEAR(y, middle.second, 1e-5f);
    EXPECT_FALSE(GuiView::GetScreenFraction(*sixth, 0.5f, 0.5f, x, y));
}

TEST(GuiView, ShortContentIsPinnedAtItsTopAndBothScrollButtonsAreDisabled)
{
    ViewScope scope(Document("dialog='short' scrolling='vertical' constrain='vertical'"));
    ASSERT_NE(scope.view, nullptr);
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    scope.view->GetContentBounds(minX, minY, maxX, maxY);
    EXPECT_NEAR(minY, 0.02f, 1e-6f);
    EXPECT_NEAR(maxY, 0.07f, 1e-6f);
    EXPECT_NEAR(scope.ContentY(), -0.02f, 1e-6f);
    auto* up = dynamic_cast<GuiButton*>(scope.host->FindElementById("list_scrollUp", false));
    auto* down = dynamic_cast<GuiButton*>(scope.host->FindElementById("list_scrollDown", false));
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_TRUE(up->IsDisabled());
    EXPECT_TRUE(down->IsDisabled());
}

TEST(GuiView, LongContentEnablesTheButtonThatStillLeadsSomewhere)
{
    ViewScope scope(Document("dialog='rows' scrolling='vertical' constrain='vertical' scrollDist='0.5'"));
    ASSERT_NE(scope.view, nullptr);
    auto* up = dynamic_cast<GuiButton*>(scope.host->FindElementById("list_scrollUp", false));
    auto* down = dynamic_cast<GuiButton*>(scope.host->FindElementById("list_scrollDown", false));
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_TRUE(up->IsDisabled());
    EXPECT_FALSE(down->IsDisabled());
    // Far down: the last row stops at the view's bottom edge.
    for (int step = 0; step < 12; ++step) {
        GuiEventScrollButtonPressed pressed("list_scrollDown");
        scope.host->OnGuiEvent(&pressed);
        scope.scope.application.time += 1.0;
        scope.view->DrawScene();
    }
    EXPECT_NEAR(scope.ContentY(), 0.1f - 0.5f, 1e-5f);
    EXPECT_FALSE(up->IsDisabled());
    EXPECT_TRUE(down->IsDisabled());
}

TEST(GuiView, ScrollButtonEventsOfOtherViewsAreNotTaken)
{
    ViewScope scope(Document("dialog='rows' scrolling='vertical'"));
    ASSERT_NE(scope.view, nullptr);
    for (const char* id : {"other_scrollDown", "list_scrollSideways", "list"}) {
        SCOPED_TRACE(id);
        GuiEventScrollButtonPressed pressed(id);
        EXPECT_FALSE(scope.view->OnGuiEvent(&pressed));
        EXPECT_FALSE(scope.view->IsScrolling());
    }
    GuiEventScrollButtonPressed pressed("LIST_SCROLLRIGHT");
    EXPECT_TRUE(scope.view->OnGuiEvent(&pressed));
    EXPECT_FLOAT_EQ(scope.view->GetOffsetX(), -0.04f);
}

TEST(GuiView, ANotifyingViewPostsOneEventPerStepNotPerFrame)
{
    ViewScope scope(Document("dialog='rows' scrolling='vertical' notify='scroll'"));
    ASSERT_NE(scope.view, nullptr);
    const auto point = scope.InView(0.5f, 0.5f);
    scope.MouseKey(kWheelDown, true, point.first, point.second);
    scope.MouseKey(kWheelDown, true, point.first, point.second);
    for (int frame = 0; frame < 10; ++frame) {
        scope.scope.application.time += 0.02;
        scope.view->DrawScene();
    }
    EXPECT_EQ(scope.ScrolledEvents(), 2);

    ViewScope quiet(Document("dialog='rows' scrolling='vertical'"));
    ASSERT_NE(quiet.view, nullptr);
    quiet.MouseKey(kWheelDown, true, point.first, point.second);
    EXPECT_EQ(quiet.ScrolledEvents(), 0);
}

TEST(GuiView, InsideAndOutsideTestsPerAxis)
{
    ViewScope scope(Document("dialog='rows'"));
    ASSERT_NE(scope.view, nullptr);
    GuiElement* row = scope.view->GetContentDialog()->FindElementById("row0", false);
    ASSERT_NE(row, nullptr);
    float x = 0.0f;
    float y = 0.0f;
    row->GetAbsolutePosition(x, y);
    const float margin = (1.0f - GetScreenRatio()) / 2.0f;
    // Offsets that put the row's top left at a point relative to the view's.
    struct Case {
        float dx, dy;
        int32_t axes;
        bool outside, inside;
    };
    const float left = margin - x;
    const float top = -y;
    const Case cases[] = {
        {left, top, GuiView::AXES_BOTH, false, true},
        {left, top + 0.06f, GuiView::AXES_VERTICAL, false, false},
        {left, top + 0.11f, GuiView::AXES_VERTICAL, true, false},
        {left, top + 0.11f, GuiView::AXES_HORIZONTAL, false, true},
        {left, top + 0.11f, GuiView::AXES_BOTH, true, false},
        {left, top - 0.051f, GuiView::AXES_VERTICAL, true, false},
        {left - 0.41f, top, GuiView::AXES_HORIZONTAL, true, false},
        {left + 0.2f, top, GuiView::AXES_HORIZONTAL, false, false},
        {left + 0.41f, top, GuiView::AXES_BOTH, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx - left << ", " << c.dy - top << " axes " << c.axes);
        EXPECT_EQ(scope.view->IsOutsideView(row, c.axes, c.dx, c.dy), c.outside);
        EXPECT_EQ(scope.view->IsInsideView(row, c.axes, c.dx, c.dy), c.inside);
    }
    EXPECT_TRUE(scope.view->IsOutsideView(nullptr, GuiView::AXES_BOTH, 0.0f, 0.0f));
    EXPECT_FALSE(scope.view->IsInsideView(nullptr, GuiView::AXES_BOTH, 0.0f, 0.0f));
}

TEST(GuiView, TheCameraIsFittedToTheViewsPixelsOnTheFirstDraw)
{
    ViewScope scope(Document("dialog='rows'"));
    ASSERT_NE(scope.view, nullptr);
    Camera* camera = scope.view->GetCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(scope.view->HasCamera());
    EXPECT_EQ(camera->GetName(), String("viewCam"));
    EXPECT_NE(camera, scope.gui().GetCamera());
    EXPECT_TRUE(scope.view->IsCameraFitPending());
    scope.view->DrawScene();
    EXPECT_FALSE(scope.view->IsCameraFitPending());
    // 1024 x 768 at 4:3: the view 0.4 x 0.1 at (margin + 0.2, 0.1) is 307 x 77
    // pixels from (26 + 127, 768 - 77).
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    camera->GetPixelViewport(left, right, top, bottom);
    EXPECT_TRUE(camera->UsesPixelViewport());
    EXPECT_FLOAT_EQ(left, 153.0f);
    EXPECT_FLOAT_EQ(right, 460.0f);
    EXPECT_FLOAT_EQ(top, 691.0f);
    EXPECT_FLOAT_EQ(bottom, 614.0f);
    EXPECT_FLOAT_EQ(camera->GetRMin(), -512.0f);
    EXPECT_FLOAT_EQ(camera->GetRMax(), -512.0f + 307.0f);
    EXPECT_FLOAT_EQ(camera->GetUMax(), 384.0f);
    EXPECT_FLOAT_EQ(camera->GetUMin(), 384.0f - 77.0f);
}

TEST(GuiView, ContentWithThousandsOfRowsIsRefusedWithALine)
{
    std::string rows;
    for (int i = 0; i < GuiView::MAX_CONTENT_ELEMENTS + 10; ++i)
        rows += "<rec id='r#' y='0.01' height='0.01'/>";
    const std::string huge = "<dialog id='huge' direction='layered' animationIn='none'>" + rows + "</dialog>";
    LogCapture log(gLogGui);
    ViewScope scope(Document("dialog='huge' scrolling='vertical' constrain='vertical'", huge));
    ASSERT_NE(scope.view, nullptr);
    EXPECT_EQ(scope.view->GetContentDialog(), nullptr);
    EXPECT_TRUE(log.Contains("content dialog 'huge' has"));
    // Without content it takes nothing and scrolls nothing.
    const auto point = scope.InView(0.5f, 0.5f);
    EXPECT_FALSE(scope.MouseKey(kWheelDown, true, point.first, point.second));
    EXPECT_FALSE(scope.view->IsScrolling());
}

TEST(GuiView, AViewThatShowsItsOwnDialogStopsNesting)
{
    const std::string loop = "<dialog id='loop' direction='layered' animationIn='none'>"
                             "<view id='inner' width='0.2' height='0.2' dialog='loop'/></dialog>";
    LogCapture log(gLogGui);
    ViewScope scope(Document("dialog='loop'", loop));
    ASSERT_NE(scope.view, nullptr);
    EXPECT_TRUE(log.Contains("views nest deeper than"));
    int depth = 0;
    for (GuiView* view = scope.view; view != nullptr && view->GetContentDialog() != nullptr; ++depth)
        view = dynamic_cast<GuiView*>(view->GetContentDialog()->FindElementById("inner", false));
    EXPECT_EQ(depth, GuiView::MAX_NESTING);
}

TEST(GuiView, HidingTheViewHidesItsContent)
{
    ViewScope scope(Document("dialog='rows'"));
    ASSERT_NE(scope.view, nullptr);
    GuiDialog* content = scope.view->GetContentDialog();
    ASSERT_NE(content, nullptr);
    scope.view->SetVisible(false);
    EXPECT_FALSE(content->IsVisible());
    scope.view->SetVisible(true);
    EXPECT_TRUE(content->IsVisible());
}

} // namespace GuiViewTestLocal
