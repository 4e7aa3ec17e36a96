/*
 * Holds what the GUI stacks share: the GUI document with its colours, fonts and dialog templates,
 * the factories that turn XML tags into objects, the replacement lists, and the scene root with
 * camera, light and fonts. Initialize reads the document, takes the replacements from the
 * application configuration and creates the empty scene root; SetupCamera then fills that root and
 * has to run before something else is attached to it. Later lookups read the document's XML tree
 * directly, so the tree must outlive this object or be exchanged through LoadXml.
 */
#include "gui/system/GuiSystem.h"

#include "app/application/Application.h"
#include "app/config/AppConfig.h"
#include "app/system/System.h"
#include "core/system/LogCategories.h"
#include "core/xml/XmlTools.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/dialogs/GuiHUD.h"
#include "gui/elements/GuiElement.h"
#include "gui/fonts/GuiFontManager.h"
#include "gui/layout/GuiLayout.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiFunctions.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiAHref.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiCheckBox.h"
#include "gui/widgets/GuiGauge.h"
#include "gui/widgets/GuiImage.h"
#include "gui/widgets/GuiInput.h"
#include "gui/widgets/GuiModel.h"
#include "gui/widgets/GuiView.h"
#include "gui/widgets/GuiRadio.h"
#include "gui/widgets/GuiSlider.h"
#include "render/states/AlphaState.h"
#include "render/states/ZBufferState.h"
#include "scene/CameraProjections.h"
#include "scene/Light.h"
#include "scene/Node.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>

