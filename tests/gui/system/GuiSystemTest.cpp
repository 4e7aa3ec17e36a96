/*
 * Checks a GuiSystem against small XML documents written inline: colours, fonts, root settings,
 * templates, id replacements, element factories, the camera and the font manager. Tests that need
 * a loaded system get it from GuiScope and reach it through scope.gui; where the answer is a
 * fallback, many of them also read the log through LogCapture. Two orders matter throughout: a
 * capture has to exist before the document is loaded if load messages are checked, and
 * CreateCamera has to run before the font manager is used.
 */
#include "gui/system/GuiSystem.h"

#include "core/files/FileIO.h"
#include "gui/GuiTestSupport.h"
#include "gui/fonts/GuiFont.h"
#include "gui/fonts/GuiFontManager.h"
#include "gui/text/GuiText.h"
#include "render/states/GlobalState.h"
#include "scene/CameraProjections.h"
#include "scene/Node.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace GuiSystemTestLocal {

using namespace Ro3;
using namespace Ro3GuiTest;

// Shared by the three tests of named colours and ramps, so a changed entry can move several
// expectations. Thirteen of the fifteen entries are loaded: the one without an id and the one with
// neither rgb nor ref are refused, while the second "orange" still counts. The ids that begin with
// "ramp" and "flat" form ramps by prefix, with value as the key.
const char* kColors = "<gui>"
                      "<color id='orange' rgb='FF8000'/>"
                      "<color id='both' rgb='00FF0080' ref='orange'/>"
                      "<color id='alias' ref='orange'/>"
                      "<color id='dangling' ref='nosuch'/>"
                      "<color id='loopA' ref='loopB'/>"
                      "<color id='loopB' ref='loopA'/>"
                      "<color id='self' ref='self'/>"
                      "<color id='ramp0' rgb='000000FF' value='0'/>"
                      "<color id='ramp50' rgb='FFFFFFFF' value='50'/>"
                      "<color id='ramp100' rgb='FF0000FF' value='100'/>"
                      "<color id='flat1' rgb='00000000' value='10'/>"
                      "<color id='flat2' rgb='0000FFFF' value='10'/>"
                      "<color id='orange' rgb='0000FF'/>"
                      "<color rgb='123456'/>"
                      "<color id='novalue'/>"
                      "</gui>";

// Channels are bytes divided by 255, so the expected values are rounded: 0x80 is 128 / 255 =
// 0.50196, written as 0.502. The tolerance of 0.001 absorbs that rounding but is smaller than one
// byte step (about 0.0039), so a channel that is off by one still fails.
void ExpectColor(const ColorRGBA& expected, const ColorRGBA& actual)
{
    EXPECT_NEAR(expected.r, actual.r, 0.001f);
    EXPECT_NEAR(expected.g, actual.g, 0.001f);
    EXPECT_NEAR(expected.b, actual.b, 0.001f);
    EXPECT_NEAR(expected.a, actual.a, 0.001f);
}

TEST(GuiSystemTest, ParsesHexadecimalColours)
{
    GuiScope scope;
    // Digits are read in pairs as red, green, blue and alpha, and a channel the text doesn't reach
    // stays 1. So "40" sets red alone, 64 / 255 = 0.251, and "FF8000" is opaque. Text without a
    // readable first pair gives white.
    const struct {
        const char* text;
        ColorRGBA expected;
        bool parsable;
    } cases[] = {
        {"FF8000", ColorRGBA(1.0f, 0.502f, 0.0f, 1.0f), true},
        {"00000080", ColorRGBA(0.0f, 0.0f, 0.0f, 0.502f), true},
        {"ff", ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), true},
        {"40", ColorRGBA(0.251f, 1.0f, 1.0f, 1.0f), true},
        {"zz", ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), false},
        {"", ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new capture for each case keeps the message of one text from being counted for the
        // next.
        LogCapture log(gLogGui);
        ColorRGBA color;
        scope.gui->GetColorRGBA(color, c.text);
        ExpectColor(c.expected, color);
        // White alone can't tell "ff" from "zz", since both give the same colour; the log message
        // is what separates a parsed text from a refused one.
        EXPECT_EQ(!c.parsable, log.Contains("color not parsable"));
    }
}

