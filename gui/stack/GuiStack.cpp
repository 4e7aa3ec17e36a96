/*
 * Keeps the dialogs of one stack from opening to closing and routes input, focus, token texts and
 * drawing between them. OpenDialog has the GUI system build a dialog, queues it and links it at
 * once into the open list, whose order is the stacking order: input is offered from its end. A
 * dialog is drawn by Draw only once UnhideDialog has put its node and render objects into a layer.
 * CloseDialog takes it out of the lists and hands it to the GUI system for its closing animation.
 * The lists hold bare pointers, which is why UpdateAnimators and HandleInputEvent walk copies.
 */
#include "gui/stack/GuiStack.h"

// The element header uses its node pointers inline.
#include "scene/Node.h"

#include "app/application/AdManagerAccess.h"
#include "app/application/AdStatsGuiAccess.h"
#include "app/application/Application.h"
#include "app/config/ReplacementPair.h"
#include "app/modes/GuiListener.h"
#include "app/modes/Mode.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "app/text/StringTable.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "gui/animators/GuiAnimators.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/dialogs/GuiHUD.h"
#include "gui/events/GuiEventScrollButtonPressed.h"
#include "gui/stack/ChatGuiEventHandler.h"
#include "gui/stack/GuiLayer.h"
#include "gui/stack/GuiRenderObjectAccess.h"
#include "gui/system/GuiFunctions.h"
#include "gui/system/GuiSystem.h"
#include "gui/widgets/GuiButton.h"
#include "media/input/KeyEvent.h"
#include "render/Renderer.h"
#include "scene/GeometryNode.h"
#include "scene/Node.h"

#include <cfloat>

namespace Ro3 {

namespace {

// The drawings of all stacks, counted (GetDrawOrder).
uint64_t gStackDrawings = 0;

constexpr int32_t TOKEN_BUCKETS = 128;
constexpr int32_t KEY_INSERT = 30;
constexpr int32_t DEVICE_MOUSE = 1;
constexpr double TOOLTIP_WAIT = 3.0;
// More aliases than this cannot all be different keys of a sane table.
constexpr int32_t MAX_ALIAS_STEPS = 1024;

// Without an application the time stands at 0, so callers need no check of their own.
double AppTime()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? application->GetTime() : 0.0;
}

Renderer* GetRendererOfSystem()
{
    System* system = GetSystem();
    return system != nullptr ? system->GetRenderer() : nullptr;
}

AdStatsGuiAccess* GetAdStats()
{
    Application* application = GetSystemApplication();
    AdManagerAccess* ads = application != nullptr ? application->GetAdManager() : nullptr;
    return ads != nullptr ? ads->GetGuiAdStats() : nullptr;
}

const char* IdText(const GuiElement* element)
{
    return element != nullptr ? element->GetId().GetText() : "";
}

// The elements of a dialog that draw a scene with a camera of their own.
void CollectRenderObjects(GuiDialog* dialog, Array<GuiElement*>& out)
{
    // The elements are gathered by their common base type and then asked for the drawing
    // interface, since models and scroll views share only that interface. An element without a
    // camera is left to the drawing of its layer.
    Array<GuiElement*> elements;
    dialog->CollectElements(GuiElement::TYPE, elements, false);
    for (int32_t i = 0; i < elements.GetQuantity(); ++i) {
        auto* renderObject = dynamic_cast<GuiRenderObjectAccess*>(elements[i]);
        if (renderObject != nullptr && renderObject->HasCamera())
            out.Append(elements[i]);
    }
}

bool IsOfType(const GuiElement* element, const char* typeName)
{
    // The type is looked up by its registered name, so this code needs no header of the class. A
    // name that is not registered counts as no match.
    const Rtti* type = Rtti::Find(typeName);
    return type != nullptr && element->IsDerived(*type);
}

// Compares values only. For dialog pointers this means that a pointer to a deleted dialog can be
// looked up, as nothing is read through it.
template <class T> int32_t IndexOf(const Array<T>& array, const T& value)
{
    for (int32_t i = 0; i < array.GetQuantity(); ++i)
        if (array[i] == value)
            return i;
    return -1;
}

} // namespace

GuiStack::GuiStack(GuiSystem* guiSystem, const String& name)
    : mFocusDialog(nullptr), mMarkedDialog(nullptr), mGuiSystem(guiSystem), mTokenAliases(TOKEN_BUCKETS),
      mTokenTexts(TOKEN_BUCKETS), mPlainTokens(TOKEN_BUCKETS), mListener(nullptr), mDebugHud(nullptr), mName(name)
{}

GuiStack::~GuiStack()
{
    Destroy();
}

// Gives the stack its node in the GUI system's scene. Until this has run mSceneNode is null, and
// layers made by UnhideDialog get no parent.
void GuiStack::Register()
{
    if (mGuiSystem != nullptr)
        mSceneNode = mGuiSystem->RegisterStack(this);
}

