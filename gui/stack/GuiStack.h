#pragma once
// The dialogs of one mode or mode state: it opens dialogs from their templates
// (through the GUI system), starts their open animations, keeps them hidden
// until their textures are loaded, draws them in layers over the scene, passes
// input to them from the top down, forwards activated elements to its
// listener, keeps the focus dialog and the history of focused dialogs, holds
// the token texts and aliases dialog texts are looked up in, places dialogs on
// the screen, starts and stops GUI ad statistics, and on closing hands a dialog
// with its close animation to the GUI system, which finishes and deletes it.
#include "app/application/GuiStackAccess.h"
#include "core/containers/Array.h"
#include "core/containers/HashTable.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "gui/dialogs/GuiAdSlot.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class GuiAnimator;
class GuiDialog;
class GuiElement;
class GuiSystem;
class Node;
class Rtti;
struct GuiLayer;

class GuiStack : public GuiStackAccess {
public:
    GuiStack(GuiSystem* guiSystem, const String& name);
    // Destroy, then the lists go.
    ~GuiStack() override;
    GuiStack(const GuiStack&) = delete;
    GuiStack& operator=(const GuiStack&) = delete;

    // The stack's node under the GUI scene root, from the GUI system.
    void Register() override;
    // Closes every dialog (they animate out under the GUI system), deletes the
    // pending ones, unregisters and lets go of the layers and the node.
    void Destroy() override;
    virtual void WrapSceneNode();
    // Ends the animations that are over and puts their dialogs back on whole pixels.
    virtual void UpdateAnimators(double time);
    // Links every pending dialog and gives it its open animation behind a
    // load-textures animator.
    virtual void StartOpenAnimations();
    void Draw() override;
    bool HandleInputEvent(Event* event) override;
    // The topmost shown modal dialog takes the key (one still loading keeps
    // it unread), also over plain dialogs shown above it, with its focus back
    // when another dialog took it; false without one.
    bool HandleModalKeyEvent(Event* event) override;
    virtual void OnElementAction(GuiElement* element);
    // Called for every element built for this stack; no behaviour of its own.
    virtual void OnElementCreated(GuiDialog* dialog, GuiElement* element);
    virtual void SetFocusDialog(GuiDialog* dialog);
    virtual GuiDialog* GetFocusDialog() const { return mFocusDialog; }
    virtual void SetMarkedDialog(GuiDialog* dialog);
    virtual GuiDialog* GetMarkedDialog() const { return mMarkedDialog; }
    virtual GuiElement* MoveFocus(int32_t direction, GuiElement* from, bool dryRun);
    virtual GuiElement* FindFocusCandidate(int32_t direction, GuiElement* from);
    virtual void RemoveFocus();
    void SetListener(GuiListener* listener) override { mListener = listener; }
    virtual GuiListener* GetListener() const { return mListener; }
    // modal -1 keeps the template's flag; animation -1 takes its animationIn.
    virtual GuiDialog* OpenDialog(const String& id, int32_t modal, int32_t animation, const String& tag,
                                  bool clearTokens);
    // The template's modal flag and animation, any tag, tokens kept.
    GuiDialogAccess* OpenDialog(const String& name) override;
    virtual GuiDialog* OpenHud(const String& id, int32_t animation, int32_t halign, int32_t valign, float border);
    // A "profile_listitem" element built for this stack; the caller owns it.
    virtual GuiElement* CreateListItem();
    virtual void PlaceDialog(GuiDialog* dialog, int32_t halign, int32_t valign, float border);
    virtual bool HideDialog(GuiDialog* dialog);
    virtual bool UnhideDialog(GuiDialog* dialog);
    virtual void LinkDialog(GuiDialog* dialog);
    virtual void RemoveFromLayers(GuiDialog* dialog);
    virtual void StartGuiAdStats(GuiDialog* dialog);
    virtual void StopGuiAdStats(GuiDialog* dialog);
    virtual void CollectGuiAdSlots(Array<GuiAdSlot>& out);
    // The first open dialog from the bottom whose id matches ("*" and "#" work).
    virtual GuiDialog* FindDialog(const String& id);
    virtual int32_t GetDialogCount() const { return mOpenDialogs.GetQuantity(); }
    // -1: the dialog's own close animation.
    virtual bool CloseDialog(GuiDialog* dialog, int32_t animation);
    void CloseDialog(GuiDialogAccess* dialog) override;
    virtual void CloseAll();
    virtual GuiSystem* GetGuiSystem() const { return mGuiSystem; }
    // The token text of the key, following its aliases, else the string table.
    virtual bool GetText(std::wstring& out, const String& key);
    virtual void GetComposedText(std::wstring& out, const String& prefix, const String& key);
    virtual void GetTextOrKey(std::wstring& out, const String& key);
    virtual const String& GetName() const { return mName; }
    virtual void CollectElements(const Rtti& type, Array<GuiElement*>& out);
    virtual void SetTokenAlias(const String& key, const String& alias);
    virtual void RemoveTokenAlias(const String& key);
    virtual void SetNumberText(const String& key, int32_t value);
    void SetTokenText(const String& key, const std::wstring& text) override;
    void SetPlainTokenText(const String& key, const std::wstring& text) override;
    // Whether the text GetText gives for the key is a plain token text, to be
    // shown as it stands.
    virtual bool IsPlainText(const String& key);
    virtual void RemoveTokenText(const String& key);
    virtual void AddDialogIdReplacement(const String& from, const String& to);
    virtual void RemoveDialogIdReplacement(const String& from);
    virtual void GetColor(ColorRGBA& out, const String& name);
    virtual void SetDebugFramesVisible(bool visible);
    virtual bool IsPending(GuiDialog* dialog) const;
    virtual bool IsTopStack() const;
    virtual void AddToHistory(GuiDialog* dialog);
    virtual bool RemoveFromHistory(GuiDialog* dialog);
    virtual void ActivateLastFocus();
    // Out of line: the scene node type is only declared here.
    virtual Node* GetSceneNode() const;
    virtual void SetSceneRoot(Node* node);
    virtual bool HasKeyFocusDialog() const;
    virtual const Array<GuiDialog*>& GetOpenDialogs() const { return mOpenDialogs; }
    virtual GuiDialog* FindLastDialog();