TEST(GuiSystemTest, ResolvesNamedColours)
{
    // Must be made before the scope, because the LoadXml messages checked at the end are written
    // while GuiScope loads the document.
    LogCapture log(gLogGui);
    GuiScope scope(kColors);
    const ColorRGBA white(1.0f, 1.0f, 1.0f, 1.0f);
    // The found flag says whether the name itself has an entry, not whether its colour could be
    // resolved. "dangling" is therefore found although its ref leads nowhere, while "C0C0C0" has
    // no entry and is read as hexadecimal instead: 192 / 255 = 0.753.
    const struct {
        const char* name;
        ColorRGBA expected;
        bool found;
    } cases[] = {
        {"orange", ColorRGBA(1.0f, 0.502f, 0.0f, 1.0f), true}, // the first of two entries
        {"both", ColorRGBA(0.0f, 1.0f, 0.0f, 0.502f), true},  // rgb wins over ref
        {"alias", ColorRGBA(1.0f, 0.502f, 0.0f, 1.0f), true},
        {"dangling", white, true},                              // "nosuch" is parsed: white
        {"loopA", white, true},                                 // a cycle ends in white
        {"self", white, true},
        {"C0C0C0", ColorRGBA(0.753f, 0.753f, 0.753f, 1.0f), false},
        {"novalue", white, false},                              // not entered
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ColorRGBA color;
        // Starts as the opposite of the expected answer, so a GetColor that left the flag
        // untouched would fail the case.
        bool found = !c.found;
        scope.gui->GetColor(color, c.name, &found);
        ExpectColor(c.expected, color);
        EXPECT_EQ(c.found, found);
    }
    EXPECT_TRUE(log.Contains("GuiSystem::GetColor(nosuch) not found"));
    EXPECT_TRUE(log.Contains("GuiSystem::LoadXml() color has no ID"));
    EXPECT_TRUE(log.Contains("GuiSystem::LoadXml() color id='novalue' has no value"));
    EXPECT_TRUE(log.Contains("GuiSystem::LoadXml() 13 colors loaded"));
    // Asking for "loopA" and for "self" each runs into a cycle. The count is a lower bound, so
    // more than one message per cycle is accepted.
    EXPECT_GE(log.Count("run in a cycle"), 2);
}

TEST(GuiSystemTest, ColourRampInterpolatesBetweenItsKeys)
{
    GuiScope scope(kColors);
    // A value between two keys mixes their colours by its share of the distance. For "ramp" at 75
    // the keys are 50 (white) and 100 (red), the share is 25 / 50 = 0.5, and green and blue fall
    // to 0.5 while red stays 1. Entries without a value attribute, such as both "orange" ones,
    // have the key 0.
    const struct {
        const char* prefix;
        int32_t value;
        ColorRGBA expected;
    } cases[] = {
        {"ramp", 25, ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f)},
        {"ramp", 0, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f)},
        {"ramp", 50, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f)},
        {"ramp", 75, ColorRGBA(1.0f, 0.5f, 0.5f, 1.0f)},
        {"ramp", 150, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f)}, // above the last key: the last colour
        {"RAMP", 100, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f)},
        {"flat", 10, ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f)},  // equal keys: the upper colour
        {"flat", 5, ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f)},
        {"orange", 5, ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f)}, // two entries of value 0: the upper
        {"alias", 5, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f)},  // one entry: white
        {"none", 5, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + " " + std::to_string(c.value));
        ColorRGBA color;
        scope.gui->GetInterpolatedColor(color, c.prefix, c.value);
        // The two "flat" entries share the key 10, so their distance is 0 and a plain division by
        // it would give an infinite or undefined share. This check names that failure directly.
        EXPECT_TRUE(std::isfinite(color.r) && std::isfinite(color.a));
        ExpectColor(c.expected, color);
    }
    // Below the first key the first two entries extrapolate.
    ColorRGBA below;
    // The share is not clamped at the lower end: (-50 - 0) / (50 - 0) = -1, which takes red from 0
    // to -1. At the upper end, by contrast, 150 gives the colour of key 100.
    scope.gui->GetInterpolatedColor(below, "ramp", -50);
    EXPECT_NEAR(-1.0f, below.r, 0.001f);
}