// Closes the open dialogs first, while the GUI system can still take them over, then deletes those
// never linked, and only then unregisters the stack and deletes its layers.
void GuiStack::Destroy()
{
    LogInfoTo(gLogGui, "GuiStack: Deleting GuiStack");
    CloseAll();
    for (int32_t i = 0; i < mPendingDialogs.GetQuantity(); ++i) {
        GuiDialog* dialog = mPendingDialogs[i];
        mPendingDialogs[i] = nullptr;
        delete dialog;
    }
    mPendingDialogs.SetQuantity(0);
    mPendingKinds.SetQuantity(0);
    if (mGuiSystem != nullptr)
        mGuiSystem->UnregisterStack(this);
    // Each layer node is detached from whatever parent it has now, not from mSceneNode, before its
    // layer is deleted; otherwise the parent would go on holding a node the stack no longer knows.
    for (int32_t i = 0; i < mLayers.GetQuantity(); ++i) {
        GuiLayer* layer = mLayers[i];
        if (layer->node && layer->node->GetParent() != nullptr)
            layer->node->GetParent()->DetachChild(layer->node.Get());
        delete layer;
    }
    mLayers.SetQuantity(0);
    mSceneNode = nullptr;
    // Cleared after CloseAll on purpose: every CloseDialog ends in ActivateLastFocus, which may
    // set the focus dialog again from the history.
    mFocusDialog = nullptr;
    mMarkedDialog = nullptr;
    mHistory.SetQuantity(0);
}

// Swaps the stack's node for the one the GUI system returns. When that is a GeometryNode, Draw
// changes to drawing the whole stack in one scene.
void GuiStack::WrapSceneNode()
{
    if (mGuiSystem != nullptr && mSceneNode)
        mSceneNode = mGuiSystem->WrapSceneNode(mSceneNode.Get());
}

void GuiStack::UpdateAnimators(double time)
{
    // An ending animation may open or close dialogs: walk a copy.
    Array<GuiDialog*> dialogs(mOpenDialogs);
    for (int32_t i = 0; i < dialogs.GetQuantity(); ++i) {
        GuiDialog* dialog = dialogs[i];
        // The lookup must come before HasAnimator: an animation that ended earlier in this walk
        // may have closed this dialog, and then its pointer must not be followed.
        if (IndexOf(mOpenDialogs, dialog) < 0 || !dialog->HasAnimator())
            continue;
        // A true result means the animation has ended. Only then is pixel-exact placing turned on
        // again, which CreateOpenAnimator turned off for the kinds that move the dialog.
        if (dialog->AdvanceAnimator(time)) {
            dialog->ClearAnimator();
            dialog->SetPixelExact(true);
        }
    }
}

// Returns null for a kind that has no opening animation. The caller still wraps that null in the
// texture-loading animator, so such a dialog goes through loading like the others.
GuiAnimator* GuiStack::CreateOpenAnimator(GuiDialog* dialog, int32_t kind, double time)
{
    switch (kind) {
    case GuiDialog::ANIMATION_ROLLIN:
        dialog->SetPixelExact(false);
        return new GuiRollInAnimator(dialog, time);
    case GuiDialog::ANIMATION_SCROLLUP:
        dialog->SetPixelExact(false);
        return new GuiScrollUpAnimator(dialog, time);
    case GuiDialog::ANIMATION_FLIPIN:
        dialog->SetPixelExact(false);
        return new GuiFlipInAnimator(dialog, time, false);
    case GuiDialog::ANIMATION_FLIPINLEFT:
        dialog->SetPixelExact(false);
        return new GuiFlipInAnimator(dialog, time, true);
    case GuiDialog::ANIMATION_POPIN:
        return new GuiPopInAnimator(dialog, time);
    default:
        return nullptr;
    }
}

// Counterpart of CreateOpenAnimator for closing; null means the dialog leaves without an
// animation. Pixel-exact placing is not restored for these kinds by UpdateAnimators, which walks
// open dialogs only, and a closing dialog is no longer one.
GuiAnimator* GuiStack::CreateCloseAnimator(GuiDialog* dialog, int32_t kind, double time)
{
    switch (kind) {
    case GuiDialog::ANIMATION_ROLLOUT:
        dialog->SetPixelExact(false);
        return new GuiRollOutAnimator(dialog, time);
    case GuiDialog::ANIMATION_FLIPOUT:
        dialog->SetPixelExact(false);
        return new GuiFlipOutAnimator(dialog, time, false);
    case GuiDialog::ANIMATION_FLIPOUTLEFT:
        dialog->SetPixelExact(false);
        return new GuiFlipOutAnimator(dialog, time, true);
    case GuiDialog::ANIMATION_POPOUT:
        dialog->SetPixelExact(false);
        return new GuiPopOutAnimator(dialog, time);
    case GuiDialog::ANIMATION_TOOLTIP:
        return new GuiWaitAnimator(dialog, time, TOOLTIP_WAIT);
    default:
        return nullptr;
    }
}

void GuiStack::StartOpenAnimations()
{
    // mPendingDialogs and mPendingKinds are parallel: index i of one belongs to index i of the
    // other. They are appended to, removed from and emptied together, or a dialog would get
    // another one's animation.
    for (int32_t i = 0; i < mPendingDialogs.GetQuantity(); ++i) {
        GuiDialog* dialog = mPendingDialogs[i];
        const int32_t kind = mPendingKinds[i];
        LinkDialog(dialog);
        GuiAnimator* open = CreateOpenAnimator(dialog, kind, AppTime());
        // The opening animation is not set directly but handed to the animator that waits for the
        // textures, so that the dialog does not move in before its pictures are there.
        dialog->SetAnimator(new GuiLoadTexturesAnimator(dialog, open));
    }
    mPendingDialogs.SetQuantity(0);
    mPendingKinds.SetQuantity(0);
}

