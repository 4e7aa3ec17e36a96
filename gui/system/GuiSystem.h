#pragma once
// The GUI of the application: reads the GUI document (the colours, fonts and
// global settings of its root and the dialog templates below it), keeps the
// tables that map XML tags to element and dialog factories, builds elements
// and dialogs from templates after the replacement rules of the application
// configuration, and looks up pictures and models in the loaded GUI scenes.
// It owns the GUI scene root "GuiScene" with its camera. One per application;
// the platform system owns it.
#include "app/application/GuiSystemAccess.h"
#include "app/config/DialogReplacement.h"
#include "app/config/ReplacementPair.h"
#include "core/containers/Array.h"
#include "core/containers/HashTable.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "gui/system/GuiColorEntry.h"
#include "gui/system/GuiFontEntry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TiXmlElement;

namespace Ro3 {

class Camera;
class GuiAdProvider;
class GuiDialog;
class GuiElement;
class GuiFontManager;
class GuiStack;
class LockableGeometry;
class Node;

// Builds an element of a dialog from its template.
using GuiElementFactory = GuiElement* (*)(GuiDialog* owner, TiXmlElement* xml);
// Builds a dialog of a stack from its template.
using GuiDialogFactory = GuiElement* (*)(GuiStack* stack, TiXmlElement* xml);

class GuiSystem : public GuiSystemAccess {
public:
    GuiSystem();
    ~GuiSystem() override;
    GuiSystem(const GuiSystem&) = delete;
    GuiSystem& operator=(const GuiSystem&) = delete;

    // ---- Set-up and configuration

    // LoadXml, the configuration's replacement lists, the factories of the
    // element classes this program has, and the scene root "GuiScene". True.
    bool Initialize(TiXmlElement* root, AppConfig* appConfig) override;
    // Colours, fonts and the root settings "camera" and "invertDrawOrder" of the
    // document's root, whose first child element is the first template.
    void LoadXml(TiXmlElement* root) override;
    // The configuration's "string" and "dialog" pairs and dialog element records.
    void SetReplacements(AppConfig* appConfig) override;
    // The root attribute, or the default when the root or the attribute is
    // missing, a text is empty or a number does not parse.
    virtual void GetConfigString(String& out, const char* name, const char* defaultValue) const;
    virtual float GetConfigFloat(const char* name, float defaultValue) const;
    // A later registration of a tag replaces an earlier one. True.
    virtual bool RegisterElementFactory(const String& tag, GuiElementFactory factory);
    virtual bool RegisterDialogFactory(const String& tag, GuiDialogFactory factory);
    GuiElementFactory FindElementFactory(const String& tag);
    GuiDialogFactory FindDialogFactory(const String& tag);

    // ---- Colours and fonts

    // Up to four two-digit hexadecimal components RRGGBBAA; missing ones are
    // 255; white with a message when not even red can be read.
    virtual void GetColorRGBA(ColorRGBA& out, const String& text) const;
    // The first entry of that id, resolved; else the name parsed as a colour
    // (found false, logged). Reference chains stop after 10 steps (white, logged).
    virtual void GetColor(ColorRGBA& out, const String& name, bool* found) const;
    virtual void ResolveColor(ColorRGBA& out, const GuiColorEntry& entry) const;
    // Appends every entry whose id begins with the prefix, case ignored, in table order.
    virtual void CollectColors(const String& prefix, Array<GuiColorEntry>& out) const;
    // The colour along the ramp of the prefix's entries at value; a span of
    // zero (value above the last key, equal keys) gives the upper colour.
    virtual void GetInterpolatedColor(ColorRGBA& out, const String& prefix, int32_t value) const;
    // The entry, or null (logged).
    virtual const GuiFontEntry* GetFontFiles(const String& id);
    // The fonts and the glyph cache, made with the camera; null before.
    virtual GuiFontManager* GetFontManager() const;

    // ---- Templates

    // From start (default: the first template) over the following siblings, the
    // first element of that tag (any when empty) whose "id" is the id.
    virtual TiXmlElement* FindDialogNode(const String& id, const String& tag, TiXmlElement* start) const;
    // Depth first over the child elements; only elements without children match.
    virtual TiXmlElement* FindXmlElementById(TiXmlElement* element, const String& id) const;
    // One step of dialog-id replacement for a template element.
    virtual TiXmlElement* ReplaceXmlElement(TiXmlElement* element) const;

    // ---- Replacement lists

    virtual bool ApplyDialogIdReplacement(const Array<ReplacementPair>& pairs, String& id) const;
    virtual bool FindReplacementIn(const Array<DialogReplacement>& records, const String& id, String& to,
                                   float& scale, int32_t& halign, int32_t& valign) const;
    virtual bool GetDialogReplacement(const String& id, DialogReplacement& out) const;
    virtual bool GetDialogReplacementValues(const String& id, String& to, float& scale, int32_t& halign,
                                            int32_t& valign, int32_t& slotId) const;
    virtual void AddDialogReplacement(const DialogReplacement& record);
    virtual void RemoveDialogReplacement(const String& id);
    virtual void AddDialogIdReplacement(const ReplacementPair& pair);
    virtual void RemoveDialogIdReplacement(const String& from);