TEST(GuiSystemTest, CollectColorsByPrefixIgnoringCase)
{
    GuiScope scope(kColors);
    Array<GuiColorEntry> ramp;
    scope.gui->CollectColors("RaMp", ramp);
    // Stops the test before the entries are indexed if the prefix matched fewer than three.
    ASSERT_EQ(3, ramp.GetQuantity());
    EXPECT_EQ(String("ramp0"), ramp[0].id);
    EXPECT_EQ(50, ramp[1].value);
    EXPECT_EQ(String("ramp100"), ramp[2].id);
}

TEST(GuiSystemTest, ReadsFontEntries)
{
    // Made before the scope so that it also holds the messages written during loading.
    LogCapture log(gLogGui);
    // The first entry of an id is kept, so the second "main" must neither change the faces nor
    // raise the count. "broken" is refused because a normal face is required. That leaves "main"
    // and "cjk", the two fonts of the load message.
    GuiScope scope("<gui>"
                   "<font id='main' normal='sans' bold='sans-bold' italics='sans-it' bolditalics='sans-bi' "
                   "fallback='cjk'/>"
                   "<font id='main' normal='other'/>"
                   "<font id='broken' bold='b'/>"
                   "<font id='cjk' normal='cjk-face'/>"
                   "</gui>");
    const GuiFontEntry* main = scope.gui->GetFontFiles("main");
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(String("sans"), main->normal);
    EXPECT_EQ(String("sans-bold"), main->bold);
    EXPECT_EQ(String("sans-it"), main->italics);
    EXPECT_EQ(String("sans-bi"), main->bolditalics);
    EXPECT_EQ(String("cjk"), main->fallback);
    const GuiFontEntry* cjk = scope.gui->GetFontFiles("cjk");
    ASSERT_NE(nullptr, cjk);
    // Only the normal face is required; a style the entry doesn't give stays an empty string
    // rather than taking over the normal name.
    EXPECT_TRUE(cjk->bold.IsEmpty());
    // A refused entry is as unknown as one never written: the lookup returns null and logs it, so
    // callers must test the pointer.
    EXPECT_EQ(nullptr, scope.gui->GetFontFiles("broken"));
    EXPECT_TRUE(log.Contains("GuiSystem::LoadXml() font id='broken' has no normal font face"));
    EXPECT_TRUE(log.Contains("GuiSystem::GetFontFiles() font 'broken' not found!"));
    EXPECT_TRUE(log.Contains("GuiSystem::LoadXml() 2 fonts loaded"));
}

TEST(GuiSystemTest, RootSettingsWithTheirDefaults)
{
    GuiScope scope("<gui camera='perspective' invertDrawOrder='1' aspect='1.5' empty='' word='abc'>"
                   "<dialog id='first'/></gui>");
    EXPECT_TRUE(scope.gui->IsPerspectiveCamera());
    EXPECT_TRUE(scope.gui->IsInvertDrawOrder());
    EXPECT_FLOAT_EQ(1.5f, scope.gui->GetConfigFloat("aspect", 1.0f));
    EXPECT_FLOAT_EQ(7.0f, scope.gui->GetConfigFloat("missing", 7.0f));
    // An attribute that is present but can't be read as a number counts as not set, and so does an
    // empty one. Both give the caller's default, not 0.
    EXPECT_FLOAT_EQ(7.0f, scope.gui->GetConfigFloat("word", 7.0f));
    EXPECT_FLOAT_EQ(7.0f, scope.gui->GetConfigFloat("empty", 7.0f));
    String text;
    // An empty string counts as not set here too, so a document can't use one to override a
    // non-empty default.
    scope.gui->GetConfigString(text, "empty", "fallback");
    EXPECT_EQ(String("fallback"), text);
    scope.gui->GetConfigString(text, "word", "fallback");
    EXPECT_EQ(String("abc"), text);
    ASSERT_NE(nullptr, scope.gui->GetFirstTemplate());
    EXPECT_EQ(String("first"), String(scope.gui->GetFirstTemplate()->Attribute("id")));

    GuiScope plain;
    EXPECT_FALSE(plain.gui->IsPerspectiveCamera());
    EXPECT_FALSE(plain.gui->IsInvertDrawOrder());
    EXPECT_EQ(nullptr, plain.gui->GetFirstTemplate());

    // This system has had neither a document nor any initialisation, and a setting asked for that
    // early must still come back as the default.
    GuiSystem uninitialised;
    EXPECT_FLOAT_EQ(2.0f, uninitialised.GetConfigFloat("tooltipClose", 2.0f));
}