void GuiStack::LinkDialog(GuiDialog* dialog)
{
    if (dialog == nullptr)
        return;
    if (dialog->IsClosed()) {
        LogDebugTo(gLogGui, "GuiStack::LinkDialog() destroying new dialog: %s", dialog->GetId().GetText());
        return;
    }
    // Binding the node hands its textures to the renderer's texture manager,
    // which starts loading them.
    if (Node* node = dialog->GetSceneNode())
        node->Bind(GetRendererOfSystem(), nullptr);
    // The end of the list is the top of the stack. Appending here makes the dialog open for input
    // and lookup but does not draw it; that takes a layer from UnhideDialog.
    mOpenDialogs.Append(dialog);
}

void GuiStack::Draw()
{
    if (mGuiSystem != nullptr && mGuiSystem->IsGuiHidden())
        return;
    Renderer* renderer = GetRendererOfSystem();
    if (renderer == nullptr)
        return;
    // Set only when the stack is really drawn: a hidden GUI or a missing renderer leaves the time
    // and number of the last drawing. The counter is shared by all stacks, so of two stacks the
    // one drawn later has the higher number.
    mLastDrawTime = AppTime();
    mDrawOrder = ++gStackDrawings;
    Camera* camera = mGuiSystem != nullptr ? mGuiSystem->GetCamera() : nullptr;
    // A batched stack is drawn as a whole through its own node at the end, so its layers are not
    // drawn one by one. The order then differs: render objects come before the dialogs, while
    // otherwise each layer's render objects follow that layer and precede the next.
    const bool batched = mSceneNode && mSceneNode->IsDerived(GeometryNode::TYPE);
    for (int32_t i = 0; i < mLayers.GetQuantity(); ++i) {
        GuiLayer* layer = mLayers[i];
        // EndScene belongs only to a BeginScene that returned true, so a refused scene skips both
        // the drawing and the end.
        if (!batched && renderer->BeginScene(camera)) {
            renderer->DrawScene(layer->node.Get());
            renderer->EndScene();
        }
        for (int32_t j = 0; j < layer->renderObjects.GetQuantity(); ++j) {
            GuiElement* element = layer->renderObjects[j];
            GuiDialog* owner = element->GetOwner();
            if (owner != nullptr && owner->IsHidden())
                continue;
            if (auto* renderObject = dynamic_cast<GuiRenderObjectAccess*>(element))
                renderObject->DrawScene();
        }
    }
    if (batched && renderer->BeginScene(camera)) {
        renderer->DrawScene(mSceneNode.Get());
        renderer->EndScene();
    }
}

bool GuiStack::HandleModalKeyEvent(Event* event)
{
    if (event == nullptr)
        return false;
    // The topmost modal dialog that is shown holds the keys, also against
    // plain dialogs shown over it (a replay's controls over its box); one
    // not shown (a form's first page under its second) holds nothing.
    for (int32_t i = mOpenDialogs.GetQuantity() - 1; i >= 0; --i) {
        GuiDialog* dialog = mOpenDialogs[i];
        if (dialog == nullptr || !dialog->IsModal())
            continue;
        // A modal dialog still loading swallows the key, before its visibility is looked at, so
        // that nothing beneath reacts while it comes up.
        if (dialog->IsLoading())
            return true;
        if (dialog->IsClosed() || dialog->IsHiddenIdle() || !dialog->IsVisible())
            continue;
        // The focus never leaves a modal dialog: one that lost it to a dialog
        // opened or shown after it (a replay's controls) takes it back, so
        // that its okay and back keys work.
        if (dialog->GetFocusButton() == nullptr && dialog->AllowsKeyFocus()) {
            GuiElement* button = dialog->GetLastFocusButton();
            if (button == nullptr)
                button = dialog->GetDefaultFocusButton();
            if (button != nullptr)
                dialog->SetFocusButton(button);
        }
        // The result is ignored: the key counts as taken even if the dialog had no use for it.
        // False is returned only when no modal dialog holds the keys.
        dialog->OnInputEvent(event);
        return true;
    }
    return false;
}

bool GuiStack::HandleInputEvent(Event* event)
{
    if (event == nullptr)
        return false;
    if (Application::IsDeveloperMode() && event->IsDerived(KeyEvent::TYPE)) {
        const KeyEvent* key = static_cast<const KeyEvent*>(event);
        // Acts on the release of the key, so holding it down does not toggle the HUD repeatedly.
        // Opening needs the top stack, closing only a HUD held by this stack. The event is not
        // taken and still goes to the dialogs below.
        if (key->GetDevice() != DEVICE_MOUSE && !key->IsPressed() && key->GetKey() == KEY_INSERT) {
            if (mDebugHud == nullptr && IsTopStack()) {
                mDebugHud = OpenHud("gui_debug", 0, 0, 0, 0.0f);
            } else if (mDebugHud != nullptr) {
                GuiDialog* hud = mDebugHud;
                // The member is cleared before closing, so nothing called by CloseDialog finds a
                // HUD that is on its way out.
                mDebugHud = nullptr;
                CloseDialog(hud, 0);
            }
        }
    }
    // An element's action may close dialogs (or open new ones) while the walk
    // goes on: walk a copy from the top down and skip what was closed meanwhile.
    Array<GuiDialog*> dialogs(mOpenDialogs);
    for (int32_t i = dialogs.GetQuantity() - 1; i >= 0; --i) {
        GuiDialog* dialog = dialogs[i];
        if (dialog == nullptr || IndexOf(mOpenDialogs, dialog) < 0)
            continue;
        // Read before the event is handed over, because the dialog's own action may close it;
        // after OnInputEvent the pointer is not followed again. A modal dialog ends the walk even
        // when it did not take the event.
        const bool modal = dialog->IsModal();
        if (modal && dialog->IsLoading())
            return true;
        if (dialog->IsClosed() || dialog->IsHiddenIdle())
            continue;
        if (dialog->OnInputEvent(event) || modal)
            return true;
    }
    return false;
}

