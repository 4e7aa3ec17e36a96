#include "gui/widgets/GuiView.h"

#include "app/application/Application.h"
#include "app/application/KeyStateAccess.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/system/LogCategories.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiAttributeReader.h"
#include "gui/events/GuiEventLayoutComplete.h"
#include "gui/events/GuiEventScrollButtonPressed.h"
#include "gui/events/GuiEventViewScrolled.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiFunctions.h"
#include "gui/system/GuiSystem.h"
#include "gui/widgets/GuiWidgetTools.h"
#include "media/input/KeyEvent.h"
#include "media/input/MouseEvent.h"
#include "render/Renderer.h"
#include "render/states/AlphaState.h"
#include "scene/Node.h"

#include <cfloat>
#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiView, "Ro3.GuiView", GuiRenderObject);

namespace {

constexpr int32_t VIEW_DEVICE_MOUSE = 1;
constexpr int32_t KEY_WHEEL_UP = 22;
constexpr int32_t KEY_WHEEL_DOWN = 23;
constexpr float kPi = 3.14159265358979323846f;
// Where the content hears of a pointer that is not over the view.
constexpr float kOutside = -10.0f;

// The scroll buttons' id suffixes, in direction order.
const char* const kButtonSuffixes[] = {"_scrollUp", "_scrollDown", "_scrollLeft", "_scrollRight"};

// Views being built inside one another right now.
int32_t gNesting = 0;

// The engine's polynomial sine, good on [-pi/2, pi/2].
float PolynomialSine(float x)
{
    const float x2 = x * x;
    return x * (1.0f + x2 * (-0.16666667f + x2 * (0.008333332f + x2 * (-0.000198409f + x2 * (2.7526e-6f - 2.39e-8f * x2)))));
}

float LeftMargin() { return (1.0f - GetScreenRatio()) / 2.0f; }

// The offset kept within half the view's extent, its sign kept.
float ClampToHalf(float offset, float extent)
{
    const float half = extent / 2.0f;
    if (offset > half)
        return half;
    if (offset < -half)
        return -half;
    return offset;
}

double ViewAppTime()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? application->GetTime() : 0.0;
}

// The element's box moved by (dx, dy), in absolute GUI units.
void BoxOf(const GuiElement& element, float dx, float dy, float& x, float& y, float& w, float& h)
{
    element.GetAbsolutePosition(x, y);
    x += dx;
    y += dy;
    w = element.GetWidth();
    h = element.GetHeight();
}

const MouseEvent* PointerOf(Event* event)
{
    if (const auto* mouse = dynamic_cast<const MouseEvent*>(event))
        return mouse;
    if (const auto* key = dynamic_cast<const KeyEvent*>(event))
        return key->GetMouseEvent();
    return nullptr;
}

} // namespace

GuiView::GuiView(GuiDialog* owner, TiXmlElement* xml)
    : GuiRenderObject(owner, xml), mStack(nullptr), mContent(nullptr), mContentId(), mCameraFitPending(true),
      mStartX(0.0f), mStartY(0.0f), mOffsetX(0.0f), mOffsetY(0.0f), mScrollEnd(-1.0), mScrollTime(0.1f),
      mScrollStep(0.04f), mScrolling(SCROLL_NONE), mNotifyScroll(false), mConstrain(CONSTRAIN_NONE), mHomeX(0.0f),
      mHomeY(0.0f), mMinX(FLT_MAX), mMinY(FLT_MAX), mMaxX(FLT_MIN), mMaxY(FLT_MIN), mContentBaseX(0.0f),
      mContentBaseY(0.0f)
{
    if (GuiAttributeReader* reader = GetAttributeReader()) {
        reader->ReadString(&mContentId, "dialog", false);
        reader->ReadFloat(&mScrollTime, "scrollTime", false, 0.0f, FLT_MAX);
        reader->ReadFloat(&mScrollStep, "scrollDist", false, 0.0f, 1.0f);
        mScrollTime = ClampFinite(FiniteOr(mScrollTime, 0.1f), 0.0f, FLT_MAX);
        mScrollStep = ClampFinite(FiniteOr(mScrollStep, 0.04f), 0.0f, 1.0f);
        String keyword;
        reader->ReadString(&keyword, "scrolling", false);
        if (keyword.EqualsNoCase("horizontal"))
            mScrolling = SCROLL_HORIZONTAL;
        else if (keyword.EqualsNoCase("vertical"))
            mScrolling = SCROLL_VERTICAL;
        keyword = "";
        reader->ReadString(&keyword, "notify", false);
        mNotifyScroll = keyword.EqualsNoCase("scroll");
        keyword = "";
        reader->ReadString(&keyword, "constrain", false);
        if (keyword.EqualsNoCase("horizontal"))
            mConstrain = CONSTRAIN_HORIZONTAL;
        else if (keyword.EqualsNoCase("vertical"))
            mConstrain = CONSTRAIN_VERTICAL;
        else if (keyword.EqualsNoCase("both"))
            mConstrain = CONSTRAIN_BOTH;
        float aspect = 1.0f;
        reader->ReadFloat(&aspect, "aspect", false, -FLT_MAX, FLT_MAX);
        SetAspect(FiniteOr(aspect, 1.0f));
    }
    System* system = GetSystem();
    GuiSystem* guiSystem = system != nullptr ? dynamic_cast<GuiSystem*>(system->GetGuiSystem()) : nullptr;
    const String name = String("GuiView_") + GetId();
    Application* application = GetSystemApplication();
    if (application != nullptr)
        mStack = dynamic_cast<GuiStack*>(application->CreateGuiStack(guiSystem, name));
    if (mStack == nullptr)
        mStack = new GuiStack(guiSystem, name);
    GuiStack* ownStack = owner != nullptr ? owner->GetStack() : nullptr;
    if (ownStack != nullptr)
        mStack->SetListener(ownStack->GetListener());
    mStack->Register();
}