// The settings are kept once read: a document loaded anew brings its own,
// and a name is known by its text, not by where the caller keeps it.
TEST(GuiSystemTest, RootSettingsFollowANewDocumentAndTheNameAsked)
{
    GuiScope scope("<gui fontName='first' fontSize='0.5' buttonSrc='plain'/>");
    String text;
    scope.gui->GetConfigString(text, "fontName", "fallback");
    EXPECT_EQ(String("first"), text);
    EXPECT_FLOAT_EQ(0.5f, scope.gui->GetConfigFloat("fontSize", 1.0f));
    // Asked before the second document is loaded on purpose: if the default 1 were remembered for
    // this name, it must not survive LoadXml, which brings 0.25.
    EXPECT_FLOAT_EQ(1.0f, scope.gui->GetConfigFloat("textBorder", 1.0f));

    // One buffer that names one setting, then another.
    char name[32] = "fontName";
    // The address of the buffer stays the same for the next four lookups while its text changes. A
    // store that compared pointers would answer "first" again when asked for "buttonSrc".
    scope.gui->GetConfigString(text, name, "fallback");
    EXPECT_EQ(String("first"), text);
    std::snprintf(name, sizeof(name), "%s", "buttonSrc");
    scope.gui->GetConfigString(text, name, "fallback");
    EXPECT_EQ(String("plain"), text);
    std::snprintf(name, sizeof(name), "%s", "fontSize");
    EXPECT_FLOAT_EQ(0.5f, scope.gui->GetConfigFloat(name, 1.0f));
    // A name the document doesn't have must give the default, not the value last read through the
    // same buffer.
    std::snprintf(name, sizeof(name), "%s", "absent");
    scope.gui->GetConfigString(text, name, "fallback");
    EXPECT_EQ(String("fallback"), text);

    TiXmlDocument second;
    second.Parse("<gui fontName='second' textBorder='0.25'/>");
    ASSERT_NE(nullptr, second.RootElement());
    // Replaces the settings as a whole and doesn't merge them: "fontSize" and "buttonSrc", which
    // only the first document had, go back to their defaults afterwards.
    scope.gui->LoadXml(second.RootElement());
    scope.gui->GetConfigString(text, "fontName", "fallback");
    EXPECT_EQ(String("second"), text);
    EXPECT_FLOAT_EQ(1.0f, scope.gui->GetConfigFloat("fontSize", 1.0f));
    EXPECT_FLOAT_EQ(0.25f, scope.gui->GetConfigFloat("textBorder", 1.0f));
    scope.gui->GetConfigString(text, "buttonSrc", "fallback");
    EXPECT_EQ(String("fallback"), text);
}