    // ---- Building elements and dialogs

    // Builds one element (with an owner dialog) or a whole dialog (without)
    // from a template, its children below it; null when a tag has no factory,
    // a factory fails or a child fails.
    virtual GuiElement* Load(TiXmlElement* xml, GuiStack* stack, GuiDialog* owner);
    // The template of that id and tag, built, scaled to the width and told it is laid out.
    virtual GuiElement* InstantiateDialog(GuiStack* stack, const String& id, const String& tag, float scale);
    // The dialog a stack opens: the id after its replacements (at most 10),
    // the string replacements as the stack's token aliases, modal -1 keeps the
    // template's flag; placed by the stack. Null when no dialog results.
    virtual GuiDialog* CreateDialog(GuiStack* stack, const String& id, int32_t modal, const String& tag);

    // ---- Stacks and focus

    // Appends the stack and gives it a node of its own below the scene root.
    virtual Ptr<Node> RegisterStack(GuiStack* stack);
    // Takes the stack's node from the scene root and the stack from the list;
    // a focus stack hands the focus to the top stack that takes key focus.
    virtual void UnregisterStack(GuiStack* stack);
    virtual void SetFocusStack(GuiStack* stack);
    virtual GuiStack* GetFocusStack() const { return mFocusStack; }
    // The stack whose dialog changed its marked element last: a stack records
    // itself here through SetMarkedStack, and a stack that goes is forgotten.
    virtual void SetMarkedStack(GuiStack* stack) { mMarkedStack = stack; }
    virtual GuiStack* GetMarkedStack() const { return mMarkedStack; }
    GuiStack* GetRecordedStack() const { return mMarkedStack; }
    // From the top: the first stack with a dialog that takes key focus, else the first stack.
    virtual GuiStack* FindTopFocusStack();
    virtual bool IsTopStack(GuiStack* stack) const;
    // From the top, skipping the focus stack: the first stack's candidate.
    virtual GuiElement* FindFocusCandidate(int32_t direction, GuiElement* from);
    virtual GuiElement* MoveFocus(int32_t direction, GuiElement* from, bool dryRun);
    virtual void CollectElements(const Rtti& type, Array<GuiElement*>& out);
    // The elements of the stacks of the open modes' active states.
    virtual void CollectElementsOfModes(const Rtti& type, Array<GuiElement*>& out);
    // Every element of the type in every registered stack, whoever owns it:
    // what a change that concerns buttons of any screen looks through.
    Array<GuiElement*> CollectElementsOfAllStacks(const Rtti& type);
    const Array<GuiStack*>& GetStacks() const { return mFocusStacks; }

    // ---- Closing dialogs and tooltips

    // Takes over a closing dialog until its close animation ends; its node moves
    // below the scene root unless it is hidden (then false).
    virtual bool AddOverlay(GuiDialog* dialog);
    // Draws the closing dialogs and the tooltip stack (the stacks draw with their modes).
    virtual void DrawOverlays();
    virtual void OpenTooltip(GuiElement* element);
    virtual void CloseTooltip(GuiElement* element);
    virtual GuiDialog* GetTooltipDialog() const { return mTooltipDialog; }
    GuiStack* GetTooltipStack() const { return mTooltipStack; }
    GuiElement* GetTooltipElement() const { return mTooltipElement; }
    const Array<GuiDialog*>& GetClosingDialogs() const { return mClosingDialogs; }
    // No behaviour of its own.
    virtual void ReservedHook(int32_t value);

    // ---- GUI scenes

    // Appends the scene, prepares it and logs its tree.
    virtual void RegisterScene(Node* node);
    // Flattens a loaded scene to z = 0 (translations and vertex positions) and,
    // with invertDrawOrder, swaps each mesh's first and last triangle.
    virtual void PrepareScene(Node* node);
    // Logs the names of the node's children, indented by depth, recursively.
    virtual void DumpSceneTree(Node* node, int32_t depth);
    // A batching node named like the node, holding its children in slot order,
    // in the node's place below the scene root.
    virtual Ptr<Node> WrapSceneNode(Node* node);
    // The picture or model of that name from the registered scenes, after the
    // dialog element replacements (followed at most 10 steps) and the GUI ad of
    // the key, wrapped in a new node with the replacement's scale and offset; null when none.
    // A picture is a mesh of its own unless shareGeometry: then, outside GUI
    // ads, its vertices, indices and effects are those of every other shared
    // copy of the same picture, made once, so the caller must never write them.
    virtual Ptr<Node> GetElementSceneObject(const String& name, GuiElement* element, bool shareGeometry = false);
    const Array<Ptr<Node>>& GetScenes() const { return mScenes; }
    // Where GUI ads come from; null for none (not owned).
    void SetGuiAdProvider(GuiAdProvider* provider) { mGuiAdProvider = provider; }
    GuiAdProvider* GetGuiAdProvider() const { return mGuiAdProvider; }

    // ---- Flags

