#pragma once
// A button: tracks hover, keyboard focus, selection ("down") and a disabled
// look, reacts to the left mouse button and to its dialog's keys, and reports
// activation to its dialog through NotifyElementAction. It keeps a user value
// and the buttons that lie over it (linked elements), and knows the button it
// lies over itself (its dialog links them after layout). Its caption is a
// text, centred, that shrinks to fit, drawn over four state pictures (the
// GUI scenes' src + "_n", "_mo", "_dwn", "_dwnmo", or src alone for every
// state) and an optional icon; its width is absolute (absWidth) or relative
// to the layout, its height follows the shape's aspect.
#include "gui/text/GuiText.h"

#include <cstdint>

namespace Ro3 {

class GuiButton : public GuiText {
    RO3_DECLARE_RTTI
public:
    // The left mouse button's engine key code.
    static constexpr int32_t KEY_MOUSE_LEFT = 19;
    // The state pictures: normal, mouse-over, down, down with mouse-over.
    enum State : int32_t { STATE_NORMAL = 0, STATE_OVER = 1, STATE_DOWN = 2, STATE_DOWN_OVER = 3 };

    GuiButton(GuiDialog* owner, TiXmlElement* xml);

    virtual bool IsSelected() const { return mSelected; }
    virtual bool IsDisabled() const { return mDisabled; }
    // True when the flag changed.
    virtual bool SetSelected(bool selected);
    virtual bool Deselect();
    // Greys the button out (or back); a newly disabled focus button passes the focus on.
    virtual void SetDisabled(bool disabled);
    virtual bool GetNotifyDown() const { return mNotifyDown; }
    virtual void SetNotifyDown(bool notifyDown) { mNotifyDown = notifyDown; }
    // Hover flag (and tooltip), the dialog's focus, the shown state.
    virtual void SetHighlighted(bool highlighted);
    virtual void TakeFocus();
    virtual bool HasFocus() const;
    // Selects; notifies on a change when the button notifies on down.
    virtual bool Press();
    // Deselects, notifying on a change; true.
    virtual bool Release();
    virtual void SetUserValue(int32_t value) { mUserValue = value; }
    virtual int32_t GetUserValue() const { return mUserValue; }
    virtual void AddLinkedElement(GuiElement* element) { mLinkedElements.Append(element); }
    virtual void ClearLinkedElements() { mLinkedElements.SetQuantity(0); }
    virtual const Array<GuiElement*>& GetLinkedElements() const { return mLinkedElements; }
    virtual bool HasLinkedElements() const { return mLinkedElements.GetQuantity() > 0; }
    // Shows the state of the selection and the hover flag: the caption takes
    // the selected colour while the button is down, else its colour.
    virtual void UpdateVisualState();
    virtual void SetColorSelected(const ColorRGBA& color) { mColorSelected = color; }
    const ColorRGBA& GetButtonColor() const { return mColor; }
    const ColorRGBA& GetColorSelected() const { return mColorSelected; }
    // The button's colour, then the caption's.
    void SetColor(const ColorRGBA& color) override;
    // Shows the picture of the state (0 to 3; others are refused).
    virtual void ShowStateNode(int32_t index);
    // An icon of the GUI scenes over the picture (scale < 0: the template's
    // imgScale); the transform, when given, becomes the icon's own.
    virtual void SetImage(const String& name, float scale, const Transform* transform);
    // The icon of that name at that part of the button's size, centred, as
    // the send and add-buddy marks of the chat's action buttons are set.
    void SetIcon(const String& name, float scale) { SetImage(name, scale, nullptr); }
    virtual void SetImageColor(const ColorRGBA& color);
    // Stretches the picture's middle so that its ends keep their proportions;
    // the factor, 0 when the node holds no geometry.
    virtual float StretchImageNode(Node* node);
    // The gui.xml key "buttonWidth", 0.4.
    virtual float GetDefaultWidth() const;
    // A state node was made (index 0 to 3).
    virtual void OnStateNodeCreated(int32_t index, Node* node);
    bool ExpandHeight(float h) override;

    // The button's own layout: the width absolute or relative, the height from
    // the shape's aspect (or, stretched, the parent's), the state pictures
    // scaled to it, then the caption laid out on the button's width; the height.
    float ScaleWidth(float factor) override;
    virtual float Layout(float factor);
    // The caption's nodes, the element node named "<button id=\"...\">".
    Ptr<Node> CreateSceneNode() override;
    void SetMouseOver(bool over) override;
    bool OnInputEvent(Event* event) override;
    bool OnGuiEvent(Event* event) override;

    // The button this one lies over (set by the dialog's LinkButtons), or null.
    void SetCoveredButton(GuiButton* button) { mCoveredButton = button; }
    GuiButton* GetCoveredButton() const { return mCoveredButton; }
    // Lying over another button, or carrying a user value: such a button takes
    // the focus without taking it from the button below.
    bool LiesOverAnother() const { return mCoveredButton != nullptr || mUserValue != 0; }
    int32_t GetCurrentState() const { return mCurrentState; }
    Node* GetStateNode(int32_t index) const { return index >= 0 && index < 4 ? mStateNodes[index].Get() : nullptr; }
    Node* GetIconNode() const { return mIconNode.Get(); }
    const String& GetSource() const { return mSource; }
    const String& GetImageName() const { return mImage; }
    float GetAbsWidth() const { return mAbsWidth; }
    float GetShapeAspect() const { return mShapeAspect; }
    // The height the layout gave the button's pictures (its shape's); the
    // element grows past it when its caption needs more.
    float GetPictureHeight() const { return mPictureHeight; }
    float GetStretchFactor() const { return mStretch; }
    void SetExtraNode(Node* node) { mExtraNode = node; }

protected:
    void SetSource(const String& source) { mSource = source; }
    void SetStretchFactor(float stretch) { mStretch = stretch; }
    void SetImageScale(float scale) { mImageScale = scale; }
    // The state pictures; false when not even the normal one was found.
    bool CreateStateNodes();

private:
    String mSource;
    String mImage;
    float mImageScale;
    float mImageX;
    float mImageY;
    bool mImageDefaultAspect;
    bool mForceCull;
    float mShapeAspect;
    float mAbsWidth;
    float mStretch;
    float mPictureHeight = 0.0f;
    Ptr<Node> mStateNodes[4];
    Ptr<Node> mIconNode;
    Ptr<Node> mExtraNode;
    bool mSelected;
    bool mDisabled;
    bool mNotifyDown;
    int32_t mCurrentState;
    int32_t mUserValue;
    GuiButton* mCoveredButton;
    Array<GuiElement*> mLinkedElements;
    ColorRGBA mColor;
    ColorRGBA mColorSelected;
    ColorRGBA mShadowColor;
    ColorRGBA mShadowSelected;
};

} // namespace Ro3