TEST(GuiSystemTest, InitializeMakesTheSceneRootAndTheLayoutFactories)
{
    GuiScope scope;
    ASSERT_NE(nullptr, scope.gui->GetSceneRoot());
    EXPECT_EQ(String("GuiScene"), scope.gui->GetSceneRoot()->GetName());
    EXPECT_NE(nullptr, scope.gui->FindElementFactory("tr"));
    EXPECT_NE(nullptr, scope.gui->FindElementFactory("td"));
    EXPECT_NE(nullptr, scope.gui->FindElementFactory("layout"));
    // An unknown tag gives a null factory, so the result has to be checked before it is called.
    EXPECT_EQ(nullptr, scope.gui->FindElementFactory("nosuch"));

    TiXmlDocument document;
    document.Parse("<tr/>");
    // The factory accepts a null owner here and returns a new element that belongs to the caller,
    // hence the delete below.
    GuiElement* row = scope.gui->FindElementFactory("tr")(nullptr, document.RootElement());
    ASSERT_NE(nullptr, dynamic_cast<GuiLayout*>(row));
    // "tr" and "layout" both make a GuiLayout and differ in direction: a row runs horizontally, a
    // layout vertically.
    EXPECT_EQ(GuiLayout::DIRECTION_HORIZONTAL, dynamic_cast<GuiLayout*>(row)->GetDirection());
    delete row;
    TiXmlDocument columnDocument;
    columnDocument.Parse("<layout/>");
    GuiElement* column = scope.gui->FindElementFactory("layout")(nullptr, columnDocument.RootElement());
    EXPECT_EQ(GuiLayout::DIRECTION_VERTICAL, dynamic_cast<GuiLayout*>(column)->GetDirection());
    delete column;
}

// A plain function, so that its address can be registered and later compared with what the lookup
// returns. The caller owns the new element.
GuiElement* MakeRecording(GuiDialog* owner, TiXmlElement* xml) { return new RecordingElement(owner, xml); }

TEST(GuiSystemTest, ALaterFactoryOfATagReplacesTheEarlierOne)
{
    GuiScope scope;
    // "tr" already has a factory after initialisation, yet registering it again succeeds and the
    // new function takes its place.
    EXPECT_TRUE(scope.gui->RegisterElementFactory("tr", &MakeRecording));
    EXPECT_EQ(&MakeRecording, scope.gui->FindElementFactory("tr"));
    // Element and dialog factories are looked up separately, so a tag registered for one stays
    // unknown to the other.
    EXPECT_EQ(nullptr, scope.gui->FindDialogFactory("tr"));
}

TEST(GuiSystemTest, FindsTemplatesById)
{
    // The id "main" occurs three times: on a dialog, on a hud and on a layout inside the dialog.
    // The tag and the starting point decide which one a search returns.
    GuiScope scope("<gui><color id='c' rgb='FF'/>"
                   "<dialog id='main'><layout><p id='title'/><layout id='main'><p id='x'/></layout></layout></dialog>"
                   "<hud id='main'/><hud id='tooltip'/></gui>");
    TiXmlElement* dialog = scope.gui->FindDialogNode("main", "dialog", nullptr);
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(std::string("dialog"), dialog->Value());
    TiXmlElement* hud = scope.gui->FindDialogNode("main", "hud", nullptr);
    ASSERT_NE(nullptr, hud);
    EXPECT_EQ(std::string("hud"), hud->Value());
    // An empty tag matches by id alone, and a null start searches from the beginning, so the
    // dialog is met before the hud.
    EXPECT_EQ(dialog, scope.gui->FindDialogNode("main", "", nullptr));
    // The start element is itself a candidate: the hud is the dialog's next sibling and is
    // returned. To continue after a match, pass its next sibling, not the match.
    EXPECT_EQ(hud, scope.gui->FindDialogNode("main", "", dialog->NextSiblingElement()));
    EXPECT_EQ(nullptr, scope.gui->FindDialogNode("other", "", nullptr));

    // An element with children is searched, never matched itself.
    EXPECT_EQ(nullptr, scope.gui->FindXmlElementById(dialog, "main"));
    TiXmlElement* title = scope.gui->FindXmlElementById(dialog, "title");
    ASSERT_NE(nullptr, title);
    EXPECT_EQ(std::string("p"), title->Value());
    EXPECT_NE(nullptr, scope.gui->FindXmlElementById(dialog, "x"));
}

