#pragma once
// A scroll view (tag view): shows another dialog (attribute dialog) through a
// window of its own. The content dialog lives in a private dialog stack and is
// drawn by the view's own camera, clipped to the view's rectangle; scroll
// buttons of the view's dialog and the mouse wheel move it in eased steps, it
// can be kept inside the view (constrain), and each step can be reported with
// a view-scrolled event. Input reaching the view goes on to the private stack
// with the pointer translated into the view's space.
#include "gui/widgets/GuiRenderObject.h"

#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class GuiStack;

class GuiView : public GuiRenderObject {
    RO3_DECLARE_RTTI
public:
    enum Scrolling : int32_t { SCROLL_HORIZONTAL = 0, SCROLL_VERTICAL = 1, SCROLL_NONE = 3 };
    enum Constrain : int32_t {
        CONSTRAIN_HORIZONTAL = 0,
        CONSTRAIN_VERTICAL = 1,
        CONSTRAIN_BOTH = 2,
        CONSTRAIN_NONE = 3
    };
    enum Direction : int32_t { SCROLL_UP = 0, SCROLL_DOWN = 1, SCROLL_LEFT = 2, SCROLL_RIGHT = 3 };
    // Axes of the inside and outside tests.
    enum Axes : int32_t { AXES_HORIZONTAL = 0, AXES_VERTICAL = 1, AXES_BOTH = 2 };
    // A content dialog with more elements than this is refused: every step
    // and every frame walks them.
    static constexpr int32_t MAX_CONTENT_ELEMENTS = 2048;
    // Views inside the content of views inside ... stop at this depth, so a
    // dialog that shows itself is refused.
    static constexpr int32_t MAX_NESTING = 4;

    GuiView(GuiDialog* owner, TiXmlElement* xml);
    // Hides the content dialog and deletes the private stack with it.
    ~GuiView() override;

    void SetVisible(bool visible) override;
    bool OnInputEvent(Event* event) override;
    bool OnGuiEvent(Event* event) override;
    Ptr<Node> CreateSceneNode() override;
    // Fits the camera on the first call, advances the scroll, then draws.
    void DrawScene() override;

    virtual void ResetContentPosition();
    virtual void ComputeContentBounds();
    // A null element counts as outside and as not inside.
    virtual bool IsOutsideView(GuiElement* element, int32_t axes, float dx, float dy);
    virtual bool IsInsideView(GuiElement* element, int32_t axes, float dx, float dy);
    // Keeps the content inside the view and enables the scroll buttons that
    // still lead somewhere.
    virtual void ApplyConstraint();
    virtual void SetupCamera();
    virtual void FitCamera();
    // One step in a direction (0 up, 1 down, 2 left, 3 right).
    virtual void Scroll(int32_t direction);
    virtual void PostViewScrolled();
    // Moves the content along a running scroll at that application time.
    void AdvanceScroll(double now);

    // Where the element lies for the pointer of the stack below every view that
    // shows it (the point of a screen's dialogs that the element's top left
    // is drawn at): its absolute position, moved out of each view that holds
    // its dialog. The box of the innermost such view comes back in the same
    // space (false when no view holds the element): only its part inside it
    // can be clicked.
    static bool GetPointerPosition(const GuiElement& element, float& x, float& y, float (&viewBox)[4]);
    // Where a point of the element (atX and atY: fractions of its width and
    // height from its top left) lies on the screen, as fractions of the
    // window's width and height from its top left, as the pointer gives them;
    // false when that point is off the screen or outside a view that holds
    // the element (scrolled out of sight), where no pointer reaches it.
    static bool GetScreenFraction(const GuiElement& element, float atX, float atY, float& x, float& y);

    GuiStack* GetPrivateStack() const { return mStack; }
    GuiDialog* GetContentDialog() const { return mContent; }
    const String& GetContentDialogId() const { return mContentId; }
    int32_t GetScrolling() const { return mScrolling; }
    int32_t GetConstrain() const { return mConstrain; }
    float GetScrollTime() const { return mScrollTime; }
    float GetScrollStep() const { return mScrollStep; }
    bool NotifiesOnScroll() const { return mNotifyScroll; }
    bool IsScrolling() const { return mScrollEnd != -1.0; }
    float GetOffsetX() const { return mOffsetX; }
    float GetOffsetY() const { return mOffsetY; }
    bool IsCameraFitPending() const { return mCameraFitPending; }
    void GetContentPosition(float& x, float& y) const;
    void GetHomePosition(float& x, float& y) const
    {
        x = mHomeX;
        y = mHomeY;
    }
    void GetContentBounds(float& minX, float& minY, float& maxX, float& maxY) const
    {
        minX = mMinX;
        minY = mMinY;
        maxX = mMaxX;
        maxY = mMaxY;
    }

private:
    void MoveContentTo(float x, float y);
    // The pointer of an event of the view's container, in the content's space.
    bool TranslatePointer(Event* event, float& x, float& y);
    bool PassToStack(Event* event);
    void OpenContent();

    GuiStack* mStack;
    GuiDialog* mContent;
    String mContentId;
    bool mCameraFitPending;
    float mStartX;
    float mStartY;
    float mOffsetX;
    float mOffsetY;
    double mScrollEnd;
    float mScrollTime;
    float mScrollStep;
    int32_t mScrolling;
    bool mNotifyScroll;
    int32_t mConstrain;
    float mHomeX;
    float mHomeY;
    float mMinX;
    float mMinY;
    float mMaxX;
    float mMaxY;
    // The content dialog's template position, under the placement offsets.
    float mContentBaseX;
    float mContentBaseY;
};

} // namespace Ro3