    // A dialog that goes stops being the stack's focus, marked or debug dialog.
    void ForgetDialog(GuiDialog* dialog);
    int32_t GetLayerCount() const { return mLayers.GetQuantity(); }
    const GuiLayer* GetLayer(int32_t index) const;
    int32_t GetPendingCount() const { return mPendingDialogs.GetQuantity(); }
    const Array<GuiDialog*>& GetHistory() const { return mHistory; }
    GuiDialog* GetDebugHud() const { return mDebugHud; }
    // The application time of the stack's last drawing, -1 before the first:
    // a stack of a mode that stopped drawing keeps its dialogs off the screen.
    double GetLastDrawTime() const { return mLastDrawTime; }
    // Counts up with every drawing of any stack: of two stacks drawn in one
    // frame, the one of the greater number lies over the other.
    uint64_t GetDrawOrder() const { return mDrawOrder; }

private:
    // The key an alias chain from the key ends at (the key itself without one).
    String FollowTokenAliases(const String& key);
    void LogHistory() const;
    // The open animator of an animation kind, or null for kinds that open without one.
    GuiAnimator* CreateOpenAnimator(GuiDialog* dialog, int32_t kind, double time);
    GuiAnimator* CreateCloseAnimator(GuiDialog* dialog, int32_t kind, double time);
    void RemoveRenderObjectsOf(GuiDialog* dialog, GuiLayer* layer);

    Array<GuiDialog*> mOpenDialogs;
    Array<GuiDialog*> mPendingDialogs;
    Array<int32_t> mPendingKinds;
    GuiDialog* mFocusDialog;
    GuiDialog* mMarkedDialog;
    Array<GuiDialog*> mHistory;
    GuiSystem* mGuiSystem;
    HashTable<String, String> mTokenAliases;
    HashTable<String, std::wstring> mTokenTexts;
    // The token texts set as plain text (the value is always true).
    HashTable<String, bool> mPlainTokens;
    GuiListener* mListener;
    Ptr<Node> mSceneNode;
    GuiDialog* mDebugHud;
    Array<GuiLayer*> mLayers;
    String mName;
    double mLastDrawTime = -1.0;
    uint64_t mDrawOrder = 0;
};

} // namespace Ro3