TEST(GuiSystemTest, ReplacementListsFirstMatchWins)
{
    GuiScope scope("<gui><dialog id='x'/><dialog id='y'/><p id='x'/></gui>");
    GuiSystem& gui = *scope.gui;
    // Two replacements for the same id are both stored. The earlier one answers until it is
    // removed, then the later one takes over, as the checks after RemoveDialogIdReplacement show.
    gui.AddDialogIdReplacement({"x", "y"});
    gui.AddDialogIdReplacement({"x", "z"});
    String id("x");
    EXPECT_TRUE(gui.ApplyDialogIdReplacement(gui.GetDialogIdReplacements(), id));
    EXPECT_EQ(String("y"), id);
    // The id is now "y", which no entry replaces. The call reports false and leaves the text
    // alone.
    EXPECT_FALSE(gui.ApplyDialogIdReplacement(gui.GetDialogIdReplacements(), id));

    // A template is swapped for the one of the replacing id and the same tag.
    TiXmlElement* x = gui.FindDialogNode("x", "dialog", nullptr);
    EXPECT_EQ(gui.FindDialogNode("y", "dialog", nullptr), gui.ReplaceXmlElement(x));
    LogCapture log(gLogXml);
    // The replacement leads from "x" to "y", but there is no p with the id "y". The original
    // element comes back instead of null, and the reason goes to the XML log, not the GUI log.
    TiXmlElement* p = gui.FindDialogNode("x", "p", nullptr);
    EXPECT_EQ(p, gui.ReplaceXmlElement(p));
    EXPECT_TRUE(log.Contains("Couldn't replace XML element, because new element wasn't found."));

    // Takes out one entry per call, the first with this id, so "x" now leads to "z".
    gui.RemoveDialogIdReplacement("x");
    id = "x";
    EXPECT_TRUE(gui.ApplyDialogIdReplacement(gui.GetDialogIdReplacements(), id));
    EXPECT_EQ(String("z"), id);

    // The vertical alignment is left unset, and the query below gives 1 for it. The variables
    // there start at other values, so an output that was not written would show.
    DialogReplacement first;
    first.id = "logo";
    first.to = "logo_big";
    first.scale = 0.5f;
    first.halign = 2;
    first.slotid = 4;
    DialogReplacement second = first;
    second.to = "ignored";
    gui.AddDialogReplacement(first);
    gui.AddDialogReplacement(second);
    String to;
    float scale = 0.0f;
    int32_t halign = -1;
    int32_t valign = -1;
    int32_t slot = 0;
    ASSERT_TRUE(gui.GetDialogReplacementValues("logo", to, scale, halign, valign, slot));
    EXPECT_EQ(String("logo_big"), to);
    EXPECT_FLOAT_EQ(0.5f, scale);
    EXPECT_EQ(2, halign);
    EXPECT_EQ(1, valign);
    EXPECT_EQ(4, slot);
    // The same lookup on a list the caller passes in; it has no slot output.
    ASSERT_TRUE(gui.FindReplacementIn(gui.GetDialogElementReplacements(), "logo", to, scale, halign, valign));
    EXPECT_EQ(String("logo_big"), to);
    // Removes only the first of the two "logo" records, so the second, until now hidden behind it,
    // answers next.
    gui.RemoveDialogReplacement("logo");
    DialogReplacement record;
    ASSERT_TRUE(gui.GetDialogReplacement("logo", record));
    EXPECT_EQ(String("ignored"), record.to);
    gui.RemoveDialogReplacement("logo");
    EXPECT_FALSE(gui.GetDialogReplacement("logo", record));
}

TEST(GuiSystemTest, FlagsAreKeptAndAnsweredThroughTheApplicationsNames)
{
    GuiScope scope;
    // The flags are set through the GuiSystemAccess interface and read back through GuiSystem,
    // which shows that both names reach the same state: SetDrawingOff(true) is what IsGuiHidden
    // reports.
    GuiSystemAccess* access = scope.gui;
    access->SetDrawingOff(true);
    EXPECT_TRUE(scope.gui->IsGuiHidden());
    EXPECT_TRUE(access->GetDrawingOff());
    access->SetDeveloperFlag(true);
    EXPECT_TRUE(scope.gui->GetSpareFlag());
    // The developer flag must not switch the debug frames on; they have a flag of their own.
    EXPECT_FALSE(scope.gui->AreDebugFramesVisible());
    access->SetDebugFramesVisible(true);
    EXPECT_TRUE(scope.gui->AreDebugFramesVisible());
    EXPECT_EQ(scope.gui, GetGuiSystem());
}

