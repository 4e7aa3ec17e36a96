// The GUI system's dialogs and stacks: building elements and dialogs from
// templates, the registry of stacks with the focus stack, the closing dialogs
// it animates out and deletes, the per-frame update and drawing, and tooltips.
#include "gui/system/GuiSystem.h"

#include "app/application/Application.h"
#include "app/modes/Mode.h"
#include "app/modes/ModeState.h"
#include "app/system/System.h"
#include "core/objects/Rtti.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "core/xml/XmlTools.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/events/GuiEventLayoutComplete.h"
#include "gui/layout/GuiContainer.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiFunctions.h"
#include "gui/widgets/GuiButton.h"
#include "render/Renderer.h"
#include "scene/Camera.h"
#include "scene/Node.h"

#include <tinyxml.h>

#include <algorithm>
#include <vector>

namespace Ro3 {

namespace {

// Dialog-id replacements are followed this far when a dialog is created.
constexpr int32_t kMaxDialogIdReplacements = 10;

// Gives 0.0 when there is no system or no application, so callers can use the result without a
// check of their own.
double ApplicationTime()
{
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    return application != nullptr ? application->GetTime() : 0.0;
}

// Turns an absent attribute into an empty string, because the result goes straight into a "%s" of
// a log line.
const char* AttributeOrEmpty(const TiXmlElement* xml, const char* name)
{
    const char* value = xml->Attribute(name);
    return value != nullptr ? value : "";
}

// Accepts null for the log lines that may have no stack to name, for example when SetFocusStack()
// clears the focus.
const char* StackName(const GuiStack* stack) { return stack != nullptr ? stack->GetName().GetText() : ""; }

} // namespace

// ---- Templates

GuiElement* GuiSystem::Load(TiXmlElement* xml, GuiStack* stack, GuiDialog* owner)
{
    // Every outer call starts with an empty path, so the replacement checks cover the nesting
    // inside one loaded tree and nothing from earlier loads.
    std::vector<TiXmlElement*> replacedPath;
    return LoadElement(xml, stack, owner, replacedPath);
}

// Resolves the replacement of one XML element and passes the result to BuildLoadedElement(), which
// calls back here for each child. The two thus walk the tree depth first, sharing replacedPath.
// Returns null on failure; otherwise the caller owns the element.
GuiElement* GuiSystem::LoadElement(TiXmlElement* xml, GuiStack* stack, GuiDialog* owner,
                                   std::vector<TiXmlElement*>& replacedPath)
{
    if (xml == nullptr)
        return nullptr;
    // A replacement swaps the element for a top-level template, whose own
    // elements may be replaced again: a template holding an element that is
    // replaced by that template (or a chain coming back to it) would build
    // itself without end, so the templates entered by replacement on the way
    // down are remembered and bounded as dialog ids are when a dialog is made.
    TiXmlElement* replaced = ReplaceXmlElement(xml);
    // The pointer comparison is the test for a replacement: ReplaceXmlElement() handing back the
    // same element means nothing was swapped, and then the path must be neither extended nor
    // popped.
    const bool entered = replaced != xml;
    if (entered) {
        const char* id = xml->Attribute("id");
        if (std::find(replacedPath.begin(), replacedPath.end(), replaced) != replacedPath.end()) {
            LogErrorTo(gLogGui, "GuiSystem::Load() replacement of '%s' leads back into template '%s'",
                       id != nullptr ? id : "", AttributeOrEmpty(replaced, "id"));
            return nullptr;
        }
        // The path may hold ten templates; the eleventh nested replacement is refused. This also
        // stops long chains that never repeat a template.
        if (static_cast<int32_t>(replacedPath.size()) >= kMaxDialogIdReplacements) {
            LogErrorTo(gLogGui, "GuiSystem::Load() more than %d nested replacements at '%s'",
                       kMaxDialogIdReplacements, id != nullptr ? id : "");
            return nullptr;
        }
        replacedPath.push_back(replaced);
    }
    GuiElement* element = BuildLoadedElement(replaced, stack, owner, replacedPath);
    // The template leaves the path once its subtree is built, so two siblings may be replaced by
    // the same template. Only nesting counts, not repeated use.
    if (entered)
        replacedPath.pop_back();
    return element;
}

// Creates the element for one already replaced XML node, then its children, and reports it to the
// stack last. Any failure below makes the whole subtree fail, so a caller gets a complete tree or
// null.
GuiElement* GuiSystem::BuildLoadedElement(TiXmlElement* xml, GuiStack* stack, GuiDialog* owner,
                                          std::vector<TiXmlElement*>& replacedPath)
{
    const String tag(xml->Value());
    GuiElementFactory elementFactory = FindElementFactory(tag);
    GuiDialogFactory dialogFactory = FindDialogFactory(tag);
    GuiElement* element = nullptr;
    GuiDialog* childDialog = owner;
    // An element factory needs a dialog to own its element. At the top of a tree, where the owner
    // is null, the tag must therefore have a dialog factory, even if an element factory is
    // registered too.
    if (elementFactory != nullptr && owner != nullptr) {
        element = elementFactory(owner, xml);
    } else if (dialogFactory != nullptr) {
        element = dialogFactory(stack, xml);
        // Everything below a dialog belongs to that dialog and no longer to the owner passed in.
        childDialog = dynamic_cast<GuiDialog*>(element);
    } else {
        XmlTools::ReportError("GuiSystem::Load() factory not registered!", tag.GetText(), xml);
        return nullptr;
    }
    if (element == nullptr) {
        XmlTools::ReportError("GuiSystem::Load() unable to create element!", tag.GetText(), xml);
        return nullptr;
    }
    element->ReleaseAttributeReader();
    element->BuildSceneNode();
    // Child XML is loaded as elements for containers alone. Other elements may use it in their own
    // way, as GuiText does when it takes its inner XML as marked-up text.
    if (GuiContainer* container = dynamic_cast<GuiContainer*>(element)) {
        for (TiXmlElement* childXml = xml->FirstChildElement(); childXml != nullptr;
             childXml = childXml->NextSiblingElement()) {
            GuiElement* child = LoadElement(childXml, stack, childDialog, replacedPath);
            if (child == nullptr) {
                // The child has already failed and logged, so the half-built parent is deleted
                // here, and the null travels up through every enclosing level.
                delete element;
                return nullptr;
            }
            container->AddChild(child);
        }
    }
    // Runs after the children were added, so an element's children have had their own OnLoaded()
    // before it gets its call.
    element->OnLoaded();
    if (stack != nullptr)
        stack->OnElementCreated(childDialog, element);
    return element;
}

// Builds a dialog without placing it on the stack. The owner passed to Load() is null, so the node
// found must carry a dialog tag.
GuiElement* GuiSystem::InstantiateDialog(GuiStack* stack, const String& id, const String& tag, float scale)
{
    TiXmlElement* node = FindDialogNode(id, tag, nullptr);
    if (node == nullptr)
        return nullptr;
    GuiElement* element = Load(node, stack, nullptr);
    if (element == nullptr)
        return nullptr;
    // Width scaling comes before the layout event, so whatever handles the event sees the scaled
    // elements.
    element->ScaleWidth(scale);
    GuiEventLayoutComplete layoutComplete;
    element->OnGuiEvent(&layoutComplete);
    return element;
}

// Follows id replacements, builds the dialog and places it on the stack if there is one. A modal
// value of -1 keeps what the dialog already has, 1 makes it modal and any other value makes it not
// modal.
GuiDialog* GuiSystem::CreateDialog(GuiStack* stack, const String& id, int32_t modal, const String& tag)
{
    String replaced = id;
    // The condition does the work: each successful call rewrites the id in place. With
    // replacements a to b and b to c, a becomes c; ids that replace each other in a circle end
    // after ten steps.
    for (int32_t i = 0; i < kMaxDialogIdReplacements && ApplyDialogIdReplacement(mDialogIdReplacements, replaced); ++i) {
    }
    // The aliases must be on the stack before the elements are built, since elements fetch their
    // texts while they are being constructed.
    if (stack != nullptr)
        for (const ReplacementPair& pair : mStringReplacements)
            stack->SetTokenAlias(pair.id, pair.to);
    GuiElement* element = InstantiateDialog(stack, replaced, tag, 1.0f);
    GuiDialog* dialog = dynamic_cast<GuiDialog*>(element);
    // The result may be null or an element that is no GuiDialog. Nobody else holds it yet, so it
    // is deleted here; deleting null does nothing.
    if (dialog == nullptr) {
        delete element;
        return nullptr;
    }
    if (modal != -1)
        dialog->SetModal(modal == 1);
    if (stack != nullptr)
        stack->PlaceDialog(dialog, dialog->GetHAlign(), dialog->GetVAlign(), dialog->GetBorder());
    return dialog;
}

// ---- Stacks and focus

Ptr<Node> GuiSystem::RegisterStack(GuiStack* stack)
{
    if (stack == nullptr)
        return Ptr<Node>();
    // The camera is built before the first stack hangs below the root, or never.
    if (!mCamera)
        CreateCamera();
    // Registration order is the stacking order: the last entry is the top one, and the searches
    // below run from the end. Register a stack once, since UnregisterStack() removes a single
    // entry.
    mFocusStacks.Append(stack);
    Ptr<Node> node(new Node(1, 1));
    if (mSceneRoot)
        mSceneRoot->AttachChild(node.Get());
    stack->SetSceneRoot(node.Get());
    return node;
}

void GuiSystem::UnregisterStack(GuiStack* stack)
{
    if (stack == nullptr)
        return;
    // The node is detached only while it hangs directly below this root; one moved elsewhere stays
    // with its new parent.
    Node* node = stack->GetSceneNode();
    if (node != nullptr && mSceneRoot && node->GetParent() == mSceneRoot.Get())
        mSceneRoot->DetachChild(node);
    LogInfoTo(gLogGui, "GuiSystem: unregistering stack '%s'", StackName(stack));
    for (int32_t i = 0; i < mFocusStacks.GetQuantity(); ++i) {
        if (mFocusStacks[i] == stack) {
            mFocusStacks.RemoveAt(i);
            break;
        }
    }
    // A stack that is gone is no longer the marked or the tooltip stack.
    if (mMarkedStack == stack)
        mMarkedStack = nullptr;
    // The stack has left the list by now, so the search cannot choose it again. The focus pointer
    // is set directly because SetFocusStack() would call RemoveFocus() on the stack that is going
    // away.
    if (mFocusStack == stack) {
        mFocusStack = FindTopFocusStack();
        if (mFocusStack != nullptr)
            mFocusStack->ActivateLastFocus();
    }
}

// Takes the focus from the old stack before switching. The new stack is merely recorded and not
// told, and null leaves the system without a focus stack.
void GuiSystem::SetFocusStack(GuiStack* stack)
{
    if (stack == mFocusStack)
        return;
    if (mFocusStack != nullptr)
        mFocusStack->RemoveFocus();
    mFocusStack = stack;
    LogInfoTo(gLogGui, "GuiSystem: setting new focus stack '%s'", StackName(stack));
}

// Picks the newest stack with a dialog that takes key focus, or else the oldest stack. With A, B
// and C registered in that order and only B having such a dialog, the result is B; with none it is
// A.
GuiStack* GuiSystem::FindTopFocusStack()
{
    if (mFocusStacks.GetQuantity() == 0) {
        LogInfoTo(gLogGui, "GuiSystem::FindTopFocusStack: returning empty guistack");
        return nullptr;
    }
    GuiStack* found = nullptr;
    for (int32_t i = mFocusStacks.GetQuantity() - 1; i >= 0 && found == nullptr; --i)
        if (mFocusStacks[i]->HasKeyFocusDialog())
            found = mFocusStacks[i];
    if (found == nullptr)
        found = mFocusStacks[0];
    LogInfoTo(gLogGui, "new top focus stack: '%s'", StackName(found));
    return found;
}

bool GuiSystem::IsTopStack(GuiStack* stack) const
{
    const int32_t count = mFocusStacks.GetQuantity();
    return stack != nullptr && count > 0 && mFocusStacks[count - 1] == stack;
}

// Looks through the other stacks from the newest down and takes the first hit. The current focus
// stack is left out.
GuiElement* GuiSystem::FindFocusCandidate(int32_t direction, GuiElement* from)
{
    for (int32_t i = mFocusStacks.GetQuantity() - 1; i >= 0; --i) {
        GuiStack* stack = mFocusStacks[i];
        if (stack == mFocusStack)
            continue;
        if (GuiElement* candidate = stack->FindFocusCandidate(direction, from))
            return candidate;
    }
    return nullptr;
}

// With dryRun the candidate is returned but the focus stays where it is, which lets a caller ask
// whether a move is possible.
GuiElement* GuiSystem::MoveFocus(int32_t direction, GuiElement* from, bool dryRun)
{
    GuiElement* candidate = FindFocusCandidate(direction, from);
    if (candidate != nullptr && !dryRun && candidate->GetOwner() != nullptr)
        candidate->GetOwner()->SetFocusButton(candidate);
    return candidate;
}

// Appends to out without clearing it, so results of several calls can be gathered in one array.
void GuiSystem::CollectElements(const Rtti& type, Array<GuiElement*>& out)
{
    for (int32_t i = 0; i < mFocusStacks.GetQuantity(); ++i)
        mFocusStacks[i]->CollectElements(type, out);
}

void GuiSystem::CollectElementsOfModes(const Rtti& type, Array<GuiElement*>& out)
{
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    if (application == nullptr)
        return;
    for (int32_t i = 0; i < application->GetOpenModeCount(); ++i) {
        Mode* mode = application->GetOpenMode(i);
        // Only the top state of each open mode counts. Modes whose top state is no ModeState, or
        // whose state has no GuiStack, are passed over.
        ModeState* state = mode != nullptr ? dynamic_cast<ModeState*>(mode->GetTopState()) : nullptr;
        GuiStack* stack = state != nullptr ? dynamic_cast<GuiStack*>(state->GetGuiStack()) : nullptr;
        if (stack != nullptr)
            stack->CollectElements(type, out);
    }
}

Array<GuiElement*> GuiSystem::CollectElementsOfAllStacks(const Rtti& type)
{
    Array<GuiElement*> elements;
    CollectElements(type, elements);
    return elements;
}

void GuiSystem::SetDebugFramesVisible(bool visible)
{
    mDebugFramesVisible = visible;
    for (int32_t i = 0; i < mFocusStacks.GetQuantity(); ++i)
        mFocusStacks[i]->SetDebugFramesVisible(visible);
}

// ---- Closing dialogs, update and drawing

bool GuiSystem::AddOverlay(GuiDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    // From here on the system owns the dialog, and Update() deletes it once it has closed. That
    // holds even where false is returned below, which means that the dialog was not hung into the
    // scene; only a null dialog is turned away.
    mClosingDialogs.Append(dialog);
    if (dialog->IsHidden())
        return false;
    Node* node = dialog->GetSceneNode();
    if (node == nullptr || !mSceneRoot)
        return false;
    // Detaching drops the old parent's reference, which may be the last one, so this pointer keeps
    // the node alive until the root holds it.
    Ptr<Node> keep(node);
    node->DetachFromParent();
    mSceneRoot->AttachChild(node);
    mSceneRoot->UpdateGS(ApplicationTime());
    return true;
}

// Retires closed dialogs first, then opens or closes the tooltip, and updates the scene and the
// animators after that, so the scene update already sees both changes.
void GuiSystem::Update()
{
    const double time = ApplicationTime();
    // Running backwards keeps the entries still to be visited in place when one is removed. The
    // index is checked again because calls made on a dialog may shorten the list.
    for (int32_t i = mClosingDialogs.GetQuantity() - 1; i >= 0; --i) {
        if (i >= mClosingDialogs.GetQuantity())
            continue;
        GuiDialog* dialog = mClosingDialogs[i];
        if (!dialog->AdvanceAnimator(time) || !dialog->IsClosed())
            continue;
        // The tooltip dialog may be among the closing ones, and the pointer would dangle after the
        // delete.
        if (dialog == mTooltipDialog)
            mTooltipDialog = nullptr;
        if (!dialog->IsHidden() && dialog->GetSceneNode() != nullptr)
            dialog->GetSceneNode()->DetachFromParent();
        mClosingDialogs.RemoveAt(i);
        delete dialog;
    }
    // A deadline of 0.0 means that no element is hovered. Otherwise OpenTooltip() is called again
    // every frame, which is how the opening delay gets noticed.
    if (mTooltipDeadline != 0.0) {
        if (time <= mTooltipDeadline)
            OpenTooltip(mTooltipElement);
        else
            CloseTooltip(mTooltipElement);
    }
    if (mSceneRoot)
        mSceneRoot->UpdateGS(time);
    if (mTooltipStack != nullptr)
        mTooltipStack->UpdateAnimators(time);
    for (int32_t i = 0; i < mFocusStacks.GetQuantity(); ++i)
        mFocusStacks[i]->UpdateAnimators(time);
}

void GuiSystem::Draw() { DrawOverlays(); }

void GuiSystem::DrawOverlays()
{
    System* system = GetSystem();
    Renderer* renderer = system != nullptr ? system->GetRenderer() : nullptr;
    if (renderer == nullptr)
        return;
    for (int32_t i = mClosingDialogs.GetQuantity() - 1; i >= 0; --i) {
        Node* node = mClosingDialogs[i]->GetSceneNode();
        if (node == nullptr)
            continue;
        // EndScene() belongs to a successful BeginScene(), so it is skipped together with the
        // drawing when that fails. The tooltip stack is drawn after all closing dialogs.
        if (renderer->BeginScene(mCamera.Get())) {
            renderer->DrawScene(node);
            renderer->EndScene();
        }
    }
    if (mTooltipStack != nullptr)
        mTooltipStack->Draw();
}

// ---- Tooltips

void GuiSystem::OpenTooltip(GuiElement* element)
{
    if (element == nullptr || (element->GetTooltip().IsEmpty() && element->GetTooltipText().empty()))
        return;
    if (const GuiButton* button = dynamic_cast<const GuiButton*>(element))
        if (button->IsDisabled())
            return;
    const double time = ApplicationTime();
    // The first call for an element just starts the clock and closes the previous tooltip. The
    // dialog opens in a later call, once the delay has passed.
    if (element != mTooltipElement) {
        CloseTooltip(mTooltipElement);
        mTooltipElement = element;
        mTooltipDeadline = time + element->GetTooltipCloseDelay();
        mTooltipShown = false;
        return;
    }
    if (mTooltipShown)
        return;
    // The start of the hover is derived from the deadline. With an opening delay of 0.5 and a
    // closing delay of 5, a hover begun at 10 has the deadline 15: at 10.3 the elapsed 0.3 is too
    // short, at 10.6 the tooltip opens, and after 15 Update() closes it.
    const double elapsed = time - (mTooltipDeadline - element->GetTooltipCloseDelay());
    if (elapsed < element->GetTooltipOpenDelay() || elapsed >= element->GetTooltipCloseDelay())
        return;
    if (mTooltipStack == nullptr) {
        System* system = GetSystem();
        Application* application = system != nullptr ? system->GetApplication() : nullptr;
        GuiStackAccess* created = application != nullptr ? application->CreateGuiStack(this, "Tooltip") : nullptr;
        mTooltipStack = dynamic_cast<GuiStack*>(created);
        // The created object may be of another type than GuiStack, and it is still ours to delete
        // then. The next call tries again.
        if (mTooltipStack == nullptr) {
            delete created;
            return;
        }
        mTooltipStack->Register();
    }
    // A ready text wins over the token. A token the stack has no text for is shown as it stands.
    std::wstring text = element->GetTooltipText();
    if (text.empty()) {
        LogInfoTo(gLogGui, "GuiStack::ToolTip open '%s'", element->GetTooltip().GetText());
        if (!mTooltipStack->GetText(text, element->GetTooltip()))
            Utf8ToWide(text, element->GetTooltip().GetText());
    }
    mTooltipDialog = mTooltipStack->OpenHud(element->GetTooltipHud(), 0, 0, 0, 0.0f);
    // Without its HUD template the tooltip stays closed for this hover.
    mTooltipShown = true;
    if (mTooltipDialog == nullptr) {
        if (!mTooltipHudMissingLogged) {
            LogWarningTo(gLogGui, "GuiSystem::OpenTooltip: no tooltip HUD '%s'", element->GetTooltipHud().GetText());
            mTooltipHudMissingLogged = true;
        }
        return;
    }
    mTooltipDialog->SetElementText("text", text);

    // The visible x range is centred on 0.5 and as wide as the ratio: for 1.5 it runs from -0.25
    // to 1.25.
    const float ratio = GetScreenRatio();
    float x = 0.0f;
    float y = 0.0f;
    element->GetAbsolutePosition(x, y);
    GuiDialog* owner = element->GetOwner();
    if (GuiElement* view = owner != nullptr ? owner->GetHostView() : nullptr) {
        float viewX = 0.0f;
        float viewY = 0.0f;
        view->GetAbsolutePosition(viewX, viewY);
        x += viewX - (1.0f - ratio) / 2.0f;
        y += viewY;
    }
    const float tooltipWidth = mTooltipDialog->GetWidth();
    const float tooltipHeight = mTooltipDialog->GetHeight();
    // Centres the tooltip on the element, then pushes it inside the visible range. With ratio 1.5,
    // an x of 1.1 and a width of 0.3 would end at 1.4, so x becomes 0.95.
    x += (element->GetWidth() - tooltipWidth) / 2.0f;
    if (x + tooltipWidth > (1.0f + ratio) / 2.0f)
        x = (1.0f + ratio) / 2.0f - tooltipWidth;
    else if (x < (1.0f - ratio) / 2.0f)
        x = (1.0f - ratio) / 2.0f;
    // Goes below the element if it fits there, otherwise above it. For y 0.9, element height 0.05
    // and tooltip height 0.1 the lower edge would be 1.05, so y becomes 0.8.
    if (y + element->GetHeight() + tooltipHeight <= 1.0f)
        y += element->GetHeight();
    else
        y -= tooltipHeight;
    mTooltipDialog->SetPosition(x, y);
}

// A call for an element other than the hovered one is ignored, so a late close cannot take away
// the tooltip of its successor.
void GuiSystem::CloseTooltip(GuiElement* element)
{
    if (element == nullptr || element != mTooltipElement)
        return;
    LogInfoTo(gLogGui, "GuiStack::ToolTip close");
    mTooltipDeadline = 0.0;
    mTooltipDialog = nullptr;
    mTooltipElement = nullptr;
    mTooltipShown = false;
    if (mTooltipStack != nullptr) {
        GuiStack* stack = mTooltipStack;
        // The members are cleared before Destroy(), so code running during it finds no tooltip
        // stack or dialog.
        mTooltipStack = nullptr;
        stack->Destroy();
        delete stack;
    }
}

} // namespace Ro3
