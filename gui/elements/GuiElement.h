#pragma once
// The base of everything a GUI template builds: texts, images, buttons,
// layouts, dialogs. It reads the attributes every element has, keeps the
// position and size in GUI units (1.0 is the screen height, y downwards,
// relative to the parent container), the scene node, the tooltip settings and
// the hover state, and answers hit tests, id patterns, visibility and pixel
// snapping. Elements are plain objects with a type record of their own, not
// reference counted: a dialog owns its elements, a stack its dialogs.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "core/objects/RttiObject.h"
#include "core/text/String.h"
#include "scene/Node.h"

#include <cstdint>
#include <string>

class TiXmlElement;

namespace Ro3 {

class Controller;
class Event;
class GuiAdAccess;
class GuiAttributeReader;
class GuiDialog;

class GuiElement : public RttiObject {
    RO3_DECLARE_RTTI
public:
    // notifyhover: 0 none, 1 over, 2 out, 3 both.
    enum NotifyHover : int32_t { NOTIFY_NONE = 0, NOTIFY_OVER = 1, NOTIFY_OUT = 2, NOTIFY_BOTH = 3 };

    // Reads the attributes every element has; subclasses read theirs with the
    // same reader before ReleaseAttributeReader.
    GuiElement(GuiDialog* owner, TiXmlElement* xml);
    GuiElement(const GuiElement&) = delete;
    GuiElement& operator=(const GuiElement&) = delete;
    ~GuiElement() override;

    // Extension points without behaviour of their own.
    virtual void ReservedHook(int32_t value);
    virtual void BuildSceneNode();
    virtual void OnLoaded();
    // In developer mode a hidden closed frame of the colour around the element, attached to its node.
    virtual Ptr<Spatial> CreateDebugFrame(const ColorRGBA& color);
    // Reports the attributes nobody read and deletes the reader; false, the element stays in use.
    virtual bool ReleaseAttributeReader();

    // Layout: the width becomes the requested width (or, without one, the
    // template's) times factor, the height width / aspect (one pixel at
    // least). Scaling always starts from the template's width, so laying out
    // again gives the same size.
    virtual float ScaleWidth(float factor);
    // Grows the height to h when h is larger; true when it grew.
    virtual bool ExpandHeight(float h);
    virtual float GetRequestedWidth() const { return mRequestedWidth; }
    virtual float GetRequestedHeight() const { return mRequestedHeight; }
    virtual void SetRequestedWidth(float width) { mRequestedWidth = width; }
    virtual void SetRequestedHeight(float height) { mRequestedHeight = height; }
    virtual int32_t GetLayer() const { return mLayer; }
    virtual float GetX() const { return mX; }
    virtual float GetY() const { return mY; }
    virtual float GetWidth() const { return mWidth; }
    virtual float GetHeight() const { return mHeight; }
    // The width a layout pass scales: the requested one, else the template's.
    float GetUnscaledWidth() const { return mRequestedWidth > 0.0f ? mRequestedWidth : mTemplateWidth; }
    // The position plus every parent's position.
    virtual void GetAbsolutePosition(float& x, float& y) const;
    // The position read from the template plus the offset.
    virtual void SetX(float dx);
    virtual void SetY(float dy);
    virtual void SetPosition(float dx, float dy);
    virtual void SetParent(GuiElement* container) { mParent = container; }

    // Input and GUI events.
    virtual bool OnInputEvent(Event* event);
    virtual bool OnGuiEvent(Event* event);
    virtual void NotifyElementAction(GuiElement* element);
    // Mouse events and key events of the mouse device (device 1).
    virtual bool AcceptsInputEvent(Event* event);
    virtual bool GetLocalMousePosition(Event* event, float& x, float& y);
    virtual bool IsMouseInside(Event* event);
    virtual bool Contains(float px, float py) const;
    virtual bool IsMouseOver() const { return mMouseOver; }
    virtual void SetMouseOver(bool over);
    virtual GuiDialog* GetOwner() const { return mOwner; }

    // Tooltips.
    virtual const String& GetTooltip() const { return mTooltip; }
    virtual void SetTooltip(const String& key) { mTooltip = key; }
    virtual const std::wstring& GetTooltipText() const { return mTooltipText; }
    virtual void SetTooltipText(const std::wstring& text) { mTooltipText = text; }
    virtual const String& GetTooltipHud() const { return mTooltipHud; }
    virtual float GetTooltipOpenDelay() const { return mTooltipOpenDelay; }
    virtual float GetTooltipCloseDelay() const { return mTooltipCloseDelay; }