void GuiStack::OnElementAction(GuiElement* element)
{
    if (element == nullptr)
        return;
    Application* application = GetSystemApplication();
    if (element->IsDerived(GuiButton::TYPE)) {
        // A slider is excluded although it passes the button test, so dragging one does not count
        // as activating a button.
        if (application != nullptr && !IsOfType(element, "Ro3.GuiSlider"))
            application->OnButtonActivated();
        const String& id = element->GetId();
        // The scroll endings are tested first, so an id that also begins with "xmpp_action" is
        // reported as scrolling and does not reach the chat mode.
        if (id.EndsWithNoCase("_scrollUp") || id.EndsWithNoCase("_scrollDown") || id.EndsWithNoCase("_scrollLeft") ||
            id.EndsWithNoCase("_scrollRight")) {
            GuiEventScrollButtonPressed scrolled(id);
            if (application != nullptr)
                application->HandleEvent(&scrolled);
        } else if (id.BeginsWithNoCase("xmpp_action") && application != nullptr) {
            if (auto* chat = dynamic_cast<ChatGuiEventHandler*>(application->GetXmppMode()))
                chat->OnGuiElementAction(element);
        }
    }
    // The listener comes last and gets every element, buttons or not, including those already
    // handled above.
    if (mListener != nullptr)
        mListener->OnElementAction(element);
}

void GuiStack::OnElementCreated(GuiDialog*, GuiElement*) {}

void GuiStack::SetFocusDialog(GuiDialog* dialog)
{
    if (dialog == mFocusDialog)
        return;
    // The new dialog enters the history before the old one loses the focus. Null is a valid
    // argument: it adds nothing to the history, only removes the focus, and still reports this
    // stack to the GUI system.
    AddToHistory(dialog);
    RemoveFocus();
    LogInfoTo(gLogGui, "GuiStack: setting new focus dialog '%s'", IdText(dialog));
    mFocusDialog = dialog;
    if (mGuiSystem != nullptr)
        mGuiSystem->SetFocusStack(this);
}

void GuiStack::SetMarkedDialog(GuiDialog* dialog)
{
    if (dialog == mMarkedDialog)
        return;
    mMarkedDialog = dialog;
    if (mGuiSystem != nullptr)
        mGuiSystem->SetMarkedStack(this);
}