GuiView::~GuiView()
{
    if (mContent != nullptr)
        mContent->SetVisible(false);
    mContent = nullptr;
    if (mStack != nullptr) {
        mStack->Destroy();
        delete mStack;
        mStack = nullptr;
    }
    SetCamera(nullptr);
    SetScene(nullptr);
}

void GuiView::SetVisible(bool visible)
{
    GuiRenderObject::SetVisible(visible);
    if (mContent != nullptr)
        mContent->SetVisible(visible);
}

Ptr<Node> GuiView::CreateSceneNode()
{
    Ptr<Node> node = GuiRenderObject::CreateSceneNode();
    SetupCamera();
    OpenContent();
    CreateDebugFrame(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    return node;
}

void GuiView::OpenContent()
{
    if (mStack == nullptr || mContentId.IsEmpty() || mContent != nullptr)
        return;
    if (gNesting >= MAX_NESTING) {
        LogWarningTo(gLogGui, "GuiView: views nest deeper than %d, content dialog '%s' refused", MAX_NESTING,
                     mContentId.GetText());
        return;
    }
    ++gNesting;
    GuiDialog* content = mStack->OpenDialog(mContentId, -1, -1, String(), false);
    --gNesting;
    if (content == nullptr)
        return;
    Array<GuiElement*> elements;
    const int32_t count = content->CollectElements(GuiElement::TYPE, elements, false);
    if (count > MAX_CONTENT_ELEMENTS) {
        LogWarningTo(gLogGui, "GuiView: content dialog '%s' has %d elements, more than %d: refused",
                     mContentId.GetText(), count, MAX_CONTENT_ELEMENTS);
        mStack->CloseDialog(content, 0);
        return;
    }
    mContent = content;
    mContent->SetHostView(this);
    // The stack placed the dialog by offsets from its template position; the
    // view moves it to absolute positions, so it learns that base once.
    const float homeX = mContent->GetX();
    const float homeY = mContent->GetY();
    mContent->SetPosition(0.0f, 0.0f);
    mContentBaseX = mContent->GetX();
    mContentBaseY = mContent->GetY();
    MoveContentTo(homeX, homeY);
    mHomeX = homeX;
    mHomeY = homeY;
    ComputeContentBounds();
}

void GuiView::MoveContentTo(float x, float y)
{
    if (mContent != nullptr)
        mContent->SetPosition(x - mContentBaseX, y - mContentBaseY);
}

void GuiView::GetContentPosition(float& x, float& y) const
{
    x = mContent != nullptr ? mContent->GetX() : 0.0f;
    y = mContent != nullptr ? mContent->GetY() : 0.0f;
}

void GuiView::ResetContentPosition() { MoveContentTo(mHomeX, mHomeY); }

void GuiView::ComputeContentBounds()
{
    if (mContent == nullptr || mConstrain == CONSTRAIN_NONE)
        return;
    mMinX = FLT_MAX;
    mMinY = FLT_MAX;
    mMaxX = FLT_MIN;
    mMaxY = FLT_MIN;
    float dialogX = 0.0f;
    float dialogY = 0.0f;
    mContent->GetAbsolutePosition(dialogX, dialogY);
    Array<GuiElement*> elements;
    mContent->CollectElements(GuiElement::TYPE, elements, true);
    for (int32_t i = 0; i < elements.GetQuantity(); ++i) {
        GuiElement* element = elements[i];
        if (element == nullptr || element == mContent)
            continue;
        float x = 0.0f;
        float y = 0.0f;
        element->GetAbsolutePosition(x, y);
        x -= dialogX;
        y -= dialogY;
        mMaxX = std::fmax(mMaxX, x + element->GetWidth());
        mMinX = std::fmin(mMinX, x);
        if (element->IgnoresLayoutHeight())
            continue;
        mMaxY = std::fmax(mMaxY, y + element->GetHeight());
        mMinY = std::fmin(mMinY, y);
    }
    ApplyConstraint();
}

void GuiView::ApplyConstraint()
{
    if (mContent == nullptr)
        return;
    float cx = 0.0f;
    float cy = 0.0f;
    GetContentPosition(cx, cy);
    const float w = GetWidth();
    const float h = GetHeight();
    const float m = LeftMargin();
    GuiDialog* owner = GetOwner();
    const bool vertical = mConstrain == CONSTRAIN_VERTICAL || mConstrain == CONSTRAIN_BOTH;
    const bool horizontal = mConstrain == CONSTRAIN_HORIZONTAL || mConstrain == CONSTRAIN_BOTH;
    if (vertical) {
        if (h > cy + mMaxY)
            cy = h - mMaxY;
        if (cy + mMinY > 0.0f)
            cy = -mMinY;
        if (owner != nullptr) {
            owner->SetButtonDisabled(GetId() + "_scrollDown", h >= cy + mMaxY);
            owner->SetButtonDisabled(GetId() + "_scrollUp", cy + mMinY == 0.0f);
        }
    }
    if (horizontal) {
        if (w > cx + mMaxX - m)
            cx = m + w - mMaxX;
        if (cx + mMinX - m > 0.0f)
            cx = m - mMinX;
        if (owner != nullptr) {
            owner->SetButtonDisabled(GetId() + "_scrollRight", w >= cx + mMaxX - m);
            owner->SetButtonDisabled(GetId() + "_scrollLeft", cx + mMinX - m == 0.0f);
        }
    }
    if (vertical || horizontal)
        MoveContentTo(cx, cy);
}

bool GuiView::IsOutsideView(GuiElement* element, int32_t axes, float dx, float dy)
{
    if (element == nullptr)
        return true;
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    BoxOf(*element, dx, dy, x, y, w, h);
    const float m = LeftMargin();
    const bool vertical = y + h < 0.0f || y > GetHeight();
    const bool horizontal = m > x + w || x > m + GetWidth();
    if (axes == AXES_VERTICAL)
        return vertical;
    return axes == AXES_BOTH ? vertical || horizontal : horizontal;
}

bool GuiView::IsInsideView(GuiElement* element, int32_t axes, float dx, float dy)
{
    if (element == nullptr)
        return false;
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    BoxOf(*element, dx, dy, x, y, w, h);
    const float m = LeftMargin();
    const bool vertical = y >= 0.0f && y + h <= GetHeight();
    const bool horizontal = x >= m && x + w <= m + GetWidth();
    if (axes == AXES_VERTICAL)
        return vertical;
    return axes == AXES_BOTH ? vertical && horizontal : horizontal;
}

void GuiView::SetupCamera()
{
    if (mStack == nullptr)
        return;
    GuiSystem* guiSystem = mStack->GetGuiSystem();
    Camera* guiCamera = guiSystem != nullptr ? guiSystem->GetCamera() : nullptr;
    Node* root = mStack->GetSceneNode();
    if (guiCamera == nullptr || root == nullptr)
        return;
    Ptr<Object> copy = guiCamera->Copy();
    Ptr<Camera> camera(dynamic_cast<Camera*>(copy.Get()));
    if (!camera)
        return;
    camera->SetName("viewCam");
    root->AttachChild(camera.Get());
    System* system = GetSystem();
    root->Bind(system != nullptr ? system->GetRenderer() : nullptr, nullptr);
    if (root->GetGlobalState(GlobalState::ALPHA) == nullptr)
        root->SetGlobalState(new AlphaState(true, 4, 5, false, GlobalState::CF_ALWAYS, 0.0f));
    SetCamera(camera.Get());
    SetScene(root);
    SetHasCamera(true);
    UpdateScene(0.0);
}

void GuiView::FitCamera()
{
    Camera* camera = GetCamera();
    if (camera == nullptr)
        return;
    mCameraFitPending = false;
    const float windowWidth = static_cast<float>(GetWindowWidth());
    const float windowHeight = static_cast<float>(GetWindowHeight());
    const float ratio = GetScreenRatio();
    const float m = LeftMargin();
    float ax = 0.0f;
    float ay = 0.0f;
    GetAbsolutePosition(ax, ay);
    const float pixelWidth = std::trunc(GetWidth() / ratio * windowWidth + 0.5f);
    const float pixelHeight = std::trunc(GetHeight() * windowHeight + 0.5f);
    const float left =
        std::trunc(windowWidth * ax / ratio + 0.5f) - std::trunc(windowWidth * m / ratio + 0.5f);
    const float top = windowHeight - std::trunc(windowHeight * ay + 0.5f);
    camera->SetPixelViewport(left, left + pixelWidth, top, top - pixelHeight);
    float rMin = 0.0f, rMax = 0.0f, uMin = 0.0f, uMax = 0.0f, dMin = 0.0f, dMax = 0.0f;
    camera->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    // The camera's up runs against the GUI's y, so its top edge is uMax.
    camera->SetFrustum(rMin, rMin + pixelWidth, uMax - pixelHeight, uMax, dMin, dMax);
}

void GuiView::DrawScene()
{
    if (mCameraFitPending)
        FitCamera();
    AdvanceScroll(ViewAppTime());
    GuiRenderObject::DrawScene();
}

void GuiView::AdvanceScroll(double now)
{
    if (mScrollEnd == -1.0 || mContent == nullptr)
        return;
    if (now >= mScrollEnd) {
        MoveContentTo(mStartX + mOffsetX, mStartY + mOffsetY);
        mScrollEnd = -1.0;
        mOffsetX = 0.0f;
        mOffsetY = 0.0f;
    } else {
        const float b = mScrollTime > 0.0f ? static_cast<float>((mScrollEnd - now) / mScrollTime) : 0.0f;
        const float s = PolynomialSine(kPi * b * b - kPi / 2.0f);
        const float f = (1.0f - s) / 2.0f;
        MoveContentTo(mStartX + mOffsetX * f, mStartY + mOffsetY * f);
    }
    ApplyConstraint();
    // Hover states follow the content moving under a pointer that stands still.
    float mx = 0.0f;
    float my = 0.0f;
    if (System* system = GetSystem())
        system->GetMousePosition(mx, my);
    float ax = 0.0f;
    float ay = 0.0f;
    GetAbsolutePosition(ax, ay);
    const float m = LeftMargin();
    Ptr<MouseEvent> hover(new MouseEvent(m + GetScreenRatio() * (mx - (ax - m) / GetScreenRatio()), my - ay));
    if (mStack != nullptr)
        mStack->HandleInputEvent(hover.Get());
}

void GuiView::Scroll(int32_t direction)
{
    if (mContent == nullptr || direction < SCROLL_UP || direction > SCROLL_RIGHT)
        return;
    GetContentPosition(mStartX, mStartY);
    switch (direction) {
    case SCROLL_UP:
        mOffsetY += mScrollStep;
        break;
    case SCROLL_DOWN:
        mOffsetY -= mScrollStep;
        break;
    case SCROLL_LEFT:
        mOffsetX += mScrollStep;
        break;
    default:
        mOffsetX -= mScrollStep;
        break;
    }
    mOffsetY = ClampToHalf(mOffsetY, GetHeight());
    mOffsetX = ClampToHalf(mOffsetX, GetWidth());
    mScrollEnd = mOffsetX != 0.0f || mOffsetY != 0.0f ? ViewAppTime() + mScrollTime : 0.0;
    PostViewScrolled();
}

void GuiView::PostViewScrolled()
{
    if (!mNotifyScroll)
        return;
    GuiEventViewScrolled scrolled(&GuiView::TYPE, this, mOffsetX, mOffsetY);
    if (Application* application = GetSystemApplication())
        application->HandleEvent(&scrolled);
}

bool GuiView::GetPointerPosition(const GuiElement& element, float& x, float& y, float (&viewBox)[4])
{
    element.GetAbsolutePosition(x, y);
    bool inView = false;
    const GuiDialog* dialog = element.GetOwner();
    // The nesting is bounded as the views' own building is.
    for (int32_t depth = 0; dialog != nullptr && depth <= MAX_NESTING; ++depth) {
        const auto* view = dynamic_cast<const GuiView*>(dialog->GetHostView());
        if (view == nullptr)
            break;
        // The reverse of TranslatePointer: the content sees the view's left
        // edge at the screen's left margin and its top at 0.
        float vx = 0.0f;
        float vy = 0.0f;
        view->GetAbsolutePosition(vx, vy);
        x += vx - LeftMargin();
        y += vy;
        if (!inView) {
            viewBox[0] = vx;
            viewBox[1] = vy;
            viewBox[2] = vx + view->GetWidth();
            viewBox[3] = vy + view->GetHeight();
            inView = true;
        } else {
            const float shiftX = vx - LeftMargin();
            viewBox[0] += shiftX;
            viewBox[2] += shiftX;
            viewBox[1] += vy;
            viewBox[3] += vy;
        }
        dialog = view->GetOwner();
    }
    return inView;
}

bool GuiView::GetScreenFraction(const GuiElement& element, float atX, float atY, float& x, float& y)
{
    float left = 0.0f;
    float top = 0.0f;
    float viewBox[4] = {};
    const bool inView = GetPointerPosition(element, left, top, viewBox);
    const float pointX = left + atX * element.GetWidth();
    const float pointY = top + atY * element.GetHeight();
    if (inView && (pointX < viewBox[0] || pointX > viewBox[2] || pointY < viewBox[1] || pointY > viewBox[3]))
        return false;
    // The dialogs are laid out for square pixels: the screen's middle stays,
    // its edges lie (ratio - 1) / 2 beyond 0 and 1.
    const float ratio = GetScreenRatio();
    x = (pointX + (ratio - 1.0f) * 0.5f) / ratio;
    y = pointY;
    return std::isfinite(x) && std::isfinite(y) && x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f;
}

bool GuiView::TranslatePointer(Event* event, float& x, float& y)
{
    const MouseEvent* pointer = PointerOf(event);
    if (pointer == nullptr)
        return false;
    // The container hands positions relative to itself; the content sees the
    // view's left edge at the screen's left margin and its top at 0.
    x = pointer->GetX() - GetX() + LeftMargin();
    y = pointer->GetY() - GetY();
    return true;
}

bool GuiView::PassToStack(Event* event) { return mStack != nullptr && mStack->HandleInputEvent(event); }

bool GuiView::OnInputEvent(Event* event)
{
    if (event == nullptr || mContent == nullptr || !IsVisible())
        return false;
    auto* key = dynamic_cast<KeyEvent*>(event);
    auto* mouse = dynamic_cast<MouseEvent*>(event);
    if ((key == nullptr || key->GetDevice() != VIEW_DEVICE_MOUSE) && mouse == nullptr)
        return PassToStack(event);
    const bool inside = PointerOf(event) != nullptr && IsMouseInside(event);
    float x = kOutside;
    float y = kOutside;
    if (inside)
        TranslatePointer(event, x, y);
    Ptr<MouseEvent> moved(new MouseEvent(x, y));
    if (mouse != nullptr) {
        const bool taken = PassToStack(moved.Get());
        return inside && taken;
    }
    if (inside && (key->GetKey() == KEY_WHEEL_UP || key->GetKey() == KEY_WHEEL_DOWN) &&
        mScrolling != SCROLL_NONE) {
        // A wheel notch comes as one event (down ones as released keys).
        const bool up = key->GetKey() == KEY_WHEEL_UP;
        if (mScrolling == SCROLL_VERTICAL)
            Scroll(up ? SCROLL_UP : SCROLL_DOWN);
        else
            Scroll(up ? SCROLL_LEFT : SCROLL_RIGHT);
        return true;
    }
    Ptr<KeyEvent> copy(new KeyEvent());
    copy->Set(key->GetDevice(), key->GetKey(), key->GetValue(), key->IsPressed(), moved.Get());
    const bool taken = PassToStack(copy.Get());
    return inside && taken;
}

bool GuiView::OnGuiEvent(Event* event)
{
    if (const auto* pressed = dynamic_cast<const GuiEventScrollButtonPressed*>(event)) {
        const String& id = pressed->GetElementId();
        if (id.BeginsWithNoCase(GetId())) {
            for (int32_t direction = SCROLL_UP; direction <= SCROLL_RIGHT; ++direction) {
                if (id.EqualsNoCase(GetId() + kButtonSuffixes[direction])) {
                    Scroll(direction);
                    return true;
                }
            }
        }
    }
    // The view's own scroll buttons are built after it: their states follow
    // once the dialog is laid out.
    if (dynamic_cast<const GuiEventLayoutComplete*>(event) != nullptr)
        ApplyConstraint();
    return GuiRenderObject::OnGuiEvent(event);
}

} // namespace Ro3