TEST(GuiSystemTest, CreateCameraBuildsThePixelCameraOnce)
{
    // The parallel camera's x depends on the aspect, 0.75 * 384 = 288, while the perspective one
    // stands at 384 either way. The perspective z of -0.1000001 puts the plane z = 0 just beyond
    // the near distance of 0.1, so it isn't clipped.
    const struct {
        const char* xml;
        const Rtti* type;
        Vector3f location;
    } cases[] = {
        {"<gui/>", &ParallelCamera::TYPE, Vector3f(0.75f * 384.0f, 384.0f, -5.0f)},
        {"<gui camera='perspective'/>", &PerspectiveCamera::TYPE, Vector3f(384.0f, 384.0f, -0.1000001f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        GuiScope scope(c.xml);
        // Has to be set before SetupCamera, because the parallel camera's position is worked out
        // from it.
        scope.system.aspect = 0.75f;
        scope.gui->SetupCamera();
        Camera* camera = scope.gui->GetCamera();
        ASSERT_NE(nullptr, camera);
        EXPECT_TRUE(camera->IsExactly(*c.type));
        EXPECT_EQ(scope.gui->GetSceneRoot(), camera->GetParent());
        EXPECT_FLOAT_EQ(c.location.x, camera->GetLocation().x);
        EXPECT_FLOAT_EQ(c.location.y, camera->GetLocation().y);
        EXPECT_FLOAT_EQ(c.location.z, camera->GetLocation().z);
        float frustum[6] = {};
        camera->GetFrustum(frustum[0], frustum[1], frustum[2], frustum[3], frustum[4], frustum[5]);
        // Both camera types use the same frustum, 1024 units wide and 768 high around the centre,
        // with near and far at 0.1 and 20.
        const float expected[6] = {-512.0f, 512.0f, -384.0f, 384.0f, 0.1f, 20.0f};
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(expected[i], frustum[i]);
        EXPECT_EQ(1, scope.gui->GetSceneRoot()->GetLightQuantity());
        EXPECT_NE(nullptr, scope.gui->GetSceneRoot()->GetGlobalState(GlobalState::ALPHA));
        EXPECT_NE(nullptr, scope.gui->GetSceneRoot()->GetGlobalState(GlobalState::ZBUFFER));

        // A second call, after the window changed, keeps the first camera.
        scope.system.height = 600;
        scope.gui->CreateCamera();
        EXPECT_EQ(camera, scope.gui->GetCamera());
        // A repeated setup would attach a second camera or light to the scene root, and these
        // counts would rise to 2.
        EXPECT_EQ(1, scope.gui->GetSceneRoot()->GetUsedQuantity());
        EXPECT_EQ(1, scope.gui->GetSceneRoot()->GetLightQuantity());
    }
}

TEST(GuiSystemTest, CreateCameraMakesTheFontManagerOnceWithTheWindowsPixelScales)
{
    // Both scales are divided by the window height: for 768 and 0.75 they are 0.75 / 768 and 1 /
    // 768. A height of 0 is treated as 1, which gives 1 / 1 for both.
    const struct {
        int32_t height;
        float aspect;
        float aspectPerHeight;
        float unitPerPixel;
    } cases[] = {
        {768, 0.75f, 0.75f / 768.0f, 1.0f / 768.0f},
        {600, 1.0f, 1.0f / 600.0f, 1.0f / 600.0f},
        // Display settings not set yet: one pixel, never an infinite scale.
        {0, 1.0f, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        GuiScope scope;
        scope.system.height = c.height;
        scope.system.aspect = c.aspect;
        // No font manager exists until CreateCamera has run, so GetFontManager can return null.
        EXPECT_EQ(nullptr, scope.gui->GetFontManager());
        scope.gui->CreateCamera();
        GuiFontManager* fonts = scope.gui->GetFontManager();
        ASSERT_NE(nullptr, fonts);
        EXPECT_EQ(512, fonts->GetPageWidth());
        EXPECT_EQ(512, fonts->GetPageHeight());
        float aspectPerHeight = 0.0f;
        float unitPerPixel = 0.0f;
        fonts->GetPixelScales(aspectPerHeight, unitPerPixel);
        EXPECT_FLOAT_EQ(c.aspectPerHeight, aspectPerHeight);
        EXPECT_FLOAT_EQ(c.unitPerPixel, unitPerPixel);
        // Snapping works with the pixel scales, so an infinite scale from a height of 0 would show
        // up here.
        EXPECT_TRUE(std::isfinite(fonts->SnapToPixel(0.035f)));
        scope.system.height = 1000;
        scope.gui->CreateCamera();
        EXPECT_EQ(fonts, scope.gui->GetFontManager());
    }
}

TEST(GuiSystemTest, TheFontManagerReadsTheDocumentsFontTable)
{
    GuiScope scope("<gui><font id='body' normal='DejaVuSans' bold='DejaVuSans-Bold'/></gui>");
    Ptr<FileIO> fileAccess(new FileIO());
    fileAccess->AddSearchPath("/usr/share/fonts/truetype/dejavu/", false, false);
    // Comes first because it makes the font manager. The manager then needs its file access before
    // GetFont can open a face.
    scope.gui->CreateCamera();
    GuiFontManager* fonts = scope.gui->GetFontManager();
    ASSERT_NE(nullptr, fonts);
    fonts->SetFileAccess(fileAccess.Get());
    Ptr<GuiFont> bold = fonts->GetFont("body", GuiFontManager::STYLE_BOLD, 0.03f);
    ASSERT_TRUE(bold);
    // The font table names the face without an extension; the file name has ".ttf" added. The bold
    // style picks the entry's bold face.
    EXPECT_EQ(String("DejaVuSans-Bold.ttf"), bold->GetFileName());
    // The size is a fraction of the screen height: 0.03 * 768 = 23.04, which becomes 23 pixels.
    // The test needs the DejaVu fonts installed in the directory above.
    EXPECT_EQ(23, bold->GetPixelSize());
}

TEST(GuiSystemTest, TheTagPMakesATextElement)
{
    GuiScope scope;
    GuiElementFactory factory = scope.gui->FindElementFactory("p");
    ASSERT_NE(nullptr, factory);
    TiXmlDocument document;
    document.Parse("<p text='hello'/>");
    // The element from the factory belongs to the caller, and the unique_ptr frees it even when a
    // later assertion ends the test.
    std::unique_ptr<GuiElement> element(factory(nullptr, document.RootElement()));
    ASSERT_NE(nullptr, dynamic_cast<GuiText*>(element.get()));
    EXPECT_EQ(L"hello", static_cast<GuiText*>(element.get())->GetText());
}

TEST(GuiSystemTest, TheFacesCloseWithTheGuiSystem)
{
    // Declared outside the block so that this reference outlives the scope and the GuiSystem with
    // it.
    Ptr<GuiFont> kept;
    {
        GuiScope scope("<gui><font id='body' normal='DejaVuSans'/></gui>");
        Ptr<FileIO> fileAccess(new FileIO());
        fileAccess->AddSearchPath("/usr/share/fonts/truetype/dejavu/", false, false);
        scope.gui->CreateCamera();
        scope.gui->GetFontManager()->SetFileAccess(fileAccess.Get());
        kept = scope.gui->GetFontManager()->GetFont("body", GuiFontManager::STYLE_NORMAL, 0.03f);
        ASSERT_TRUE(kept);
        // Shows that the face was open and measurable while the GUI existed; without this, the
        // checks after the block would also pass for a font that never loaded.
        EXPECT_TRUE(kept->IsLoaded());
        EXPECT_GT(kept->GetCharWidthPixel(L'W'), 0);
    }
    // A font still held after the GUI went is an object without its face.
    EXPECT_FALSE(kept->IsLoaded());
    // Measuring with such a font gives a width of 0 rather than reading the closed face.
    EXPECT_EQ(0, kept->GetCharWidthPixel(L'W'));
}

} // namespace GuiSystemTestLocal