// Searches the other dialogs from the top down; the focused dialog, invisible ones and HUDs are
// left out. NEXT and PREVIOUS take the first candidate met. The other directions take the nearest:
// with distances 0.3 in the top dialog and 0.2 below it, the lower one wins, while equal distances
// keep the upper one.
GuiElement* GuiStack::FindFocusCandidate(int32_t direction, GuiElement* from)
{
    GuiElement* best = nullptr;
    float bestDistance = FLT_MAX;
    for (int32_t i = mOpenDialogs.GetQuantity() - 1; i >= 0; --i) {
        GuiDialog* dialog = mOpenDialogs[i];
        if (dialog == nullptr || dialog == mFocusDialog || !dialog->IsVisible() || dialog->IsDerived(GuiHUD::TYPE))
            continue;
        float distance = FLT_MAX;
        GuiElement* candidate = dialog->FindFocusCandidate(direction, from, &distance);
        if (candidate == nullptr)
            continue;
        if (direction == GuiDialog::NEXT || direction == GuiDialog::PREVIOUS)
            return candidate;
        if (best == nullptr || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

// Tries this stack first and lets the GUI system look further only when there is no candidate
// here. A dry run returns the element that would get the focus and changes nothing.
GuiElement* GuiStack::MoveFocus(int32_t direction, GuiElement* from, bool dryRun)
{
    if (GuiElement* candidate = FindFocusCandidate(direction, from)) {
        if (!dryRun && candidate->GetOwner() != nullptr)
            candidate->GetOwner()->SetFocusButton(candidate);
        return candidate;
    }
    return mGuiSystem != nullptr ? mGuiSystem->MoveFocus(direction, from, dryRun) : nullptr;
}

void GuiStack::RemoveFocus()
{
    if (mFocusDialog == nullptr)
        return;
    LogInfoTo(gLogGui, "GuiStack: removing focus from dialog '%s'", mFocusDialog->GetId().GetText());
    GuiDialog* dialog = mFocusDialog;
    // Cleared before the dialog is told, so that a call back into this method during its
    // RemoveFocus returns at once.
    mFocusDialog = nullptr;
    dialog->RemoveFocus();
}

// A modal or animation value of -1 leaves the choice to the dialog or its creation. Returns null
// when the GUI system is missing or cannot create the dialog.
GuiDialog* GuiStack::OpenDialog(const String& id, int32_t modal, int32_t animation, const String& tag, bool clearTokens)
{
    LogInfoTo(gLogGui, "open dialog: '%s'", id.GetText());
    GuiDialog* dialog = mGuiSystem != nullptr ? mGuiSystem->CreateDialog(this, id, modal, tag) : nullptr;
    // The tokens go only after the dialog has been created, and also when creating it failed, so
    // that they do not carry over to the next dialog.
    if (clearTokens) {
        mTokenAliases.RemoveAll();
        mTokenTexts.RemoveAll();
        mPlainTokens.RemoveAll();
    }
    if (dialog == nullptr)
        return nullptr;
    mPendingDialogs.Append(dialog);
    mPendingKinds.Append(animation == -1 ? dialog->GetAnimationIn() : animation);
    if (Application::IsGuiWireframe())
        dialog->SetDebugFrameVisible(true);
    // Empties the pending lists at once, so the dialog is normally linked when the caller gets it.
    StartOpenAnimations();
    return dialog;
}

// Opens with the dialog's own animation and keeps the tokens set so far, unlike OpenHud, which
// clears them.
GuiDialogAccess* GuiStack::OpenDialog(const String& name)
{
    return OpenDialog(name, -1, -1, String(), false);
}

GuiDialog* GuiStack::OpenHud(const String& id, int32_t animation, int32_t halign, int32_t valign, float border)
{
    LogInfoTo(gLogGui, "open hud: '%s'", id.GetText());
    GuiDialog* dialog = OpenDialog(id, 0, animation, "hud", true);
    if (dialog != nullptr)
        PlaceDialog(dialog, halign, valign, border);
    return dialog;
}

// The element is loaded without a dialog and entered in none of the stack's lists; it is simply
// handed to the caller. Null when the template node is not found.
GuiElement* GuiStack::CreateListItem()
{
    if (mGuiSystem == nullptr)
        return nullptr;
    TiXmlElement* node = mGuiSystem->FindDialogNode("profile_listitem", String(), nullptr);
    return node != nullptr ? mGuiSystem->Load(node, this, nullptr) : nullptr;
}

// Height runs from 0 to 1, while the width is centred on 0.5 and spans the screen ratio: at ratio
// 1.6 the window reaches from -0.3 to 1.3. With border 0.02 and a dialog 0.4 wide, x is -0.28 for
// alignment 0, 0.3 for 1 and 0.88 for 2, whose right edge lies at 1.28. The border plays no part
// when centring.
void GuiStack::PlaceDialog(GuiDialog* dialog, int32_t halign, int32_t valign, float border)
{
    if (dialog == nullptr)
        return;
    const float w = dialog->GetWidth();
    const float h = dialog->GetHeight();
    const float ratio = GetScreenRatio();
    float y = border;
    if (valign == 1)
        y = (1.0f - h) / 2.0f;
    else if (valign == 2)
        y = 1.0f - border - h;
    float x = border + (1.0f - ratio) / 2.0f;
    if (halign == 1)
        x = (1.0f - w) / 2.0f;
    else if (halign == 2)
        x = (ratio - 1.0f) / 2.0f + 1.0f - border - w;
    dialog->SetPosition(x, y);
}

// Takes the dialog out of its layer and stops its ad counting, but leaves it in the open list, so
// UnhideDialog can show it again. False when there was nothing to hide.
bool GuiStack::HideDialog(GuiDialog* dialog)
{
    if (dialog == nullptr || dialog->IsHidden())
        return false;
    StopGuiAdStats(dialog);
    RemoveFromLayers(dialog);
    return true;
}

bool GuiStack::UnhideDialog(GuiDialog* dialog)
{
    if (dialog == nullptr || !dialog->IsHidden())
        return false;
    StartGuiAdStats(dialog);
    LogInfoTo(gLogGui, "GuiStack: unhiding dialog '%s'", dialog->GetId().GetText());
    Array<GuiElement*> renderObjects;
    CollectRenderObjects(dialog, renderObjects);
    bool newLayer = false;
    // Render objects are drawn after the node of their layer. A dialog added to a layer that
    // already has some would be drawn before them and end up beneath a model of a lower dialog, so
    // it gets a new layer on top.
    if (mLayers.GetQuantity() == 0 || mLayers[mLayers.GetQuantity() - 1]->renderObjects.GetQuantity() > 0) {
        newLayer = true;
        auto* layer = new GuiLayer;
        layer->node = new Node(1, 1);
        const float height = static_cast<float>(GetWindowHeight());
        // Both axes scale by the window height, the width also by the pixel aspect. At height 600
        // and aspect 1, a width of 0.5 becomes 300 pixels.
        layer->node->GetLocal().SetScale(Vector3f(GetPixelAspect() * height, height, 1.0f));
        if (mSceneNode)
            mSceneNode->AttachChild(layer->node.Get());
        mLayers.Append(layer);
    }
    GuiLayer* top = mLayers[mLayers.GetQuantity() - 1];
    for (int32_t i = 0; i < renderObjects.GetQuantity(); ++i)
        top->renderObjects.Append(renderObjects[i]);
    Node* node = dialog->GetSceneNode();
    top->node->AttachChild(node);
    node->UpdateRS();
    // A new layer has never been updated: its scale to pixels reaches the
    // dialog only through the layer's own update.
    if (newLayer)
        top->node->UpdateGS(AppTime());
    else
        node->UpdateGS(AppTime());
    return true;
}

void GuiStack::RemoveRenderObjectsOf(GuiDialog* dialog, GuiLayer* layer)
{
    // Walks backwards because RemoveAt moves the later entries down; a forward walk would skip the
    // one after each removal.
    for (int32_t i = layer->renderObjects.GetQuantity() - 1; i >= 0; --i)
        if (layer->renderObjects[i]->GetOwner() == dialog)
            layer->renderObjects.RemoveAt(i);
}

void GuiStack::RemoveFromLayers(GuiDialog* dialog)
{
    if (dialog == nullptr || dialog->GetSceneNode() == nullptr)
        return;
    for (int32_t i = 0; i < mLayers.GetQuantity(); ++i) {
        GuiLayer* layer = mLayers[i];
        // DetachChild gives the child's former index, or a negative number when the node is not in
        // this layer. A node has one parent, so the search ends at the first hit.
        if (layer->node->DetachChild(dialog->GetSceneNode()) >= 0) {
            // Every render object of the dialog leaves the list, views as well
            // as models, so that showing it again lists each only once.
            RemoveRenderObjectsOf(dialog, layer);
            return;
        }
    }
}

// Begins counting each ad slot of a dialog that is being shown; StopGuiAdStats is its counterpart
// on hiding and closing. The two must stay paired, which their callers ensure by checking IsHidden
// first.
void GuiStack::StartGuiAdStats(GuiDialog* dialog)
{
    AdStatsGuiAccess* stats = GetAdStats();
    if (stats == nullptr || dialog == nullptr)
        return;
    const Array<GuiAdSlot>& slots = dialog->GetGuiAdSlots();
    for (int32_t i = 0; i < slots.GetQuantity(); ++i)
        stats->GuiAdBegin(slots[i].slotId, slots[i].width, slots[i].height);
}

void GuiStack::StopGuiAdStats(GuiDialog* dialog)
{
    AdStatsGuiAccess* stats = GetAdStats();
    if (stats == nullptr || dialog == nullptr)
        return;
    const Array<GuiAdSlot>& slots = dialog->GetGuiAdSlots();
    for (int32_t i = 0; i < slots.GetQuantity(); ++i)
        stats->AdStop(slots[i].slotId);
}

// Adds the slots of the dialogs not hidden, each slot id once. Entries already in the array count
// too, so slots 5 and 7 followed by 7 and 9 give 5, 7, 9, and the first size found for an id is
// kept.
void GuiStack::CollectGuiAdSlots(Array<GuiAdSlot>& out)
{
    for (int32_t i = 0; i < mOpenDialogs.GetQuantity(); ++i) {
        GuiDialog* dialog = mOpenDialogs[i];
        if (dialog->IsHidden())
            continue;
        const Array<GuiAdSlot>& slots = dialog->GetGuiAdSlots();
        for (int32_t j = 0; j < slots.GetQuantity(); ++j) {
            bool present = false;
            for (int32_t k = 0; k < out.GetQuantity() && !present; ++k)
                present = out[k].slotId == slots[j].slotId;
            if (!present)
                out.Append(slots[j]);
        }
    }
}

// Searches from the bottom up, so of several dialogs matching the id the one opened first is
// returned.
GuiDialog* GuiStack::FindDialog(const String& id)
{
    for (int32_t i = 0; i < mOpenDialogs.GetQuantity(); ++i)
        if (mOpenDialogs[i]->MatchesId(id))
            return mOpenDialogs[i];
    return nullptr;
}

// Closes a dialog in either stage, pending or open. Returns false for null and for a dialog
// already closed, so a second call does no harm while the closing animation runs.
bool GuiStack::CloseDialog(GuiDialog* dialog, int32_t animation)
{
    if (dialog == nullptr)
        return false;
    LogInfoTo(gLogGui, "Close dialog: '%s'", dialog->GetId().GetText());
    // A hidden dialog had its counting stopped by HideDialog, and a closed one by its first
    // closing.
    if (!dialog->IsHidden() && !dialog->IsClosed())
        StopGuiAdStats(dialog);
    // Has to happen before ActivateLastFocus below, which would otherwise give the focus back to
    // the dialog being closed.
    RemoveFromHistory(dialog);
    const int32_t pending = IndexOf(mPendingDialogs, dialog);
    if (pending >= 0) {
        mPendingDialogs.RemoveAt(pending);
        mPendingKinds.RemoveAt(pending);
        // Not linked yet, and no longer listed anywhere: the GUI system takes
        // it over like any closed dialog and deletes it with its next update.
        dialog->MarkClosed();
        if (mGuiSystem != nullptr)
            mGuiSystem->AddOverlay(dialog);
        else
            delete dialog;
        return true;
    }
    if (dialog->IsClosed())
        return false;
    dialog->MarkClosed();
    const int32_t kind = animation == -1 ? dialog->GetAnimationOut() : animation;
    dialog->SetAnimator(CreateCloseAnimator(dialog, kind, AppTime()));
    if (mGuiSystem != nullptr) {
        Array<GuiElement*> elements;
        dialog->CollectElements(GuiElement::TYPE, elements, false);
        for (int32_t i = 0; i < elements.GetQuantity(); ++i)
            mGuiSystem->CloseTooltip(elements[i]);
    }
    const int32_t open = IndexOf(mOpenDialogs, dialog);
    if (open >= 0)
        mOpenDialogs.RemoveAt(open);
    // The render object lists hold bare element pointers, so they must let go of the dialog's
    // elements before the dialog is deleted. Its node is left in place when the GUI system takes
    // over.
    for (int32_t i = 0; i < mLayers.GetQuantity(); ++i)
        RemoveRenderObjectsOf(dialog, mLayers[i]);
    if (mGuiSystem != nullptr) {
        mGuiSystem->AddOverlay(dialog);
    } else {
        // Without a GUI system nobody would play the closing animation or delete the dialog later,
        // so both happen here at once: out of the layer, then deleted.
        RemoveFromLayers(dialog);
        delete dialog;
    }
    ActivateLastFocus();
    return true;
}

void GuiStack::CloseDialog(GuiDialogAccess* dialog)
{
    CloseDialog(dynamic_cast<GuiDialog*>(dialog), -1);
}

void GuiStack::CloseAll()
{
    for (int32_t i = mOpenDialogs.GetQuantity() - 1; i >= 0; --i) {
        // Closing one dialog can make others close too, so the list may have shrunk by more than
        // one; an index past its end is passed over until the walk is inside again.
        if (i >= mOpenDialogs.GetQuantity())
            continue;
        GuiDialog* dialog = mOpenDialogs[i];
        if (!dialog->IsClosed())
            CloseDialog(dialog, 0);
    }
    mDebugHud = nullptr;
}

// Looks in three places in turn: the key's own token text, the text of the key its aliases lead
// to, then the string table under that last key. A key with its own text therefore ignores its
// alias. Without a string table the last key itself is the text and the result is false.
bool GuiStack::GetText(std::wstring& out, const String& key)
{
    if (const std::wstring* text = mTokenTexts.Find(key)) {
        out = *text;
        return true;
    }
    const String current = FollowTokenAliases(key);
    if (const std::wstring* text = mTokenTexts.Find(current)) {
        out = *text;
        return true;
    }
    System* system = GetSystem();
    StringTable* strings = system != nullptr ? system->GetStringTable() : nullptr;
    if (strings == nullptr) {
        out = WideFromLatin1(current);
        return false;
    }
    return strings->GetString(out, current);
}

// The prefix "menu" and the key "quit" look up "menu_quit", which is also the text shown when
// there is none.
void GuiStack::GetComposedText(std::wstring& out, const String& prefix, const String& key)
{
    GetTextOrKey(out, prefix + "_" + key);
}

void GuiStack::GetTextOrKey(std::wstring& out, const String& key)
{
    // Falls back to the key as asked for, not the one its aliases reached.
    if (!GetText(out, key))
        out = WideFromLatin1(key);
}

void GuiStack::CollectElements(const Rtti& type, Array<GuiElement*>& out)
{
    // Topmost dialog first, so the elements of upper dialogs come earlier in the output.
    for (int32_t i = mOpenDialogs.GetQuantity() - 1; i >= 0; --i) {
        GuiDialog* dialog = mOpenDialogs[i];
        if (dialog->IsLoading() || dialog->IsClosed() || dialog->IsHidden())
            continue;
        dialog->CollectElements(type, out, false);
    }
}

void GuiStack::SetTokenAlias(const String& key, const String& alias)
{
    // The old entry is removed first so that a key has one alias at a time.
    RemoveTokenAlias(key);
    mTokenAliases.Insert(key, alias);
}

void GuiStack::RemoveTokenAlias(const String& key)
{
    mTokenAliases.Remove(key);
}

void GuiStack::SetNumberText(const String& key, int32_t value)
{
    String text;
    StringFormat(text, "%d", value);
    SetTokenText(key, WideFromLatin1(text));
}

void GuiStack::SetTokenText(const String& key, const std::wstring& text)
{
    RemoveTokenText(key);
    mTokenTexts.Insert(key, text);
}

// The order matters: SetTokenText removes the key's plain mark along with its old text, so the
// mark must be set afterwards. For the same reason a later SetTokenText turns the key back into
// ordinary text.
void GuiStack::SetPlainTokenText(const String& key, const std::wstring& text)
{
    SetTokenText(key, text);
    mPlainTokens.Insert(key, true);
}

void GuiStack::RemoveTokenText(const String& key)
{
    mTokenTexts.Remove(key);
    mPlainTokens.Remove(key);
}

bool GuiStack::IsPlainText(const String& key)
{
    // The token GetText reads: the key's own, else the one its aliases reach.
    if (mTokenTexts.Find(key) != nullptr)
        return mPlainTokens.Find(key) != nullptr;
    const String current = FollowTokenAliases(key);
    return mTokenTexts.Find(current) != nullptr && mPlainTokens.Find(current) != nullptr;
}

// Returns the last key of the alias chain, or the key itself when it has no alias. With A to B and
// B to A, starting at A gives B, as the next step would meet A again.
String GuiStack::FollowTokenAliases(const String& key)
{
    String current = key;
    if (mTokenAliases.Find(current) == nullptr)
        return current;
    // A key met twice ends the walk: aliases may form a cycle.
    Array<String> visited;
    visited.Append(current);
    for (int32_t step = 0; step < MAX_ALIAS_STEPS; ++step) {
        const String* alias = mTokenAliases.Find(current);
        if (alias == nullptr || IndexOf(visited, *alias) >= 0)
            break;
        current = *alias;
        visited.Append(current);
    }
    return current;
}

void GuiStack::AddDialogIdReplacement(const String& from, const String& to)
{
    if (mGuiSystem != nullptr)
        mGuiSystem->AddDialogIdReplacement(ReplacementPair{from, to});
}

void GuiStack::RemoveDialogIdReplacement(const String& from)
{
    if (mGuiSystem != nullptr)
        mGuiSystem->RemoveDialogIdReplacement(from);
}

void GuiStack::GetColor(ColorRGBA& out, const String& name)
{
    if (mGuiSystem != nullptr)
        mGuiSystem->GetColor(out, name, nullptr);
    else
        out = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
}

void GuiStack::SetDebugFramesVisible(bool visible)
{
    for (int32_t i = 0; i < mOpenDialogs.GetQuantity(); ++i)
        mOpenDialogs[i]->SetDebugFrameVisible(visible);
}

bool GuiStack::IsPending(GuiDialog* dialog) const
{
    if (dialog == nullptr || dialog->IsClosed())
        return false;
    return IndexOf(mPendingDialogs, dialog) >= 0;
}

bool GuiStack::IsTopStack() const
{
    // The const_cast only fits the parameter type of the GUI system's method, which takes a plain
    // pointer.
    return mGuiSystem != nullptr && mGuiSystem->IsTopStack(const_cast<GuiStack*>(this));
}

void GuiStack::LogHistory() const
{
    for (int32_t i = 0; i < mHistory.GetQuantity(); ++i)
        LogInfoTo(gLogGui, "history[%i]: '%s'", i, IdText(mHistory[i]));
}

void GuiStack::AddToHistory(GuiDialog* dialog)
{
    // HUDs are kept out, so closing a dialog never returns the focus to one through the history.
    if (dialog == nullptr || dialog->IsDerived(GuiHUD::TYPE))
        return;
    // Only a repeat of the newest entry is dropped: focusing A, B and A again leaves three
    // entries, so the history keeps the order of use.
    if (mHistory.GetQuantity() > 0 && mHistory[mHistory.GetQuantity() - 1] == dialog)
        return;
    LogInfoTo(gLogGui, "adding to stack '%s' history: '%s'", mName.GetText(), dialog->GetId().GetText());
    mHistory.Append(dialog);
    LogHistory();
}

bool GuiStack::RemoveFromHistory(GuiDialog* dialog)
{
    bool removed = false;
    // Removes every occurrence, since a dialog can be listed more than once; a leftover entry
    // would be a pointer to a deleted dialog.
    for (int32_t i = mHistory.GetQuantity() - 1; i >= 0; --i) {
        if (mHistory[i] != dialog)
            continue;
        mHistory.RemoveAt(i);
        removed = true;
        LogInfoTo(gLogGui, "remove from stack '%s' history : '%s'", mName.GetText(), IdText(dialog));
        LogHistory();
    }
    return removed;
}

// Newest entry first. A dialog qualifies only when it is visible and has a button that had the
// focus before; the others stay in the history for a later search.
GuiDialog* GuiStack::FindLastDialog()
{
    for (int32_t i = mHistory.GetQuantity() - 1; i >= 0; --i) {
        GuiDialog* dialog = mHistory[i];
        if (dialog->IsVisible() && dialog->GetLastFocusButton() != nullptr) {
            LogInfoTo(gLogGui, "GuiStack: last dialog found: '%s' with last button '%s'", dialog->GetId().GetText(),
                      dialog->GetLastFocusButton()->GetId().GetText());
            return dialog;
        }
    }
    return nullptr;
}

void GuiStack::ActivateLastFocus()
{
    // Set directly and not through SetFocusDialog: the dialog is already in the history, and the
    // former focus dialog may just have been deleted by CloseDialog, so it must not be called.
    mFocusDialog = FindLastDialog();
    if (mFocusDialog == nullptr)
        return;
    LogInfoTo(gLogGui, "GuiStack::ActivateLastFocus() successful, focus dialog = '%s'",
              mFocusDialog->GetId().GetText());
    mFocusDialog->ActivateLastFocus();
}

Node* GuiStack::GetSceneNode() const { return mSceneNode.Get(); }

void GuiStack::SetSceneRoot(Node* node)
{
    mSceneNode = node;
}

bool GuiStack::HasKeyFocusDialog() const
{
    for (int32_t i = 0; i < mOpenDialogs.GetQuantity(); ++i)
        if (mOpenDialogs[i]->AllowsKeyFocus())
            return true;
    return false;
}

const GuiLayer* GuiStack::GetLayer(int32_t index) const
{
    return index >= 0 && index < mLayers.GetQuantity() ? mLayers[index] : nullptr;
}

// Drops the single pointers and history entries that refer to the dialog, without following focus
// to another one or deleting anything. The open, pending and layer lists are not touched.
void GuiStack::ForgetDialog(GuiDialog* dialog)
{
    if (dialog == nullptr)
        return;
    if (mMarkedDialog == dialog)
        mMarkedDialog = nullptr;
    if (mFocusDialog == dialog)
        mFocusDialog = nullptr;
    if (mDebugHud == dialog)
        mDebugHud = nullptr;
    RemoveFromHistory(dialog);
}

} // namespace Ro3