    // Ids: "#" in a pattern stands for a run of digits, "*" for any id.
    virtual bool MatchesId(const String& pattern) const;
    virtual const String& GetId() const { return mId; }
    virtual int32_t GetIdNumber() const;
    virtual bool HasIdNumber() const;
    virtual void GetIdBase(String& out) const;
    // This element when the id matches and its type is or derives from the type.
    virtual GuiElement* FindElement(const String& id, const Rtti& type, bool visibleOnly);
    virtual GuiElement* FindElementById(const String& id, bool visibleOnly);
    // Appends this element when its type is or derives from the type; the number appended.
    virtual int32_t CollectElements(const Rtti& type, Array<GuiElement*>& out, bool visibleOnly);

    // Scene.
    virtual Node* GetSceneNode() const { return mSceneNode.Get(); }
    virtual void SetPixelExact(bool pixelExact);
    virtual void SetDebugFrameVisible(bool visible);
    virtual bool AttachController(Controller* controller);
    virtual void DetachController(Controller* controller);
    virtual void SetVisible(bool visible);
    virtual bool IsVisible() const;
    // Removes the tint (fog state) and updates the render state.
    virtual void UpdateSceneNode();
    // Tints the element through an enabled fog state of the colour and range.
    virtual void SetMaterialColor(const ColorRGBA& color, float start, float end);
    virtual bool HasMaterialState() const;
    virtual void SetUserId(const String& userId) { mUserId = userId; }
    virtual const String& GetUserId() const { return mUserId; }
    virtual void SetGuiAd(GuiAdAccess* ad) { mGuiAd = ad; }
    virtual GuiAdAccess* GetGuiAd() const { return mGuiAd; }
    virtual float GetLastMouseX() const { return mLastMouseX; }
    virtual float GetLastMouseY() const { return mLastMouseY; }
    // Puts the content node on whole window pixels (pixel exact) or back at the element's origin.
    virtual void SnapToPixels();
    virtual bool IgnoresLayoutHeight() const { return mIgnoreLayoutHeight; }
    // Both overlaps deeper than 0.001 GUI units.
    virtual bool Overlaps(const GuiElement* other) const;
    virtual Ptr<Node> CreateSceneNode();

    GuiElement* GetParent() const { return mParent; }
    Node* GetContentNode() const { return mContentNode.Get(); }
    Spatial* GetDebugFrame() const { return mDebugFrame.Get(); }
    bool IsPixelExact() const { return mPixelExact; }
    float GetAspect() const { return mAspect; }
    int32_t GetNotifyHover() const { return mNotifyHover; }

protected:
    GuiAttributeReader* GetAttributeReader() const { return mAttributeReader; }
    void SetSceneNode(Node* node);
    void SetContentNode(Node* node);
    void SetAspect(float aspect) { mAspect = aspect; }
    void SetSize(float width, float height)
    {
        mWidth = width;
        mHeight = height;
    }
    void SetOwner(GuiDialog* owner) { mOwner = owner; }
    void SetId(const String& id) { mId = id; }
    // Moves the scene node to the current position, keeping its z.
    void PlaceSceneNode();

private:
    String mId;
    GuiElement* mParent;
    GuiDialog* mOwner;
    GuiAttributeReader* mAttributeReader;
    float mRequestedWidth;
    float mRequestedHeight;
    float mX;
    float mY;
    float mBaseX;
    float mBaseY;
    float mWidth;
    float mHeight;
    float mTemplateWidth;
    int32_t mLayer;
    Ptr<Node> mSceneNode;
    Ptr<Node> mContentNode;
    bool mPixelExact;
    float mAspect;
    Ptr<Spatial> mDebugFrame;
    String mUserId;
    String mTooltip;
    String mTooltipHud;
    float mTooltipOpenDelay;
    float mTooltipCloseDelay;
    bool mMouseOver;
    int32_t mNotifyHover;
    std::wstring mTooltipText;
    GuiAdAccess* mGuiAd;
    float mLastMouseX;
    float mLastMouseY;
    bool mIgnoreLayoutHeight;
};

} // namespace Ro3