    // Kept, and passed to every registered stack.
    void SetDebugFramesVisible(bool visible) override;
    virtual bool AreDebugFramesVisible() const { return mDebugFramesVisible; }
    virtual void SetGuiHidden(bool hidden) { mGuiHidden = hidden; }
    virtual bool IsGuiHidden() const { return mGuiHidden; }
    // A second display switch beside the hidden GUI, toggled with it by the
    // developer and TV keys; nothing in the GUI reads it.
    virtual void SetSpareFlag(bool on) { mSpareFlag = on; }
    virtual bool GetSpareFlag() const { return mSpareFlag; }
    bool GetDrawingOff() const override { return mGuiHidden; }
    void SetDrawingOff(bool off) override { SetGuiHidden(off); }
    bool GetDeveloperFlag() const override { return mSpareFlag; }
    void SetDeveloperFlag(bool on) override { SetSpareFlag(on); }

    // ---- Scene

    void Update() override;
    void Draw() override;
    // Builds the camera once and rebuilds it never (display-mode changes keep it).
    void SetupCamera() override;
    // The GUI camera in window pixels (y down, no depth test) with the root's
    // light and blending; nothing once the root has a child.
    virtual void CreateCamera();
    virtual Camera* GetCamera() const;
    Node* GetSceneRoot() const;

    TiXmlElement* GetRoot() const { return mRoot; }
    TiXmlElement* GetFirstTemplate() const { return mFirstTemplate; }
    bool IsPerspectiveCamera() const { return mPerspectiveCamera; }
    bool IsInvertDrawOrder() const { return mInvertDrawOrder; }
    const Array<GuiColorEntry>& GetColors() const { return mColors; }
    const Array<ReplacementPair>& GetStringReplacements() const { return mStringReplacements; }
    const Array<ReplacementPair>& GetDialogIdReplacements() const { return mDialogIdReplacements; }
    const Array<DialogReplacement>& GetDialogElementReplacements() const { return mDialogElementReplacements; }

private:
    // Load below the templates already entered by replacement on the way down.
    GuiElement* LoadElement(TiXmlElement* xml, GuiStack* stack, GuiDialog* owner,
                            std::vector<TiXmlElement*>& replacedPath);
    GuiElement* BuildLoadedElement(TiXmlElement* xml, GuiStack* stack, GuiDialog* owner,
                                   std::vector<TiXmlElement*>& replacedPath);

    // A mesh drawing the picture's merged data, shared with every other such
    // mesh of it; a mesh of its own for a picture with controllers.
    Ptr<Object> SharePicture(LockableGeometry* geometry);

    void GetColorAtDepth(ColorRGBA& out, const String& name, bool* found, int32_t depth) const;
    void ResolveColorAtDepth(ColorRGBA& out, const GuiColorEntry& entry, int32_t depth) const;

    Array<Ptr<Node>> mScenes;
    // The merged mesh of each scene picture that shared copies draw, by the
    // picture it was made from (kept alive with it).
    struct SharedPicture {
        Ptr<Object> source;
        Ptr<Object> merged;
    };
    std::unordered_map<const Object*, SharedPicture> mSharedPictures;
    Ptr<Node> mSceneRoot;
    Ptr<Camera> mCamera;
    // The document's root (its attributes are the global settings) and its first child.
    TiXmlElement* mRoot;
    TiXmlElement* mFirstTemplate;
    // A root setting as the document had it when it was first asked for. Every
    // element built asks for a dozen of them (its text, button and tooltip
    // defaults); they are read afresh after each LoadXml, which is how a new
    // document reaches the GUI.
    struct RootSetting {
        // The text the caller named it with, mostly a literal: the quick match.
        const char* askedAs;
        std::string name;
        // The attribute is there and not empty.
        bool present;
        String text;
        // Its text begins with a number, and that number.
        bool isNumber;
        float number;
    };
    const RootSetting& FindRootSetting(const char* name) const;
    mutable std::vector<RootSetting> mRootSettings;
    HashTable<String, GuiElementFactory> mElementFactories;
    HashTable<String, GuiDialogFactory> mDialogFactories;
    Array<ReplacementPair> mStringReplacements;
    Array<ReplacementPair> mDialogIdReplacements;
    Array<DialogReplacement> mDialogElementReplacements;
    bool mDebugFramesVisible;
    bool mGuiHidden;
    bool mSpareFlag;
    Array<GuiColorEntry> mColors;
    HashTable<String, GuiFontEntry> mFonts;
    bool mPerspectiveCamera;
    bool mInvertDrawOrder;
    GuiAdProvider* mGuiAdProvider;
    Array<GuiStack*> mFocusStacks;
    // Owned until their close animation ends.
    Array<GuiDialog*> mClosingDialogs;
    GuiStack* mFocusStack;
    GuiStack* mMarkedStack;
    GuiDialog* mTooltipDialog;
    double mTooltipDeadline;
    GuiElement* mTooltipElement;
    GuiStack* mTooltipStack;
    bool mTooltipShown;
    bool mTooltipHudMissingLogged;
    // Closes every face and FreeType when the GUI goes.
    std::unique_ptr<GuiFontManager> mFontManager;
};

// The platform system's GUI system, or null.
GuiSystem* GetGuiSystem();

} // namespace Ro3