namespace Ro3 {

namespace {

// Reference chains of colours are followed this far.
constexpr int32_t kMaxColorReferenceDepth = 10;

const ColorRGBA kWhite(1.0f, 1.0f, 1.0f, 1.0f);

GuiElement* CreateHorizontalLayout(GuiDialog* owner, TiXmlElement* xml)
{
    return new GuiLayout(owner, xml, GuiLayout::DIRECTION_HORIZONTAL);
}

GuiElement* CreateVerticalLayout(GuiDialog* owner, TiXmlElement* xml)
{
    return new GuiLayout(owner, xml, GuiLayout::DIRECTION_VERTICAL);
}

GuiElement* CreateDialogElement(GuiStack* stack, TiXmlElement* xml) { return new GuiDialog(stack, xml); }

GuiElement* CreateHudElement(GuiStack* stack, TiXmlElement* xml) { return new GuiHUD(stack, xml); }

GuiElement* CreateText(GuiDialog* owner, TiXmlElement* xml) { return new GuiText(owner, xml); }

GuiElement* CreateButton(GuiDialog* owner, TiXmlElement* xml) { return new GuiButton(owner, xml); }

// Gives widgets with an (owner, xml) constructor a plain function of the factory type, so that a
// new tag needs just one registration line in Initialize.
template <class Widget> GuiElement* CreateWidget(GuiDialog* owner, TiXmlElement* xml)
{
    return new Widget(owner, xml);
}

// TinyXML returns null for an absent attribute, which String must not be built from here; absent
// and empty attributes look the same to the caller.
String AttributeText(const TiXmlElement* element, const char* name)
{
    const char* text = element->Attribute(name);
    return text != nullptr ? String(text) : String();
}

} // namespace

// The scene root stays null until Initialize, the camera and the font manager until SetupCamera,
// so their getters can return null before that.
GuiSystem::GuiSystem()
    : mScenes(2, 1), mSceneRoot(), mCamera(), mRoot(nullptr), mFirstTemplate(nullptr), mElementFactories(32),
      mDialogFactories(32), mStringReplacements(), mDialogIdReplacements(), mDialogElementReplacements(),
      mDebugFramesVisible(false), mGuiHidden(false), mSpareFlag(false), mColors(), mFonts(128),
      mPerspectiveCamera(false), mInvertDrawOrder(false), mGuiAdProvider(nullptr),
      mFocusStacks(0, 1), mClosingDialogs(0, 1), mFocusStack(nullptr), mMarkedStack(nullptr), mTooltipDialog(nullptr),
      mTooltipDeadline(0.0), mTooltipElement(nullptr), mTooltipStack(nullptr), mTooltipShown(false),
      mTooltipHudMissingLogged(false)
{
}

GuiSystem::~GuiSystem()
{
    // The tooltip stack is the GUI system's own; destroyed first, since its
    // dialogs go to the closing dialogs deleted below.
    if (mTooltipStack != nullptr) {
        // The members are cleared before Destroy runs, so code that asks the GUI system for its
        // tooltip during the shutdown finds none.
        GuiStack* stack = mTooltipStack;
        mTooltipStack = nullptr;
        mTooltipDialog = nullptr;
        mTooltipElement = nullptr;
        stack->Destroy();
        delete stack;
    }
    for (int32_t i = 0; i < mClosingDialogs.GetQuantity(); ++i) {
        GuiDialog* dialog = mClosingDialogs[i];
        // The node is taken out of the scene while its dialog still exists, since the dialog is
        // what leads to it.
        if (dialog->GetSceneNode() != nullptr)
            dialog->GetSceneNode()->DetachFromParent();
        delete dialog;
    }
    mClosingDialogs.SetQuantity(0);
    mFocusStacks.SetQuantity(0);
    mCamera = nullptr;
    mSceneRoot = nullptr;
    mScenes.SetQuantity(0);
    // Pictures and fonts go after the dialogs are deleted, so they still exist while the dialog
    // destructors run.
    mSharedPictures.clear();
    mFontManager.reset();
}

GuiSystem* GetGuiSystem()
{
    // Null without a platform system, before it has a GUI system, or when that one is of another
    // class; callers have to check.
    System* system = GetSystem();
    return system != nullptr ? dynamic_cast<GuiSystem*>(system->GetGuiSystem()) : nullptr;
}

// ---- Set-up and configuration

bool GuiSystem::Initialize(TiXmlElement* root, AppConfig* appConfig)
{
    LoadXml(root);
    SetReplacements(appConfig);
    RegisterDialogFactory("dialog", &CreateDialogElement);
    RegisterDialogFactory("hud", &CreateHudElement);
    RegisterElementFactory("tr", &CreateHorizontalLayout);
    RegisterElementFactory("td", &CreateVerticalLayout);
    RegisterElementFactory("layout", &CreateVerticalLayout);
    RegisterElementFactory("p", &CreateText);
    RegisterElementFactory("button", &CreateButton);
    RegisterElementFactory("img", &CreateWidget<GuiImage>);
    RegisterElementFactory("a", &CreateWidget<GuiAHref>);
    RegisterElementFactory("input", &CreateWidget<GuiInput>);
    RegisterElementFactory("slider", &CreateWidget<GuiSlider>);
    RegisterElementFactory("radio", &CreateWidget<GuiRadio>);
    RegisterElementFactory("checkbox", &CreateWidget<GuiCheckBox>);
    RegisterElementFactory("gauge", &CreateWidget<GuiGauge>);
    RegisterElementFactory("model", &CreateWidget<GuiModel>);
    RegisterElementFactory("view", &CreateWidget<GuiView>);
    // The root is still empty here, which CreateCamera takes as the sign that camera and light
    // have yet to be made.
    mSceneRoot = new Node(1, 1);
    mSceneRoot->SetName("GuiScene");
    return true;
}

// Can be called again with another document: colours, fonts and cached root settings are emptied
// first, so nothing of the old one remains. Pointers obtained earlier from GetFontFiles must not
// be used afterwards. A null root leaves empty lists and the default settings.
void GuiSystem::LoadXml(TiXmlElement* root)
{
    mRoot = root;
    mRootSettings.clear();
    mFirstTemplate = root != nullptr ? root->FirstChildElement() : nullptr;
    mColors.SetQuantity(0);
    if (root != nullptr) {
        for (TiXmlElement* color = root->FirstChildElement("color"); color != nullptr;
             color = color->NextSiblingElement("color")) {
            GuiColorEntry entry;
            entry.id = AttributeText(color, "id");
            if (entry.id.IsEmpty()) {
                LogWarningTo(gLogGui, "GuiSystem::LoadXml() color has no ID");
                continue;
            }
            const String ref = AttributeText(color, "ref");
            const String rgb = AttributeText(color, "rgb");
            const char* valueText = color->Attribute("value");
            entry.value = valueText != nullptr ? XmlTools::ParseInt(valueText) : 0;
            // A value wins over a reference when a colour has both. The reference is stored as a
            // name and looked up on use, so it may point to a colour further down in the document.
            if (!rgb.IsEmpty()) {
                LogInfoTo(gLogGui, "GuiSystem::LoadXml() append color '%s' rgb %s", entry.id.GetText(), rgb.GetText());
                GetColorRGBA(entry.color, rgb);
                mColors.Append(entry);
            } else if (ref.IsEmpty()) {
                LogWarningTo(gLogGui, "GuiSystem::LoadXml() color id='%s' has no value", entry.id.GetText());
            } else {
                LogInfoTo(gLogGui, "GuiSystem::LoadXml() append color '%s' ref %s", entry.id.GetText(), ref.GetText());
                entry.ref = ref;
                mColors.Append(entry);
            }
        }
    }
    LogInfoTo(gLogGui, "GuiSystem::LoadXml() %d colors loaded", mColors.GetQuantity());

    mFonts.RemoveAll();
    if (root != nullptr) {
        for (TiXmlElement* font = root->FirstChildElement("font"); font != nullptr;
             font = font->NextSiblingElement("font")) {
            GuiFontEntry entry;
            entry.id = AttributeText(font, "id");
            if (entry.id.IsEmpty())
                LogWarningTo(gLogGui, "GuiSystem::LoadXml() font has no ID");
            entry.normal = AttributeText(font, "normal");
            // The normal face is required; a font without it is dropped even when it names other
            // styles.
            if (entry.normal.IsEmpty()) {
                LogErrorTo(gLogGui, "GuiSystem::LoadXml() font id='%s' has no normal font face", entry.id.GetText());
                continue;
            }
            entry.bold = AttributeText(font, "bold");
            entry.italics = AttributeText(font, "italics");
            entry.bolditalics = AttributeText(font, "bolditalics");
            entry.fallback = AttributeText(font, "fallback");
            LogInfoTo(gLogGui, "GuiSystem::LoadXml() font '%s'", entry.id.GetText());
            // An id already present keeps its first entry.
            mFonts.Insert(entry.id, entry);
        }
    }
    LogInfoTo(gLogGui, "GuiSystem::LoadXml() %d fonts loaded", mFonts.GetCount());

    String camera;
    // These settings are read through the cache emptied above, so they come from the new root. The
    // camera kind has an effect only if CreateCamera has not built its camera yet.
    GetConfigString(camera, "camera", "parallel");
    mPerspectiveCamera = camera == "perspective";
    mInvertDrawOrder = GetConfigFloat("invertDrawOrder", 0.0f) > 0.0f;
}

// Replaces all three lists, so entries added at run time through AddDialogReplacement and
// AddDialogIdReplacement are lost. Without a configuration the lists end up empty.
void GuiSystem::SetReplacements(AppConfig* appConfig)
{
    mStringReplacements.SetQuantity(0);
    mDialogIdReplacements.SetQuantity(0);
    mDialogElementReplacements.SetQuantity(0);
    if (appConfig == nullptr)
        return;
    mStringReplacements = appConfig->GetDialogReplacements("string");
    mDialogIdReplacements = appConfig->GetDialogReplacements("dialog");
    mDialogElementReplacements = appConfig->GetDialogElementReplacements();
}

// Looks an attribute of the document root up once and keeps the outcome, also when it is absent.
// Changes made to the root element later therefore stay unseen until LoadXml clears the cache.
// Both callers use the returned reference at once; do not keep it across another lookup, which may
// add an entry.
const GuiSystem::RootSetting& GuiSystem::FindRootSetting(const char* name) const
{
    for (const RootSetting& setting : mRootSettings)
        if (setting.askedAs == name && setting.name == name)
            return setting;
    // The same name from another text, or a text that held another name before.
    for (RootSetting& setting : mRootSettings)
        if (setting.name == name) {
            // Remembers the newest address, so the next call with the same text is answered by the
            // first loop.
            setting.askedAs = name;
            return setting;
        }
    RootSetting setting{name, name, false, String(), false, 0.0f};
    const char* text = mRoot != nullptr ? mRoot->Attribute(name) : nullptr;
    // An empty attribute counts as absent, so the caller's default applies.
    if (text != nullptr && *text != 0) {
        setting.present = true;
        setting.text = String(text);
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        // strtod leaves end at the start when it reads no number. "12px" counts as 12, while
        // "wide" is no number and makes GetConfigFloat return its default.
        setting.isNumber = end != text;
        setting.number = static_cast<float>(value);
    }
    mRootSettings.push_back(std::move(setting));
    return mRootSettings.back();
}

void GuiSystem::GetConfigString(String& out, const char* name, const char* defaultValue) const
{
    const RootSetting& setting = FindRootSetting(name);
    out = setting.present ? setting.text : String(defaultValue);
}

float GuiSystem::GetConfigFloat(const char* name, float defaultValue) const
{
    const RootSetting& setting = FindRootSetting(name);
    return setting.present && setting.isNumber ? setting.number : defaultValue;
}

bool GuiSystem::RegisterElementFactory(const String& tag, GuiElementFactory factory)
{
    // Insert keeps an entry that is already there, so the old one is removed first and the last
    // registration of a tag wins.
    mElementFactories.Remove(tag);
    mElementFactories.Insert(tag, factory);
    return true;
}

bool GuiSystem::RegisterDialogFactory(const String& tag, GuiDialogFactory factory)
{
    mDialogFactories.Remove(tag);
    mDialogFactories.Insert(tag, factory);
    return true;
}

GuiElementFactory GuiSystem::FindElementFactory(const String& tag)
{
    GuiElementFactory* factory = mElementFactories.Find(tag);
    return factory != nullptr ? *factory : nullptr;
}

GuiDialogFactory GuiSystem::FindDialogFactory(const String& tag)
{
    GuiDialogFactory* factory = mDialogFactories.Find(tag);
    return factory != nullptr ? *factory : nullptr;
}

// ---- Colours and fonts

void GuiSystem::GetColorRGBA(ColorRGBA& out, const String& text) const
{
    // Components that are not in the text stay at 255. "ff8000" reads three of them and gives
    // about (1.0, 0.502, 0.0) with alpha 1.
    unsigned int components[4] = {255, 255, 255, 255};
    const int read = std::sscanf(text.GetText(), "%02x%02x%02x%02x", &components[0], &components[1],
                                 &components[2], &components[3]);
    // sscanf returns 0 when the first character is no hex digit and a negative number for empty
    // text; both end up white.
    if (read < 1) {
        LogInfoTo(gLogGui, "GuiSystem::GetColorRGBA(%s) color not parsable", text.GetText());
        out = kWhite;
        return;
    }
    // This is 1 / 255, which maps 0 to 255 onto 0 to 1.
    const float scale = 0.003921569f;
    out = ColorRGBA(static_cast<float>(components[0]) * scale, static_cast<float>(components[1]) * scale,
                    static_cast<float>(components[2]) * scale, static_cast<float>(components[3]) * scale);
}

void GuiSystem::GetColor(ColorRGBA& out, const String& name, bool* found) const
{
    GetColorAtDepth(out, name, found, 0);
}

// Works in turn with ResolveColorAtDepth: this one finds an entry by name, the other follows its
// reference back to here one level deeper. With duplicate ids the first entry in document order is
// used.
void GuiSystem::GetColorAtDepth(ColorRGBA& out, const String& name, bool* found, int32_t depth) const
{
    for (const GuiColorEntry& entry : mColors) {
        if (entry.id == name) {
            if (found != nullptr)
                *found = true;
            ResolveColorAtDepth(out, entry, depth);
            return;
        }
    }
    LogWarningTo(gLogGui, "GuiSystem::GetColor(%s) not found", name.GetText());
    if (found != nullptr)
        *found = false;
    // An unknown name is read as a hex colour, so "ff0000" works where a name is expected. The
    // result is set even though found is false.
    GetColorRGBA(out, name);
}

void GuiSystem::ResolveColor(ColorRGBA& out, const GuiColorEntry& entry) const { ResolveColorAtDepth(out, entry, 0); }

void GuiSystem::ResolveColorAtDepth(ColorRGBA& out, const GuiColorEntry& entry, int32_t depth) const
{
    if (entry.ref.IsEmpty()) {
        out = entry.color;
        return;
    }
    // The limit ends references that lead back to themselves. The first entry has depth 0, so a
    // chain of ten references still reaches its value at depth 10, and an eleventh gives white.
    if (depth >= kMaxColorReferenceDepth) {
        LogWarningTo(gLogGui, "GuiSystem::ResolveColor(%s) references run in a cycle, white is used",
                     entry.id.GetText());
        out = kWhite;
        return;
    }
    // A null found leaves the caller's flag as the first name set it: it tells whether that name
    // exists, not whether the whole chain does.
    GetColorAtDepth(out, entry.ref, nullptr, depth + 1);
}

// Keeps the document order, which GetInterpolatedColor depends on; references are copied
// unresolved.
void GuiSystem::CollectColors(const String& prefix, Array<GuiColorEntry>& out) const
{
    for (const GuiColorEntry& entry : mColors)
        if (entry.id.BeginsWithNoCase(prefix))
            out.Append(entry);
}

// Blends the two neighbouring colours of a ramp made of the entries whose ids share the prefix.
// The entries are not sorted here, so the document must list them by ascending value.
void GuiSystem::GetInterpolatedColor(ColorRGBA& out, const String& prefix, int32_t value) const
{
    Array<GuiColorEntry> ramp;
    CollectColors(prefix, ramp);
    if (ramp.GetQuantity() <= 1) {
        out = kWhite;
        return;
    }
    // Both indices start at the last entry. A value above the whole ramp leaves them there, the
    // span becomes 0 and the last colour is returned.
    int32_t upperIndex = ramp.GetQuantity() - 1;
    int32_t lowerIndex = upperIndex;
    for (int32_t i = 1; i < ramp.GetQuantity(); ++i) {
        // The first entry at or above the value is the upper end. With entries at 0, 50 and 100,
        // the value 60 picks 50 and 100.
        if (ramp[i].value >= value) {
            lowerIndex = i - 1;
            upperIndex = i;
            break;
        }
    }
    const GuiColorEntry& lower = ramp[lowerIndex];
    const GuiColorEntry& upper = ramp[upperIndex];
    ColorRGBA upperColor;
    ResolveColor(upperColor, upper);
    // Computed in 64 bits because the difference of two 32-bit values can overflow. A span of 0,
    // also from two neighbours with equal values, must not reach the divisions below.
    const int64_t span = static_cast<int64_t>(upper.value) - static_cast<int64_t>(lower.value);
    if (span == 0) {
        out = upperColor;
        return;
    }
    ColorRGBA lowerColor;
    ResolveColor(lowerColor, lower);
    // The weights add up to 1: for 60 between 50 and 100 the upper colour counts 10 / 50 = 0.2 and
    // the lower one 40 / 50 = 0.8.
    const float upperWeight =
        static_cast<float>(static_cast<double>(static_cast<int64_t>(value) - lower.value) / static_cast<double>(span));
    const float lowerWeight =
        static_cast<float>(static_cast<double>(static_cast<int64_t>(upper.value) - value) / static_cast<double>(span));
    out = ColorRGBA(upperColor.r * upperWeight + lowerColor.r * lowerWeight,
                    upperColor.g * upperWeight + lowerColor.g * lowerWeight,
                    upperColor.b * upperWeight + lowerColor.b * lowerWeight,
                    upperColor.a * upperWeight + lowerColor.a * lowerWeight);
}

// The pointer leads into the font table, so it is good until the next LoadXml; null for an unknown
// id.
const GuiFontEntry* GuiSystem::GetFontFiles(const String& id)
{
    const GuiFontEntry* entry = mFonts.Find(id);
    if (entry == nullptr)
        LogErrorTo(gLogGui, "GuiSystem::GetFontFiles() font '%s' not found!", id.GetText());
    return entry;
}

// ---- Templates

TiXmlElement* GuiSystem::FindDialogNode(const String& id, const String& tag, TiXmlElement* start) const
{
    for (TiXmlElement* node = start != nullptr ? start : mFirstTemplate; node != nullptr;
         node = node->NextSiblingElement()) {
        if (!tag.IsEmpty() && tag != node->Value())
            continue;
        const char* nodeId = node->Attribute("id");
        if (nodeId != nullptr && id == nodeId)
            return node;
    }
    return nullptr;
}

TiXmlElement* GuiSystem::FindXmlElementById(TiXmlElement* element, const String& id) const
{
    if (element == nullptr)
        return nullptr;
    for (TiXmlElement* child = element->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
        // An element with child elements is searched but its own id is not compared, so matches
        // are innermost elements. The search goes depth first in document order, and the first
        // match ends it.
        if (child->FirstChildElement() != nullptr) {
            if (TiXmlElement* found = FindXmlElementById(child, id))
                return found;
            continue;
        }
        const char* childId = child->Attribute("id");
        if (childId != nullptr && id == childId)
            return child;
    }
    return nullptr;
}

// Swaps an element for the top-level template its id is replaced by. The template must have the
// same tag; if there is none, the error is reported and the element stays in use, so the result is
// null only for a null element.
TiXmlElement* GuiSystem::ReplaceXmlElement(TiXmlElement* element) const
{
    if (element == nullptr || element->FirstAttribute() == nullptr)
        return element;
    const char* idText = element->Attribute("id");
    if (idText == nullptr)
        return element;
    String id(idText);
    ApplyDialogIdReplacement(mDialogIdReplacements, id);
    if (id == idText)
        return element;
    TiXmlElement* replacement = FindDialogNode(id, element->Value(), nullptr);
    if (replacement != nullptr)
        return replacement;
    XmlTools::ReportError("Couldn't replace XML element, because new element wasn't found.", id.GetText(), element);
    return element;
}

// ---- Replacement lists

bool GuiSystem::ApplyDialogIdReplacement(const Array<ReplacementPair>& pairs, String& id) const
{
    for (const ReplacementPair& pair : pairs) {
        if (pair.id == id) {
            id = pair.to;
            return true;
        }
    }
    return false;
}

// On a miss the outputs keep their values, so callers can fill in defaults beforehand.
bool GuiSystem::FindReplacementIn(const Array<DialogReplacement>& records, const String& id, String& to,
                                  float& scale, int32_t& halign, int32_t& valign) const
{
    for (const DialogReplacement& record : records) {
        if (record.id == id) {
            to = record.to;
            scale = record.scale;
            halign = record.halign;
            valign = record.valign;
            return true;
        }
    }
    return false;
}

// Copies the record, so the result stays valid when the list changes later.
bool GuiSystem::GetDialogReplacement(const String& id, DialogReplacement& out) const
{
    for (const DialogReplacement& record : mDialogElementReplacements) {
        if (record.id == id) {
            out = record;
            return true;
        }
    }
    return false;
}

bool GuiSystem::GetDialogReplacementValues(const String& id, String& to, float& scale, int32_t& halign,
                                           int32_t& valign, int32_t& slotId) const
{
    DialogReplacement record;
    if (!GetDialogReplacement(id, record))
        return false;
    to = record.to;
    scale = record.scale;
    halign = record.halign;
    valign = record.valign;
    slotId = record.slotid;
    return true;
}

// Appended behind existing records. Since lookups take the first match, an older record with the
// same id stays in effect until it is removed.
void GuiSystem::AddDialogReplacement(const DialogReplacement& record) { mDialogElementReplacements.Append(record); }

// Removes one record per call, the first with this id; a later one with the same id then takes
// effect. Returning right away also avoids going on with indices that have shifted.
void GuiSystem::RemoveDialogReplacement(const String& id)
{
    for (int32_t i = 0; i < mDialogElementReplacements.GetQuantity(); ++i) {
        if (mDialogElementReplacements[i].id == id) {
            mDialogElementReplacements.RemoveAt(i);
            return;
        }
    }
}

void GuiSystem::AddDialogIdReplacement(const ReplacementPair& pair) { mDialogIdReplacements.Append(pair); }

void GuiSystem::RemoveDialogIdReplacement(const String& from)
{
    for (int32_t i = 0; i < mDialogIdReplacements.GetQuantity(); ++i) {
        if (mDialogIdReplacements[i].id == from) {
            mDialogIdReplacements.RemoveAt(i);
            return;
        }
    }
}

// ---- Flags and scene

void GuiSystem::ReservedHook(int32_t) {}

void GuiSystem::SetupCamera() { CreateCamera(); }

Camera* GuiSystem::GetCamera() const { return mCamera.Get(); }

Node* GuiSystem::GetSceneRoot() const { return mSceneRoot.Get(); }

GuiFontManager* GuiSystem::GetFontManager() const { return mFontManager.get(); }

void GuiSystem::CreateCamera()
{
    // The glyph cache works in window pixels, so the fonts come with the
    // camera, once.
    if (!mFontManager) {
        mFontManager = std::make_unique<GuiFontManager>(512, 512, GetPixelAspectPerHeight(), GetPixelHeight());
        // The lookup captures this object, which is sound because the font manager is owned here
        // and released in the destructor.
        mFontManager->SetFontFilesLookup([this](const String& id) { return GetFontFiles(id); });
    }
    // Built once, before the first stack hangs below the root.
    if (!mSceneRoot || mSceneRoot->GetUsedQuantity() > 0)
        return;
    const float width = static_cast<float>(GetWindowWidth());
    const float height = static_cast<float>(GetWindowHeight());
    const float halfWidth = width * 0.5f;
    const float halfHeight = height * 0.5f;
    const float aspect = GetPixelAspect();
    Ptr<Camera> camera;
    if (mPerspectiveCamera) {
        camera = new PerspectiveCamera();
        camera->SetAxes(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
        // Puts the plane z = 0 just beyond the near distance of 0.1 set below, so it is not
        // clipped and is seen at almost exactly the frustum's own size.
        camera->SetLocation(Vector3f(halfHeight, halfHeight, -0.1000001f));
    } else {
        camera = new ParallelCamera();
        camera->SetAxes(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
        camera->SetLocation(Vector3f(aspect * halfHeight, halfHeight, -5.0f));
    }
    // The frustum spans the window in pixels, 1600 x 1200 giving -800 to 800 and -600 to 600. It
    // is fixed at creation, and this function does not adapt it to a later window size.
    camera->SetFrustum(-halfWidth, halfWidth, -halfHeight, halfHeight, 0.1f, 20.0f);
    mSceneRoot->AttachChild(camera.Get());
    mCamera = camera;

    Ptr<Light> light(new Light());
    light->LightType = 0;
    // Full ambient light with black diffuse and specular parts lights everything evenly, whatever
    // way a surface faces.
    light->Ambient = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    light->Diffuse = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    light->Specular = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    mSceneRoot->AttachLight(light.Get());
    mSceneRoot->SetGlobalState(new AlphaState(true, 4, 5, false, GlobalState::CF_ALWAYS, 0.0f));
    // With the depth buffer off, what is drawn later covers what was drawn before, so the draw
    // order decides which dialog lies on top.
    mSceneRoot->SetGlobalState(new ZBufferState(false, false, GlobalState::CF_LEQUAL));
}

} // namespace Ro3
