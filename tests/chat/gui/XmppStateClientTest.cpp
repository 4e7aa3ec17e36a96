/*
 * Drives the chat overlay through its mode without a real screen or devices: a GUI written as XML
 * text is loaded, the chat program's messages are fed to the manager as text, and clicks or queued
 * input events reach the client state. The Client fixture builds that world, logs a player in and
 * offers the steps the tests share: fill the roster, open the overlay, advance a frame, click an
 * element, dispatch keys and wheel turns. Checks then read back the visible elements, their texts,
 * the meshes' texture cells and the manager's roster. Row contents follow the roster in the mode's
 * update, so a test that changes the roster or scrolls it runs a frame before it reads the rows.
 */
#include "chat/gui/XmppStateClient.h"

#include "chat/ChatWorld.h"
#include "chat/XmppMessageParser.h"
#include "chat/RosterChangedEvent.h"
#include "chat/gui/XmppMode.h"
#include "media/input/KeyEvent.h"
#include "core/files/FileIO.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/fonts/GuiFont.h"
#include "gui/fonts/GuiFontManager.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiImage.h"
#include "gui/widgets/GuiRadio.h"
#include "gui/widgets/GuiSlider.h"
#include "media/input/InputManager.h"
#include "render/Effect.h"
#include "render/NullRenderer.h"
#include "scene/geometry/TriMesh.h"
#include "gui/widgets/GuiWidgetTools.h"
#include "gui/widgets/WidgetTestSupport.h"
#include "render/textures/LTexture.h"
#include "support/LogCapture.h"

#include "demos/DialogGalleryStates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace XmppStateClientTestLocal {

using Ro3::XmppManager;
using Ro3::XmppMode;
using Ro3::XmppRosterEntry;
using Ro3ChatTest::ChatWorld;
using Ro3ChatTest::EntryFields;
namespace Xmpp = Ro3::Xmpp;

// The roster pane with a number of rows, and the other panes.
std::string ClientGui(int rows)
{
    // The fonts are the installed DejaVu faces; only clients that load them lay texts out in lines.
    std::string gui = "<gui fontName='main' fontSize='0.03'>"
                      "<font id='main' normal='DejaVuSans' bold='DejaVuSans-Bold' fallback='main'/>"
                      "<dialog id='background' width='1'/>"
                      "<dialog id='xmpp_button' width='0.2'><button id='toggle_client'/>"
                      "<button id='toggle_client_nc'/><p id='newmsg'>!</p></dialog>"
                      "<dialog id='xmpp_popup' width='0.3'><p id='header' width='0.6'/><p id='text' lines='2'/></dialog>"
                      "<dialog id='xmpp_roster_pane' width='0.3'><img id='background'/><img id='own_contact_img' src='face'/>"
                      "<img id='plain_img' src='plainQuad'/>"
                      "<p id='own_contact_displayname'/><p id='own_contact_status'/>"
                      "<button id='own_contact_online'/><button id='own_contact_away'/>"
                      "<button id='toggle_offline_shown'/><button id='toggle_offline_hidden'/>"
                      "<radio id='toggle_search'/><radio id='toggle_preferences'/><radio id='toggle_help'/>"
                      "<radio id='toggle_grouprace'/><button id='toggle_client'/><p id='newmsg'>!</p>"
                      "<button id='scroll_up'/><button id='scroll_down'/><img id='slider_track'/><slider id='slider'/>";
    // The client finds a row's elements by the number at the end of their ids, so the ids have to
    // run from 0 without a gap; ClientGui(8) gives contact_button0 to contact_button7, and the
    // tests expect GetRowCount() to be 8.
    for (int r = 0; r < rows; ++r) {
        const std::string n = std::to_string(r);
        // Each row sits in a layout of its own, so that hiding the layout hides the whole row; the
        // tests therefore ask an element's parent whether a row shows. The radio's group carries
        // the row number too (row 2 is in "c2"), so no two rows share a group.
        gui += "<layout id='contact_group'><radio id='contact_button" + n + "' group='c" + n +
               "'/><p id='contact_displayname" + n + "' width='1' ellipsis='yes'/><button id='contact_details_open" + n +
               "'/><button id='contact_details_close" + n + "'/><img id='contact_icon_newmsg" + n +
               "'/><img id='contact_icon_qm" + n + "'/><img id='contact_icon_cs" + n + "'/><img id='activegame" + n +
               "' src='face'/><img id='contact_img" + n + "' src='face'/></layout>";
    }
    // The details panel has three icon slots. The tests of the game icons count on that number:
    // two games leave the third slot empty, five make the arrows necessary.
    gui += "<layout id='contact_details'><p id='contact_details_status'/><p id='contact_details_text'/>"
           "<button id='contact_details_confirm'/><button id='contact_details_delete'/><button id='gameicon_left'/>"
           "<img id='gameicon0' src='face'/><img id='gameicon1' src='face'/><img id='gameicon2' src='face'/>"
           "<button id='gameicon_right'/></layout></dialog>"
           "<dialog id='xmpp_chat_pane' width='0.8'><img id='background'/><p id='title'/><img id='contact_img' src='face'/>"
           "<p id='messages' width='1' lines='4'/><input id='input'/><button id='send'/><button id='close_pane'/>"
           "<button id='scroll_up'/><button id='scroll_down'/><slider id='slider'/></dialog>"
           "<dialog id='xmpp_help_pane' width='0.3'><p id='help'>Help</p></dialog>"
           "<dialog id='xmpp_search_pane' width='0.3'><input id='input'/><button id='commit'/>"
           "<button id='clear'/><p id='caption'/><p id='platform'/><button id='platform_left'/>"
           "<button id='platform_right'/><button id='scroll_up'/><button id='scroll_down'/><slider id='slider'/>";
    // Three result rows, so that the test with the results ann, bob, ann can see each of them in a
    // row at once.
    for (int r = 0; r < 3; ++r) {
        const std::string n = std::to_string(r);
        gui += "<p id='res_text" + n + "'/><button id='add" + n + "'/><button id='confirm" + n +
               "'/><button id='abort" + n + "'/><img id='gameicon" + n + "' src='face'/>";
    }
    gui += "</dialog><dialog id='xmpp_grouprace_pane' width='0.3'><button id='scroll_up'/><button id='scroll_down'/>";
    // Two rows only, one fewer than the races the group race test sends, which makes its list
    // scroll by exactly one.
    for (int r = 0; r < 2; ++r) {
        const std::string n = std::to_string(r);
        gui += "<p id='groupname" + n + "'/><img id='weather" + n + "'/><p id='track" + n + "'/><p id='time" + n +
               "'/><button id='play" + n + "'/>";
    }
    gui += "</dialog><dialog id='xmpp_pref_pane' width='0.3'><input id='status_input'/><button id='status_confirm'/>"
           "<button id='status_abort'/><checkbox id='popups'/><checkbox id='statuschange'/>"
           "<checkbox id='show_offline'/><checkbox id='race'/><p id='shortcut_text'/><button id='set_shortcut'/>"
           "<button id='rem_shortcut'/></dialog>"
           "<dialog id='xmpp_keypress_monolog' width='0.3'><p id='keys'/></dialog></gui>";
    // The caller has to keep the returned string while it uses its characters: Client stores it in
    // a member and hands the world a pointer into it.
    return gui;
}

// Keys reach the client as the keyboard's scan codes; Esc's is 1 and the
// platform system translates it to the engine's Esc. Scan code 16 (Q) is the
// engine code of Esc, so a client confusing the two would take it for Esc.
constexpr int32_t kEscScanCode = 1;
// This code gets no entry in the table of translated keys that Client fills, unlike the three
// other codes here.
constexpr int32_t kQScanCode = 16;
// Client maps this code and the keypad's to two different engine keys, so a test that goes through
// both shows that the chat accepts either.
constexpr int32_t kReturnScanCode = 28;
constexpr int32_t kNumEnterScanCode = 156;

// The platform system's input manager without devices: the test queues the
// events and runs the dispatch.
class ChatInputManager : public Ro3::InputManager {
public:
    // Reports success without opening anything, so that the manager can be used where there is no
    // keyboard or mouse.
    bool CreateDevices() override { return true; }
    int32_t ListenerCount() const
    {
        // Counts the filled entries of the base class's list rather than taking its size, because
        // an entry may be null; a null entry is not a listener and must not make a closed overlay
        // look as if it still listened.
        int32_t count = 0;
        for (Ro3::InputListener* listener : mListeners)
            count += listener != nullptr ? 1 : 0;
        return count;
    }
};

// Makes a named engine array from a list of values. Both template arguments have to be written at
// the call: a braced list gives the compiler nothing to deduce T from, and A appears only in the
// return type.
template <class T, class A> Ro3::Ptr<A> PlainArray(const std::vector<T>& values, const char* name)
{
    // The values are copied to a heap block because the array object is built from a raw pointer;
    // the vector, mostly a temporary of the call, is gone soon after. The block is handed over and
    // not deleted here.
    auto* data = new T[values.size()];
    for (size_t i = 0; i < values.size(); ++i)
        data[i] = values[i];
    Ro3::Ptr<A> array(new A(static_cast<int32_t>(values.size()), data, 1));
    array->SetName(name);
    return array;
}

// A picture the scene holds as a plain triangle mesh: a unit quad with one
// set of texture coordinates.
void AddPlainQuad(Ro3::Node& scene, const char* name)
{
    // The mesh is named after the node with "-mesh" added, so "plain" gives "plain-mesh". The
    // search test tells the meshes apart by these names.
    Ro3::Ptr<Ro3::TriMesh> mesh(new Ro3::TriMesh());
    mesh->SetName((std::string(name) + "-mesh").c_str());
    // The smart pointer PlainArray returns is a temporary that lasts to the end of this statement,
    // so the array is alive while the setter runs. The same holds for the normals, indices and
    // coordinates below.
    mesh->SetVertices(
        PlainArray<Ro3::Vector3f, Ro3::Vector3fArray>({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, "positions").Get());
    mesh->SetNormals(
        PlainArray<Ro3::Vector3f, Ro3::Vector3fArray>({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, "normals").Get());
    // Two triangles, 0-2-1 and 0-3-2, share the diagonal from corner 0 to corner 2 and together
    // cover the unit square.
    mesh->SetIndices(PlainArray<int32_t, Ro3::IntArray>({0, 2, 1, 0, 3, 2}, "indices").Get());
    // The bound is worked out from the vertices, so this comes after they are set.
    mesh->UpdateModelBound();
    Ro3::Ptr<Ro3::Effect> effect(new Ro3::Effect());
    // One coordinate pair for each vertex, in the vertices' order and equal to their x and y. The
    // quad thus spans the whole texture until a cell is put on it, and corner 2 starts at (1, 1).
    effect->AppendUVs(PlainArray<Ro3::Vector2f, Ro3::Vector2fArray>({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, "uv0").Get());
    mesh->AttachEffect(effect.Get());
    // The mesh hangs under a node with the picture's name, because the GUI refers to a picture by
    // the name in "src"; the mesh below can then be exchanged while the node stays.
    Ro3::Ptr<Ro3::Node> node(new Ro3::Node());
    node->SetName(name);
    node->AttachChild(mesh.Get());
    scene.AttachChild(node.Get());
}

// A logged-in player with the chat mode on a GUI of the wanted number of rows. Construction ends
// with the overlay still hidden; a test first sends its roster and messages, then calls Open().
// Tests with several cases make a new Client for each, so that no roster, open pane or shortcut
// carries over.
struct Client {
    // Members are built in the order of their declaration, not of this list: "gui" is declared
    // before "world", so the text is complete when the world reads it. Without "fonts" no renderer
    // is set, and tests that measure texts or count lines have to pass true.
    explicit Client(int rows = 8, bool fonts = false) : gui(ClientGui(rows)), world(gui.c_str())
    {
        if (fonts) {
            // The camera makes the font manager; texts then wrap into lines.
            world.scope.system.renderer = &renderer;
            // The renderer has to be set before this call, and the font manager asked for after
            // it, since the camera's setup is what makes the manager.
            world.scope.gui->SetupCamera();
            // Held in a member rather than a local, so that the font files stay reachable for as
            // long as the world may load a face.
            fontFiles = new Ro3::FileIO();
            fontFiles->AddSearchPath("/usr/share/fonts/truetype/dejavu/", false, false);
            // Without a font manager the file access is simply not set; the tests that need fonts
            // then stop at their own check that an element has one.
            if (world.scope.gui->GetFontManager() != nullptr)
                world.scope.gui->GetFontManager()->SetFileAccess(fontFiles.Get());
        }
        // Pictures and icons go on meshes with texture coordinates.
        Ro3::Ptr<Ro3::Node> scene(new Ro3::Node());
        // This picture serves each element with src='face'; the quad below serves 'plain_img',
        // whose mesh has to be converted before a cell can be put on it.
        Ro3WidgetTest::AddPicture(*scene, "face", 1.0f, 1.0f, Ro3WidgetTest::kRed);
        AddPlainQuad(*scene, "plainQuad");
        // The pictures have to be known to the GUI before the mode opens its dialogs, which refer
        // to them by name.
        world.scope.gui->RegisterScene(scene.Get());
        // Set before the mode starts, as the client registers with the system's input manager when
        // it opens.
        world.scope.system.SetInputManager(&input);
        // The table turns the keyboard's scan codes into engine keys. Only the keys the client
        // acts on by meaning are entered; the shortcut tests work with the scan codes themselves.
        world.scope.system.scanKeys[kEscScanCode] = XmppMode::kEscapeKey;
        world.scope.system.scanKeys[kReturnScanCode] = XmppMode::kReturnKey;
        world.scope.system.scanKeys[kNumEnterScanCode] = XmppMode::kNumEnterKey;
        // The mode is initialized, then activated in its hidden state, and only then is the
        // manager given a message.
        mode.Initialize();
        mode.OnActivation(mode.GetStateHidden());
        // The login fills the player's own entry: id "me", name "Me", subscription 4, presence 1.
        // Tests that need another name or a status text send a second authSuccess, which replaces
        // these values.
        Manager().ParseMessage(L"authSuccess " + EntryFields(L"me", L"Me", 4, 1));
    }
    // Undoes the constructor while the members are still alive; the members themselves go
    // afterwards, "mode" first as the last one declared.
    ~Client()
    {
        // Deactivated before the input manager is taken away, so that an overlay a test left open
        // can still reach the manager it listens to.
        mode.OnDeactivation();
        world.scope.system.renderer = nullptr;
        world.scope.system.SetInputManager(nullptr);
    }

    // Returned without a check for null, so this and State() are for use after the mode has been
    // initialized, as it is once the constructor is through.
    XmppManager& Manager() { return *mode.GetManager(); }
    Xmpp::StateClient& State() { return *mode.GetStateClient(); }
    // Null when the dialog is not open at present. Tests use this to see whether a pane was
    // closed, so the result must be asked for again after a step that may close it.
    Ro3::GuiDialog* Pane(const char* id) { return State().FindDialog(id); }
    // Null both when the dialog is closed and when it has no element of that id.
    Ro3::GuiElement* Element(const char* dialog, const std::string& id)
    {
        Ro3::GuiDialog* pane = Pane(dialog);
        return pane != nullptr ? pane->FindElementById(id.c_str(), false) : nullptr;
    }
    Ro3::GuiElement* Roster(const std::string& id) { return Element("xmpp_roster_pane", id); }
    // False covers three cases: the dialog is closed, the element is missing, or it is hidden. It
    // looks at the element's own visibility, which is why the tests ask a row's layout for the row
    // as a whole.
    bool Shown(const char* dialog, const std::string& id)
    {
        Ro3::GuiElement* element = Element(dialog, id);
        return element != nullptr && element->IsVisible();
    }
    // A roster of contacts "c0", "c1", ... (names sort in that order), friends unless the table says.
    void Contacts(int count, int presence = 1)
    {
        // One message carries the whole roster: the word, then the fields of each contact after a
        // blank. A count of 0 sends the word alone.
        std::wstring message = L"fullRoster";
        for (int i = 0; i < count; ++i) {
            // Room for "c", two digits or more and the closing zero. The digits are padded, so
            // that c02 sorts before c10 and a contact's number is also its place in the roster.
            wchar_t name[8];
            std::swprintf(name, 8, L"c%02d", i);
            message += L" " + EntryFields(std::wstring(name) + L"@chat", name, 4, presence);
        }
        Manager().ParseMessage(message);
    }
    void Open()
    {
        // The frame after opening lets the update fill the rows, so that a test can read them
        // straight away.
        mode.ShowClient();
        Frame();
    }
    void Frame()
    {
        // The application's clock and the step given to the mode advance by the same 0.05 seconds,
        // the clock first, so code that reads the clock and code that adds up steps agree on the
        // time.
        world.scope.application.time += 0.05;
        mode.Update(0.05);
    }
    void Click(const char* dialog, const std::string& id)
    {
        // The event goes straight to the state and passes by the widget's own mouse handling. A
        // disabled button's click therefore arrives as well, which the tests use to see that the
        // handler itself stops at the end of a list.
        Ro3::GuiElement* element = Element(dialog, id);
        // A failed assertion leaves only this method; the test that called it goes on.
        ASSERT_NE(element, nullptr) << id;
        // A radio's selection would be changed by the widget before it reports, so it is flipped
        // here first. Two clicks on "toggle_help" thus report selected, then unselected, and open
        // and close the pane.
        if (auto* radio = dynamic_cast<Ro3::GuiRadio*>(element))
            radio->SetSelected(!radio->IsSelected());
        State().OnGuiEvent(element);
    }
    // Events as the devices queue them, handed out by the input manager.
    void Queue(int32_t device, int32_t key, float value)
    {
        // The event only waits in the queue with the present time; nothing is delivered before
        // Dispatch(). A test can so place several events in one queue and see which of them the
        // client still looks at.
        input.InsertEvent(device, key, world.scope.application.time, value);
    }
    void Dispatch() { input.Update(); }
    void Key(int32_t scanCode, bool pressed)
    {
        // Value 1 is a press and 0 a release. Each call dispatches a queue of its own, so a press
        // and its release arrive as two separate deliveries, without a frame between them.
        Queue(Ro3::INPUT_KEYBOARD, scanCode, pressed ? 1.0f : 0.0f);
        Dispatch();
    }
    // The pointer moves to (x, y), then the wheel turns by the notches.
    void Wheel(float notches, float x, float y)
    {
        // The position has to stand in the queue before the notch, because the client judges a
        // notch by where the pointer is at that point. A positive value scrolls up, a negative one
        // down.
        Queue(Ro3::INPUT_MOUSE, -1000, x);
        Queue(Ro3::INPUT_MOUSE, -1001, y);
        Queue(Ro3::INPUT_MOUSE, -1005, notches);
        Dispatch();
    }
    int32_t IndexOf(const std::wstring& id)
    {
        // The index holds only for the roster as it is now: a removal or a new roster moves the
        // entries, so tests look it up again instead of keeping it.
        const auto& roster = Manager().GetRoster();
        for (size_t i = 0; i < roster.size(); ++i)
            if (roster[i].id == id)
                return static_cast<int32_t>(i);
        // Not found. Callers that use the result as an index have to know that the contact is in
        // the roster.
        return -1;
    }

    // The order of the members matters. The text comes before the world that is built from it, and
    // the input manager and renderer come before the world and the mode, so they are destroyed
    // after both.
    std::string gui;
    ChatInputManager input;
    // Given to the system only when a test asks for fonts; the destructor takes it away again in
    // either case.
    Ro3::NullRenderer renderer{nullptr, nullptr};
    // Stays null for clients without fonts.
    Ro3::Ptr<Ro3::FileIO> fontFiles;
    ChatWorld world;
    // Last, so that it is built on a finished world and destroyed before it.
    XmppMode mode;
};

// The two additional rows are as many as the details panel covers below its contact. The cases lie
// on both sides of the limit: with 8 rows, 6 + 2 = 8 needs no scrolling and 7 + 2 = 9 does.
TEST(XmppStateClientTest, ScrollButtonsShowOnlyWhenTheContactsAndTwoMoreOverfillTheRows)
{
    struct Case {
        int contacts;
        bool scrolling;
    };
    // 8 rows: 3 fit; 6 + 2 still fit; 7 + 2 do not.
    for (const Case c : {Case{3, false}, Case{6, false}, Case{7, true}, Case{12, true}}) {
        Client client;
        client.Contacts(c.contacts);
        client.Open();
        // If the client counted the rows differently, the limits below would mean nothing, so the
        // test stops here.
        ASSERT_EQ(client.State().GetRowCount(), 8u);
        EXPECT_EQ(client.Shown("xmpp_roster_pane", "scroll_up"), c.scrolling) << c.contacts;
        EXPECT_EQ(client.Shown("xmpp_roster_pane", "scroll_down"), c.scrolling) << c.contacts;
        EXPECT_EQ(client.Shown("xmpp_roster_pane", "slider"), c.scrolling) << c.contacts;
        EXPECT_EQ(client.Shown("xmpp_roster_pane", "slider_track"), c.scrolling) << c.contacts;
        // Each contact has a shown row with its name; rows past the roster are hidden.
        for (int r = 0; r < 8; ++r) {
            auto* name = dynamic_cast<Ro3::GuiText*>(client.Roster("contact_displayname" + std::to_string(r)));
            ASSERT_NE(name, nullptr);
            // With 12 contacts all eight rows are filled; with 3, rows 0 to 2 are and rows 3 to 7
            // have to be hidden.
            const bool filled = r < c.contacts;
            EXPECT_EQ(client.Roster("contact_button" + std::to_string(r))->GetParent()->IsVisible(), filled);
            if (filled) {
                // Nothing has been scrolled yet, so row r shows roster entry r.
                EXPECT_EQ(name->GetText(), client.Manager().GetRoster()[static_cast<size_t>(r)].name);
            }
        }
    }
}

// The gallery draws the roster of three contacts as the game shows it: no
// contact's details open (the panel hidden, each row's open button shown and
// its close button hidden), no scrolling for three contacts and the rows past
// them hidden. A gallery that drew the details panel at the pane's bottom and
// the scroll buttons showed a roster no player sees.
TEST(XmppStateClientTest, TheGallerysRosterOfThreeContactsIsTheOneTheGameShows)
{
    // Found by dialog and name together, as other dialogs may have a state of the same name. The
    // gallery's table is compared with a live client, so a change to either side alone makes this
    // test fail.
    const DialogGallery::State* drawn = nullptr;
    for (const DialogGallery::State& state : DialogGallery::States())
        if (std::string(state.dialog) == "xmpp_roster_pane" && std::string(state.name) == "three_contacts")
            drawn = &state;
    ASSERT_NE(drawn, nullptr);
    // Compares the characters, not the pointers: one side is a std::string, so two equal literals
    // from different places match.
    auto named = [](const std::vector<const char*>& ids, const std::string& id) {
        return std::any_of(ids.begin(), ids.end(), [&](const char* named) { return id == named; });
    };
    // Ten rows here instead of the usual eight, since the check of the rows below goes up to
    // number 9.
    Client client(10);
    client.Contacts(3);
    client.Open();
    // The elements whose state depends on the number of contacts or on open details; with the two
    // buttons of the three filled rows these are eleven ids.
    std::vector<std::string> ids = {"contact_details", "scroll_up", "scroll_down", "slider", "slider_track"};
    for (int r = 0; r < 3; ++r)
        for (const char* base : {"contact_details_open", "contact_details_close"})
            ids.push_back(base + std::to_string(r));
    for (const std::string& id : ids) {
        Ro3::GuiElement* element = client.Roster(id);
        ASSERT_NE(element, nullptr) << id;
        // What the gallery hides must be hidden in the game and what it does not hide must be
        // visible, so a difference in either direction fails.
        EXPECT_EQ(!named(drawn->hide, id), element->IsVisible()) << id;
        // Catches an id that stands in both of the gallery's lists: it would pass the line above
        // as hidden while the gallery also asks for it to be shown.
        EXPECT_FALSE(named(drawn->show, id) && !element->IsVisible()) << id;
    }
    for (int r = 0; r < 10; ++r) {
        const std::string name = "contact_displayname" + std::to_string(r);
        ASSERT_NE(client.Roster(name), nullptr) << name;
        // The gallery names a row by its name element, while the client hides the layout around
        // it. For three contacts "hideRows" therefore has to hold contact_displayname3 to
        // contact_displayname9 and none of the first three.
        EXPECT_EQ(!named(drawn->hideRows, name), client.Roster(name)->GetParent()->IsVisible()) << name;
    }
}

// A name wider than its element is shortened once, with one ellipsis, to the
// room the element gives: a row's name element shortens it itself, the
// player's own name element (without the ellipsis) gets it shortened.
TEST(XmppStateClientTest, ALongNameIsShortenedOnceToTheRoomOfItsElement)
{
    Client client(8, true);
    const std::wstring longName = L"Schneekoenigin_Alpen_und_Gletscher";
    // A second login message gives the player the long name, and the roster below gives the same
    // name to a contact, so both elements can be checked against one text.
    client.Manager().ParseMessage(L"authSuccess " + EntryFields(L"me", longName, 4, 1));
    client.Manager().ParseMessage(L"fullRoster " + EntryFields(L"ann@chat", longName, 4, 1));
    client.Open();
    // One frame more than opening needs: a client that shortened the text it finds in the element,
    // rather than the name, would cut it a second time here.
    client.Frame();
    struct Case {
        const char* id;
        bool shortensItself;
    };
    for (const Case c : {Case{"contact_displayname0", true}, Case{"own_contact_displayname", false}}) {
        auto* name = dynamic_cast<Ro3::GuiText*>(client.Roster(c.id));
        ASSERT_NE(name, nullptr) << c.id;
        Ro3::Ptr<Ro3::GuiFont> font = name->GetFont();
        ASSERT_NE(font, nullptr) << c.id;
        // The name does not fit, but a good part of it does.
        ASSERT_GT(font->MeasureText(longName), name->GetLineWidth()) << c.id;
        // The expected text comes from the GUI's own shortening with the element's present width
        // and font, so no character count has to be kept here that another font version would
        // change.
        const std::wstring expected = Ro3::GuiText::ShortenToWidth(longName, name->GetLineWidth(), *font);
        // More than eight characters have to remain; a text cut to little more than the ellipsis
        // would make the comparison empty.
        ASSERT_GT(expected.size(), 8u) << c.id;
        // An element that shortens its text holds the whole name.
        EXPECT_EQ(name->GetText(), c.shortensItself ? longName : expected) << c.id;
        // What is drawn is put together from the runs' lines, because an element that shortens
        // itself keeps the full name as its text and differs only in what it lays out.
        std::wstring drawn;
        for (const Ro3::TextRun& run : name->GetRuns())
            for (const std::wstring& line : run.lines)
                drawn += line;
        EXPECT_EQ(drawn, expected) << c.id;
        EXPECT_EQ(drawn.find(L"..."), std::wstring::npos) << c.id;
        // Exactly one ellipsis character: two would mean that the client and the element had both
        // shortened the name.
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), L'\u2026'), 1) << c.id;
    }
}

// A popup's line too wide for the header's width is shortened with the one
// ellipsis the text elements use, keeping what fits.
TEST(XmppStateClientTest, APopupTextIsShortenedToTheHeadersWidthWithOneEllipsis)
{
    Client client(8, true);
    client.Manager().ParseMessage(L"fullRoster " + EntryFields(L"ann@chat", L"Ann", 4, 1));
    // The overlay is not opened here. The popup belongs to the state with the button, which the
    // mode has reached after this frame.
    client.Frame();
    ASSERT_TRUE(client.mode.IsActiveType(Xmpp::StateButton::TYPE));
    const std::wstring line = L"Race at eight on the demo slope, and bring the new skis along with you";
    client.Manager().ParseMessage(L"message " + Ro3ChatTest::S(L"ann@chat") + L" " + Ro3ChatTest::S(line));
    // Asked of the button's state and not through Pane(), which looks only among the dialogs of
    // the open client.
    Ro3::GuiDialog* popup = client.mode.GetStateButton()->FindDialog("xmpp_popup");
    ASSERT_NE(popup, nullptr);
    auto* header = dynamic_cast<Ro3::GuiText*>(popup->FindElementById("header", false));
    auto* text = dynamic_cast<Ro3::GuiText*>(popup->FindElementById("text", false));
    ASSERT_NE(header, nullptr);
    ASSERT_NE(text, nullptr);
    Ro3::Ptr<Ro3::GuiFont> font = header->GetFont();
    ASSERT_NE(font, nullptr);
    // The width comes from the header, although the line is shown in the element "text"; if the
    // line fitted, there would be nothing to shorten.
    ASSERT_GT(font->MeasureText(line), header->GetLineWidth());
    const std::wstring expected = Ro3::GuiText::ShortenToWidth(line, header->GetLineWidth(), *font);
    ASSERT_GT(expected.size(), 10u);
    EXPECT_EQ(text->GetText(), expected);
    EXPECT_EQ(text->GetText().find(L"..."), std::wstring::npos);
}

// Follows the first row's entry from the top to the end, then tries the wheel beside and over the
// pane. With 12 contacts in 8 rows the offset runs from 0 to 4.
TEST(XmppStateClientTest, ScrollingMovesTheRowsAndStopsAtTheEnds)
{
    Client client;
    client.Contacts(12);
    client.Open();
    auto name = [&](int r) {
        return dynamic_cast<Ro3::GuiText*>(client.Roster("contact_displayname" + std::to_string(r)))->GetText();
    };
    EXPECT_EQ(name(0), L"c00");
    // Ten clicks for four possible steps, so the last six show that the offset holds at the end.
    for (int i = 0; i < 10; ++i) {
        client.Click("xmpp_roster_pane", "scroll_down");
        client.Frame();
    }
    // 12 contacts in 8 rows: the offset stops at 4.
    EXPECT_EQ(client.State().GetRosterOffset(), 4);
    // Row r shows entry r + 4: c04 in the first row and c11, the last contact, in row 7.
    EXPECT_EQ(name(0), L"c04");
    EXPECT_EQ(name(7), L"c11");
    EXPECT_TRUE(dynamic_cast<Ro3::GuiButton*>(client.Roster("scroll_down"))->IsDisabled());
    // The wheel over the roster scrolls it like the buttons; elsewhere it does nothing.
    float x = 0.0f;
    float y = 0.0f;
    Ro3::GuiElement* background = client.Roster("background");
    background->GetAbsolutePosition(x, y);
    // One unit beyond the background's right edge. An upward notch could move the list from 4 to
    // 3, so an unchanged offset shows that the place was what counted.
    client.Wheel(1.0f, x + background->GetWidth() + 1.0f, y);
    client.Frame();
    EXPECT_EQ(client.State().GetRosterOffset(), 4);
    const float overX = x + background->GetWidth() / 2;
    const float overY = y + background->GetHeight() / 2;
    // The same notch over the middle of the pane goes one entry up, from 4 to 3.
    client.Wheel(1.0f, overX, overY);
    client.Frame();
    EXPECT_EQ(client.State().GetRosterOffset(), 3);
    EXPECT_EQ(name(0), L"c03");
    // A notch down.
    client.Wheel(-1.0f, overX, overY);
    client.Frame();
    EXPECT_EQ(client.State().GetRosterOffset(), 4);
}

TEST(XmppStateClientTest, DetailsOnTheLastEntryScrollItAndItsPanelIntoView)
{
    Client client;
    client.Contacts(12);
    client.Open();
    // The last row shows c07; its details panel needs the two rows below.
    client.Click("xmpp_roster_pane", "contact_details_open7");
    client.Frame();
    // With the offset still at 0, row 7 is entry 7. The entry is looked up by its id, so the
    // checks below do not rest on the row that was clicked.
    const int32_t entry = client.IndexOf(L"c07@chat");
    EXPECT_EQ(client.State().GetDetailsEntry(), entry);
    // The contact and the two rows its panel covers have to be the last three of eight: 7 - 8 + 3
    // = 2. Entry 7 then stands in row 7 - 2 = 5, with rows 6 and 7 under the panel.
    EXPECT_EQ(client.State().GetRosterOffset(), entry - 8 + 3);
    // The manager's entry carries the mark as well, not only the pane, so closing the details has
    // to clear it in both places.
    EXPECT_TRUE(client.Manager().GetRoster()[static_cast<size_t>(entry)].selected != 0);
    const int32_t row = entry - client.State().GetRosterOffset();
    EXPECT_EQ(row, 5);
    EXPECT_TRUE(client.Shown("xmpp_roster_pane", "contact_details"));
    EXPECT_TRUE(client.Shown("xmpp_roster_pane", "contact_details_close" + std::to_string(row)));
    EXPECT_FALSE(client.Shown("xmpp_roster_pane", "contact_details_open" + std::to_string(row)));
    // The two rows under the panel are hidden; the next row shows the next entry.
    EXPECT_FALSE(client.Roster("contact_button6")->GetParent()->IsVisible());
    EXPECT_FALSE(client.Roster("contact_button7")->GetParent()->IsVisible());
    // Closing it clears the entry's flag.
    client.Click("xmpp_roster_pane", "contact_details_close5");
    client.Frame();
    EXPECT_EQ(client.State().GetDetailsEntry(), Xmpp::StateClient::kNoEntry);
    EXPECT_EQ(client.Manager().GetRoster()[static_cast<size_t>(entry)].selected, 0);
}

// Deleting asks first: one press of "delete" puts the question, a second one takes it back, and
// only "confirm" after "delete" sends. The word sent depends on the subscription: 0 declines a
// request, 1 cancels the player's own, 2 to 4 remove the contact.
TEST(XmppStateClientTest, DeletePressedTwiceCancelsAndConfirmAfterDeleteSendsByState)
{
    struct Case {
        int subscription;
        const char* sent;
    };
    const Case cases[] = {{0, "decline"}, {1, "cancel"}, {2, "remove"}, {3, "remove"}, {4, "remove"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subscription);
        Client client;
        // Both ends have to be up. The frames let the manager connect while the peer accepts, and
        // the wait ends when the peer has its connection and the manager reports the link.
        ASSERT_TRUE(Ro3ChatTest::PollUntil(
            [&] {
                client.Frame();
                client.world.peer.TryAccept();
            },
            [&] { return client.world.peer.IsConnected() && client.Manager().IsLinkConnected(); }));
        std::string text;
        // Waits up to the given seconds for one complete message and leaves it in "text". Each
        // round first lets the manager write and then the peer read; false means that nothing
        // whole arrived in that time.
        auto sent = [&](double seconds) {
            return Ro3ChatTest::PollUntil(
                [&] {
                    client.Manager().Update(0.016);
                    client.world.peer.ReadAvailable();
                },
                [&] { return client.world.peer.TakeFrame(text); }, seconds);
        };
        // Takes away what was sent on connecting until 0.2 seconds pass in silence, so that such a
        // message is not mistaken for the answer to a click.
        while (sent(0.2)) {
        }
        client.Manager().ParseMessage(L"fullRoster " + EntryFields(L"ann@chat", L"Ann", c.subscription, 1));
        client.Open();
        client.Click("xmpp_roster_pane", "contact_details_open0");
        client.Frame();
        ASSERT_EQ(client.State().GetDetailsEntry(), 0);
        // The status and the question share one line: one of them shows.
        EXPECT_TRUE(client.Shown("xmpp_roster_pane", "contact_details_status"));
        EXPECT_FALSE(client.Shown("xmpp_roster_pane", "contact_details_text"));
        client.Click("xmpp_roster_pane", "contact_details_delete");
        // Step 2 is the state in which the question is open; taking it back leads to step 0 with
        // the details still shown.
        EXPECT_EQ(client.State().GetDetailsStep(), 2);
        EXPECT_FALSE(client.Shown("xmpp_roster_pane", "contact_details_status"));
        EXPECT_TRUE(client.Shown("xmpp_roster_pane", "contact_details_text"));
        client.Click("xmpp_roster_pane", "contact_details_delete");
        EXPECT_EQ(client.State().GetDetailsStep(), 0);
        EXPECT_TRUE(client.Shown("xmpp_roster_pane", "contact_details_status"));
        EXPECT_FALSE(client.Shown("xmpp_roster_pane", "contact_details_text"));
        // Neither of the two presses may have sent anything. This check waits its full 0.2 seconds
        // when it passes.
        EXPECT_FALSE(sent(0.2)) << text;
        // Asked again, since the second press took the question back; "confirm" needs an open
        // question to act on.
        client.Click("xmpp_roster_pane", "contact_details_delete");
        client.Click("xmpp_roster_pane", "contact_details_confirm");
        ASSERT_TRUE(sent(2.0));
        // A find that may only start at position 0 tests the beginning, as the contact follows the
        // word in the message.
        EXPECT_EQ(text.rfind(c.sent, 0), 0u) << text;
        // With the request sent the details close, since their contact may be about to leave the
        // roster.
        EXPECT_EQ(client.State().GetDetailsEntry(), Xmpp::StateClient::kNoEntry);
    }
}

TEST(XmppStateClientTest, HidingOfflineClosesAChatWithAnOfflineContactOnly)
{
    Client client;
    // One contact online and two offline: "late" gets an unread message, "off" serves for the chat
    // that has to close.
    client.Manager().ParseMessage(L"fullRoster " + EntryFields(L"on@chat", L"On", 4, 1) + L" " +
                                  EntryFields(L"off@chat", L"Off", 4, 0) + L" " +
                                  EntryFields(L"late@chat", L"Late", 4, 0));
    client.Open();
    // An offline contact with an unread message stays listed.
    client.Manager().ParseMessage(L"message " + Ro3ChatTest::S(L"late@chat") + L" " + Ro3ChatTest::S(L"hi"));
    // The application hands the manager's roster notice to the open modes.
    Ro3::Xmpp::RosterChangedEvent changed(false);
    // The test's application does not pass the notice on, so the test does it; the frame
    // afterwards brings the panes up to date.
    client.mode.HandleEvent(&changed);
    client.Frame();
    // The message opened its chat: nothing else was shown.
    EXPECT_EQ(client.State().GetShownPane(), client.IndexOf(L"late@chat"));
    // Opening the chat has already marked the message as read, so closing it leaves "late" an
    // ordinary offline contact. That is why it is missing from the rows counted further down.
    client.Click("xmpp_chat_pane", "close_pane");
    client.Frame();
    EXPECT_EQ(client.State().GetShownPane(), Xmpp::StateClient::PANE_NONE);

    client.State().OpenChat(client.IndexOf(L"on@chat"));
    // The button is named for the state it shows: pressing "shown" hides the offline contacts, and
    // "hidden", further down, brings them back.
    client.Click("xmpp_roster_pane", "toggle_offline_shown");
    client.Frame();
    EXPECT_TRUE(client.State().IsHidingOffline());
    // The choice is kept in the player's data too, not only in the open client.
    EXPECT_FALSE(client.world.Player().GetShowOfflineUsers());
    // The pane number of a chat is its contact's roster index; the chat with the online contact
    // has to survive the change.
    EXPECT_EQ(client.State().GetShownPane(), client.IndexOf(L"on@chat"));
    // Visible: the online one and the one with the unread message... already read: only "On".
    int shownRows = 0;
    // Adds up the rows whose layout is visible, which makes the result independent of the row the
    // contact stands in.
    for (int r = 0; r < 8; ++r)
        shownRows += client.Roster("contact_button" + std::to_string(r))->GetParent()->IsVisible() ? 1 : 0;
    EXPECT_EQ(shownRows, 1);

    // The offline contacts have to be listed again before the chat with one of them is opened for
    // the second half.
    client.Click("xmpp_roster_pane", "toggle_offline_hidden");
    client.Frame();
    client.State().OpenChat(client.IndexOf(L"off@chat"));
    ASSERT_EQ(client.State().GetShownPane(), client.IndexOf(L"off@chat"));
    client.Click("xmpp_roster_pane", "toggle_offline_shown");
    // Checked without a frame in between: the click itself closes the chat, as the contact it
    // belongs to is no longer listed.
    EXPECT_EQ(client.State().GetShownPane(), Xmpp::StateClient::PANE_NONE);
    EXPECT_EQ(client.State().FindDialog("xmpp_chat_pane"), nullptr);
}

// Each release of Esc undoes one level: the first closes the chat, the second folds the overlay
// into its button. The press and another key's release in between must do neither.
TEST(XmppStateClientTest, EscapeClosesTheChatThenCollapsesTheOverlay)
{
    Client client;
    client.Contacts(2);
    client.Open();
    client.State().OpenChat(0);
    ASSERT_NE(client.State().FindDialog("xmpp_chat_pane"), nullptr);
    // Esc acts on its release; the scan code that equals Esc's engine code is another key.
    client.Key(kEscScanCode, true);
    // Released with scan code 16, which would close the chat if the client compared the raw code
    // with the engine's Esc instead of the translated one.
    client.Key(kQScanCode, false);
    ASSERT_NE(client.State().FindDialog("xmpp_chat_pane"), nullptr);
    client.Key(kEscScanCode, false);
    EXPECT_EQ(client.State().FindDialog("xmpp_chat_pane"), nullptr);
    EXPECT_TRUE(client.mode.IsActiveType(Xmpp::StateClient::TYPE));
    // No pane is open any more, so this release is the one that folds the overlay.
    client.Key(kEscScanCode, false);
    EXPECT_TRUE(client.mode.IsActiveType(Xmpp::StateButton::TYPE));
    // The release of the Escape that collapsed the overlay reaches the modes
    // after the input queue: the overlay takes it, so the page below does
    // not go back too; the next Escape is the page's.
    Ro3::KeyEvent release;
    // This event carries the engine's key rather than the scan code, as the modes get it. Two
    // releases have gone through the input queue, yet only one event is held back: the first call
    // takes it and the second passes it on.
    release.Set(0, XmppMode::kEscapeKey, 0, false, nullptr);
    EXPECT_TRUE(client.mode.HandleEvent(&release));
    EXPECT_FALSE(client.mode.HandleEvent(&release));
}

// Counts the listeners at each change of state, since a client still registered after closing
// would go on acting on keys, and one registered twice would act on them twice.
TEST(XmppStateClientTest, TheClientListensToTheInputManagerOnlyWhileActive)
{
    Client client;
    client.Contacts(2);
    EXPECT_EQ(client.input.ListenerCount(), 0);
    client.Open();
    EXPECT_EQ(client.input.ListenerCount(), 1);
    client.State().OpenChat(0);
    // Events behind the Esc that closes a pane are not looked at: one pane per queue.
    client.Queue(Ro3::INPUT_KEYBOARD, kEscScanCode, 0.0f);
    client.Queue(Ro3::INPUT_KEYBOARD, kEscScanCode, 0.0f);
    client.Dispatch();
    EXPECT_EQ(client.State().FindDialog("xmpp_chat_pane"), nullptr);
    EXPECT_TRUE(client.mode.IsActiveType(Xmpp::StateClient::TYPE));
    // A mouse button's release is not Esc, whatever its code.
    client.Queue(Ro3::INPUT_MOUSE, kEscScanCode, 0.0f);
    client.Dispatch();
    EXPECT_TRUE(client.mode.IsActiveType(Xmpp::StateClient::TYPE));
    client.Key(kEscScanCode, false);
    EXPECT_TRUE(client.mode.IsActiveType(Xmpp::StateButton::TYPE));
    // Folding the overlay takes the listener out again, which leaves the count where it was before
    // opening.
    EXPECT_EQ(client.input.ListenerCount(), 0);
    // Opened again it listens once, not twice.
    client.Open();
    // The second call finds the client already shown and must not register it again.
    client.Open();
    EXPECT_EQ(client.input.ListenerCount(), 1);
}

TEST(XmppStateClientTest, TheWheelGoesToThePaneUnderThePointerAsTheQueuePlacesIt)
{
    Client client;
    client.Contacts(12);
    client.Open();
    // Two steps down to offset 2 of at most 4, so that a notch in either direction would show.
    for (int i = 0; i < 2; ++i) {
        client.Click("xmpp_roster_pane", "scroll_down");
        client.Frame();
    }
    ASSERT_EQ(client.State().GetRosterOffset(), 2);
    float x = 0.0f;
    float y = 0.0f;
    Ro3::GuiElement* background = client.Roster("background");
    background->GetAbsolutePosition(x, y);
    const float overX = x + background->GetWidth() / 2;
    const float overY = y + background->GetHeight() / 2;
    // The notch counts where the pointer is at its point of the queue:
    // outside first, then over the roster.
    client.Queue(Ro3::INPUT_MOUSE, -1000, x + background->GetWidth() + 1.0f);
    client.Queue(Ro3::INPUT_MOUSE, -1001, overY);
    client.Queue(Ro3::INPUT_MOUSE, -1005, 1.0f);
    client.Queue(Ro3::INPUT_MOUSE, -1000, overX);
    client.Queue(Ro3::INPUT_MOUSE, -1005, -1.0f);
    client.Dispatch();
    client.Frame();
    EXPECT_EQ(client.State().GetRosterOffset(), 3);
    // A still wheel moves nothing.
    client.Wheel(0.0f, overX, overY);
    client.Frame();
    EXPECT_EQ(client.State().GetRosterOffset(), 3);
    // Once one notch scrolled, the rest of the queue is not looked at.
    client.Queue(Ro3::INPUT_MOUSE, -1000, overX);
    client.Queue(Ro3::INPUT_MOUSE, -1001, overY);
    // Two upward notches in one queue: the first takes the offset from 3 to 2 and the second is
    // left, otherwise it would be 1.
    client.Queue(Ro3::INPUT_MOUSE, -1005, 1.0f);
    client.Queue(Ro3::INPUT_MOUSE, -1005, 1.0f);
    client.Dispatch();
    // Read without a frame, since the offset changes during the dispatch; only the rows wait for
    // the update.
    EXPECT_EQ(client.State().GetRosterOffset(), 2);
}

TEST(XmppStateClientTest, SendingKeepsTheNewestLinesAndAFriendOnlyCanBeWritten)
{
    Client client;
    // Subscription 4 makes Ann a friend; Bob's is 1, which is not yet enough to write to him.
    client.Manager().ParseMessage(L"fullRoster " + EntryFields(L"ann@chat", L"Ann", 4, 1) + L" " +
                                  EntryFields(L"bob@chat", L"Bob", 1, 1));
    client.Open();
    const int32_t ann = client.IndexOf(L"ann@chat");
    // A reference into the manager's roster, valid while no message changes the list. It lets the
    // test add lines directly and watch the same entry afterwards.
    XmppRosterEntry& entry = client.Manager().GetRoster()[static_cast<size_t>(ann)];
    // The lines are put in behind the client's back, and past the limit on purpose: sending has to
    // cut the whole excess at once and not merely drop one line for the new one.
    for (int i = 0; i < 500; ++i)
        entry.chatLines.push_back(Ro3::ChatStringPair{1, L"10:00", L"line " + std::to_wstring(i)});
    client.State().OpenChat(ann);
    auto* input = dynamic_cast<Ro3::GuiButton*>(client.Element("xmpp_chat_pane", "input"));
    ASSERT_NE(input, nullptr);
    EXPECT_FALSE(input->IsDisabled());
    input->SetText(L"newest", false);
    // Setting the text raises no event here, so the test reports the change itself. The client
    // then keeps the draft in the contact's entry, separately for each contact.
    client.State().OnGuiEvent(input);
    EXPECT_EQ(entry.inputText, L"newest");
    client.Click("xmpp_chat_pane", "send");
    ASSERT_EQ(entry.chatLines.size(), 450u);
    EXPECT_EQ(entry.chatLines.back().text, L"newest");
    // Marks a line of the player's own; the lines added above have 1, as if the contact had
    // written them.
    EXPECT_EQ(entry.chatLines.back().received, 0);
    EXPECT_EQ(entry.chatLines.front().text, L"line 51");
    // The draft and the input field are two copies of the text, and both have to be empty after
    // sending, or the line would come back when the chat is opened again.
    EXPECT_EQ(entry.inputText, L"");
    EXPECT_EQ(input->GetText(), L"");
    // Not friends: the input is disabled.
    client.State().OpenChat(client.IndexOf(L"bob@chat"));
    EXPECT_TRUE(dynamic_cast<Ro3::GuiButton*>(client.Element("xmpp_chat_pane", "input"))->IsDisabled());
}

// Return (or the keypad's Enter) in the chat sends the typed line as "send"
// does, on its release; to a stranger, whose input is disabled, nothing goes.
TEST(XmppStateClientTest, ReturnInTheChatSendsTheTypedLineAsSendDoes)
{
    Client client;
    client.Manager().ParseMessage(L"fullRoster " + EntryFields(L"ann@chat", L"Ann", 4, 1) + L" " +
                                  EntryFields(L"bob@chat", L"Bob", 1, 1));
    client.Open();
    const int32_t ann = client.IndexOf(L"ann@chat");
    XmppRosterEntry& entry = client.Manager().GetRoster()[static_cast<size_t>(ann)];
    client.State().OpenChat(ann);
    auto* input = dynamic_cast<Ro3::GuiButton*>(client.Element("xmpp_chat_pane", "input"));
    ASSERT_NE(input, nullptr);
    for (const int32_t key : {kReturnScanCode, kNumEnterScanCode}) {
        const std::wstring text = L"line " + std::to_wstring(key);
        input->SetText(text, false);
        client.State().OnGuiEvent(input);
        client.Key(key, true);
        // Looks at the last line as well as at an empty list, because in the second pass the first
        // line is already there.
        EXPECT_TRUE(entry.chatLines.empty() || entry.chatLines.back().text != text) << "sent on the press";
        client.Key(key, false);
        ASSERT_FALSE(entry.chatLines.empty()) << key;
        EXPECT_EQ(entry.chatLines.back().text, text);
        EXPECT_EQ(entry.chatLines.back().received, 0);
        EXPECT_EQ(input->GetText(), L"");
        EXPECT_EQ(entry.inputText, L"");
    }
    EXPECT_EQ(entry.chatLines.size(), 2u);
    // An empty input sends nothing.
    client.Key(kReturnScanCode, false);
    EXPECT_EQ(entry.chatLines.size(), 2u);
    // Not friends: nothing is sent.
    const int32_t bob = client.IndexOf(L"bob@chat");
    client.State().OpenChat(bob);
    auto* bobInput = dynamic_cast<Ro3::GuiButton*>(client.Element("xmpp_chat_pane", "input"));
    ASSERT_NE(bobInput, nullptr);
    bobInput->SetText(L"hello", false);
    client.Key(kReturnScanCode, false);
    // Looked up by id again instead of reusing an earlier reference, and checked in the entry
    // itself: a line that was not sent must not be listed either.
    EXPECT_TRUE(client.Manager().GetRoster()[static_cast<size_t>(client.IndexOf(L"bob@chat"))].chatLines.empty());
}

TEST(XmppStateClientTest, RemovingAnEarlierEntryKeepsTheSameChatShown)
{
    Client client;
    client.Contacts(4);
    client.Open();
    // The third of four contacts, at index 2, so that the removal of c00 before it has to move the
    // shown pane's number to 1.
    client.State().OpenChat(client.IndexOf(L"c02@chat"));
    client.Manager().ParseMessage(L"entryRemoved " + Ro3ChatTest::S(L"c00@chat"));
    const int32_t shown = client.State().GetShownPane();
    ASSERT_GE(shown, 0);
    // Compared by id: a client that kept the old number 2 would now show c03 under the same
    // number.
    EXPECT_EQ(client.Manager().GetRoster()[static_cast<size_t>(shown)].id, L"c02@chat");
    // The shown entry itself removed: no chat.
    client.State().OnEntryRemoved(static_cast<size_t>(shown));
    EXPECT_EQ(client.State().GetShownPane(), Xmpp::StateClient::PANE_NONE);
}

// One pane at a time stands beside the roster. Opening the help therefore has to close the chat,
// take its dialog away and clear the mark in the contact's entry.
TEST(XmppStateClientTest, PanesReplaceEachOtherAndTheHelpPaneToggles)
{
    Client client;
    client.Contacts(2);
    client.Open();
    client.State().OpenChat(0);
    client.Click("xmpp_roster_pane", "toggle_help");
    EXPECT_EQ(client.State().GetShownPane(), Xmpp::StateClient::PANE_HELP);
    EXPECT_EQ(client.State().FindDialog("xmpp_chat_pane"), nullptr);
    EXPECT_NE(client.State().FindDialog("xmpp_help_pane"), nullptr);
    EXPECT_EQ(client.Manager().GetRoster()[0].chatOpen, 0);
    // The click flips the radio back to unselected, which the client reads as closing the pane.
    client.Click("xmpp_roster_pane", "toggle_help");
    EXPECT_EQ(client.State().GetShownPane(), Xmpp::StateClient::PANE_NONE);
    EXPECT_EQ(client.State().FindDialog("xmpp_help_pane"), nullptr);
    // A remembered pane opens again with the client; a chat does not.
    client.Click("xmpp_roster_pane", "toggle_help");
    // Folds the overlay with the help still open; the client has to remember that pane and build
    // its dialog anew on opening.
    client.mode.ShowButton();
    client.Open();
    EXPECT_EQ(client.State().GetShownPane(), Xmpp::StateClient::PANE_HELP);
    EXPECT_NE(client.State().FindDialog("xmpp_help_pane"), nullptr);
}

TEST(XmppStateClientTest, TheSearchInputIsCutTo13AndCommitsFrom3Characters)
{
    Client client;
    using Ro3ChatTest::S;
    // The number of fields, then for each a key and the label to show. The first gives the
    // platform index 0 the label "All", the last gives index 2 "Web".
    client.Manager().ParseMessage(L"searchFields 1 " + S(L"a") + L" " + S(L"All") + L" 2 " + S(L"b") + L" " +
                                  S(L"Ski") + L" 3 " + S(L"c") + L" " + S(L"Web"));
    client.Open();
    client.State().ShowSearchPane(true);
    auto* input = dynamic_cast<Ro3::GuiButton*>(client.Element("xmpp_search_pane", "input"));
    ASSERT_NE(input, nullptr);
    // Looks the button up at each call instead of keeping a pointer, so it gives the state after
    // the latest event.
    auto commitDisabled = [&] {
        return dynamic_cast<Ro3::GuiButton*>(client.Element("xmpp_search_pane", "commit"))->IsDisabled();
    };
    // Two characters are one short of the limit and "abc" is exactly on it, so the pair fixes
    // where the button becomes usable.
    input->SetText(L"ab", false);
    client.State().OnGuiEvent(input);
    EXPECT_TRUE(commitDisabled());
    input->SetText(L"abc", false);
    client.State().OnGuiEvent(input);
    EXPECT_FALSE(commitDisabled());
    // Fourteen letters, one more than allowed: the "n" at the end is cut off and the rest stays.
    input->SetText(L"abcdefghijklmn", false);
    client.State().OnGuiEvent(input);
    EXPECT_EQ(input->GetText(), L"abcdefghijklm");
    // Platform arrows over the labels the chat program gave, when it gave them.
    ASSERT_EQ(client.Manager().GetSearchLabels().size(), 3u);
    // The choice starts at index 0, where there is nothing to the left; two clicks to the right
    // reach index 2, the last of three, where the right arrow gives out instead.
    EXPECT_TRUE(dynamic_cast<Ro3::GuiButton*>(client.Element("xmpp_search_pane", "platform_left"))->IsDisabled());
    client.Click("xmpp_search_pane", "platform_right");
    client.Click("xmpp_search_pane", "platform_right");
    EXPECT_EQ(client.State().GetSearchPlatform(), 2);
    EXPECT_EQ(dynamic_cast<Ro3::GuiText*>(client.Element("xmpp_search_pane", "platform"))->GetText(), L"Web");
    EXPECT_TRUE(dynamic_cast<Ro3::GuiButton*>(client.Element("xmpp_search_pane", "platform_right"))->IsDisabled());
}

TEST(XmppStateClientTest, SearchResultsNameTheChatAccountFirstAndConfirmingRemovesEveryCopy)
{
    XmppRosterEntry both;
    both.id = L"ann@chat";
    // The two lists belong together by position: the name at index i is the user's name on the
    // platform with the key at index i. The chat network's own key here is "0_xmpp".
    both.platformKeys = {Ro3::String("0_xmpp"), Ro3::String("2_ski")};
    both.userNames = {L"annchat", L"AnnSki"};
    EXPECT_EQ(Xmpp::StateClient::SearchResultText(both), L"annchat (AnnSki)");
    // Both lists are swapped in the same way, so each name still belongs to its key and only the
    // order differs; the text must not depend on it.
    XmppRosterEntry reversed = both;
    std::swap(reversed.platformKeys[0], reversed.platformKeys[1]);
    std::swap(reversed.userNames[0], reversed.userNames[1]);
    EXPECT_EQ(Xmpp::StateClient::SearchResultText(reversed), L"annchat (AnnSki)");

    Client client;
    client.Open();
    client.State().ShowSearchPane(true);
    XmppRosterEntry other;
    other.id = L"bob@chat";
    other.platformKeys = {Ro3::String("0_xmpp")};
    other.userNames = {L"bob"};
    // The same person stands twice in the list, with someone else between, so confirming has to
    // remove more than the clicked row and more than its neighbours.
    client.State().OnSearchResults({both, other, both});
    ASSERT_EQ(client.State().GetSearchResults().size(), 3u);
    EXPECT_EQ(dynamic_cast<Ro3::GuiText*>(client.Element("xmpp_search_pane", "res_text0"))->GetText(),
              L"annchat (AnnSki)");
    EXPECT_TRUE(client.Shown("xmpp_search_pane", "add2"));
    // The first click only changes the row's buttons, from "add" to "confirm"; the list stays as
    // it is until the second.
    client.Click("xmpp_search_pane", "add0");
    EXPECT_FALSE(client.Shown("xmpp_search_pane", "add0"));
    EXPECT_TRUE(client.Shown("xmpp_search_pane", "confirm0"));
    client.Click("xmpp_search_pane", "confirm0");
    // Both copies of Ann are gone and Bob has moved up to row 0, so the buttons of row 1 have to
    // disappear.
    ASSERT_EQ(client.State().GetSearchResults().size(), 1u);
    EXPECT_EQ(client.State().GetSearchResults()[0].id, L"bob@chat");
    EXPECT_FALSE(client.Shown("xmpp_search_pane", "add1"));
    // Results arrive only while the search is shown.
    client.State().ShowSearchPane(false);
    // Delivered after the pane has closed, as an answer that comes late would be; the client drops
    // it, so the next search does not begin with old results.
    client.State().OnSearchResults({both});
    EXPECT_TRUE(client.State().GetSearchResults().empty());
}

// The player presses "Add", then "OK", as he finds someone: the question names
// the one he asks, also a user found under a game's account only, and once
// the request went out the pane says so rather than that nobody was found.
TEST(XmppStateClientTest, AFriendRequestFromTheSearchNamesWhomItAsksAndSaysItWasSent)
{
    // The keys and names a result is built from, and the name that the question and the
    // confirmation have to contain.
    struct Case {
        std::vector<Ro3::String> keys;
        std::vector<std::wstring> names;
        std::wstring asked;
    };
    // In the first case the chat account's name is used and the game's name is not; the second has
    // no chat account, so the game's name has to take its place and the question still names
    // somebody.
    const std::vector<Case> cases = {
        {{Ro3::String("0_xmpp"), Ro3::String("2_ski")}, {L"annchat", L"AnnSki"}, L"annchat"},
        {{Ro3::String("2_ski")}, {L"AnnSki"}, L"AnnSki"},
    };
    for (const Case& c : cases) {
        Client client;
        client.Open();
        client.State().ShowSearchPane(true);
        XmppRosterEntry found;
        found.id = L"ann@chat";
        found.platformKeys = c.keys;
        found.userNames = c.names;
        client.State().OnSearchResults({found});
        client.Click("xmpp_search_pane", "add0");
        auto* line = dynamic_cast<Ro3::GuiText*>(client.Element("xmpp_search_pane", "res_text0"));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->GetText(), L"Add " + c.asked + L"?");
        client.Click("xmpp_search_pane", "confirm0");
        // The only result was removed with the request, which leaves the same empty list as a
        // search without a hit; the caption has to tell the two apart.
        EXPECT_TRUE(client.State().GetSearchResults().empty());
        auto* caption = dynamic_cast<Ro3::GuiText*>(client.Element("xmpp_search_pane", "caption"));
        ASSERT_NE(caption, nullptr);
        EXPECT_TRUE(caption->IsVisible());
        EXPECT_EQ(caption->GetText(), L"Friend request sent to " + c.asked + L".");
    }
}

TEST(XmppStateClientTest, GroupRacesFillTheRowsClampTheScrollingAndStartThroughTheApplication)
{
    Client client;
    client.Open();
    // The numbers differ from race to race, ids 40 to 42 and tracks 7 to 9, so the start at the
    // end shows which race was taken and that its track went with it.
    for (int32_t i = 0; i < 3; ++i) {
        Ro3::ChatRecord race;
        race.groupRaceId = 40 + i;
        race.trackId = 7 + i;
        race.weather = 3;
        race.groupName = L"group " + std::to_wstring(i);
        race.durationSeconds = 3600;
        client.Manager().ReceivedGroupRace(true, race);
    }
    // The races arrived while this pane was closed, so it has to fill its rows from what is
    // already known on opening.
    client.Click("xmpp_roster_pane", "toggle_grouprace");
    ASSERT_EQ(client.State().GetShownPane(), Xmpp::StateClient::PANE_GROUPRACE);
    auto text = [&](const std::string& id) {
        return dynamic_cast<Ro3::GuiText*>(client.Element("xmpp_grouprace_pane", id))->GetText();
    };
    EXPECT_EQ(text("groupname0"), L"group 0");
    EXPECT_EQ(text("groupname1"), L"group 1");
    // Three races in two rows: down to the last, then no further.
    for (int i = 0; i < 4; ++i)
        client.Click("xmpp_grouprace_pane", "scroll_down");
    // Three races less two rows leave one step; the other three clicks change nothing.
    EXPECT_EQ(client.State().GetGroupRaceOffset(), 1);
    EXPECT_EQ(text("groupname1"), L"group 2");
    // The button of row 1 at offset 1 belongs to race 1 + 1 = 2, with id 42 and track 9. Without
    // the offset it would start race 41.
    client.Click("xmpp_grouprace_pane", "play1");
    EXPECT_EQ(client.world.scope.application.startedGroupRaces, (std::vector<int32_t>{42}));
    EXPECT_EQ(client.world.scope.application.startedGroupRaceTracks, (std::vector<int32_t>{9}));
    // Starting a race also folds the overlay into its button, so that it does not stand over the
    // race.
    EXPECT_TRUE(client.mode.IsActiveType(Xmpp::StateButton::TYPE));
}

TEST(XmppStateClientTest, TheStatusTextIsCutTo41AndAnEmptiedOneCanBeConfirmed)
{
    Client client;
    // The status text is part of the login's fields, so the player begins with "training" as his
    // own text.
    client.Manager().ParseMessage(L"authSuccess " + EntryFields(L"me", L"Me", 4, 1, {}, L"training"));
    client.Open();
    client.Click("xmpp_roster_pane", "toggle_preferences");
    auto* input = dynamic_cast<Ro3::GuiButton*>(client.Element("xmpp_pref_pane", "status_input"));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->GetText(), L"training");
    auto disabled = [&](const char* id) {
        return dynamic_cast<Ro3::GuiButton*>(client.Element("xmpp_pref_pane", id))->IsDisabled();
    };
    // The field still holds the text already in use, so there is nothing to confirm.
    EXPECT_TRUE(disabled("status_confirm"));
    // Fifty characters are put in; the client writes the first 41 back to the field.
    input->SetText(std::wstring(50, L'x'), false);
    client.State().OnGuiEvent(input);
    EXPECT_EQ(input->GetText(), std::wstring(41, L'x'));
    EXPECT_FALSE(disabled("status_confirm"));
    // Leaves the field empty instead of bringing "training" back, and with nothing left to discard
    // the button disables itself.
    client.Click("xmpp_pref_pane", "status_abort");
    EXPECT_EQ(input->GetText(), L"");
    EXPECT_TRUE(disabled("status_abort"));
    // The own text is not empty: confirming the empty field clears it.
    EXPECT_FALSE(disabled("status_confirm"));
    // Removing the shortcut shows "---" and disables itself.
    client.Click("xmpp_pref_pane", "rem_shortcut");
    EXPECT_EQ(dynamic_cast<Ro3::GuiText*>(client.Element("xmpp_pref_pane", "shortcut_text"))->GetText(), L"---");
    EXPECT_TRUE(disabled("rem_shortcut"));
    EXPECT_TRUE(client.mode.GetShortcut().empty());
}

TEST(XmppStateClientTest, RecordingTakesTheKeysHeldTogetherAndEscapeKeepsTheOldShortcut)
{
    Client client;
    client.Open();
    client.Click("xmpp_roster_pane", "toggle_preferences");
    // Records one shortcut: opens the dialog, then sends the keys one after another with a frame
    // after each. "holdLast" is the time, in seconds, that passes before the last event, so it
    // sets how long the last key stays down after the release before it.
    auto record = [&](const std::vector<std::pair<int32_t, bool>>& keys, double holdLast) {
        client.Click("xmpp_pref_pane", "set_shortcut");
        EXPECT_NE(client.State().FindDialog("xmpp_keypress_monolog"), nullptr);
        for (size_t i = 0; i < keys.size(); ++i) {
            client.Key(keys[i].first, keys[i].second);
            client.Frame();
            // True after the last event but one; the waiting comes before the final release.
            if (i + 2 == keys.size()) {
                for (double t = 0.0; t < holdLast; t += 0.05)
                    client.Frame();
            }
        }
        // The recording ends a little after the last key is let go, not with its release, so a few
        // frames have to pass before the dialog is gone.
        for (int i = 0; i < 3; ++i)
            client.Frame();
    };
    // Control and A together.
    record({{29, true}, {30, true}, {30, false}, {29, false}}, 0.0);
    EXPECT_EQ(client.State().FindDialog("xmpp_keypress_monolog"), nullptr);
    ASSERT_EQ(client.mode.GetShortcut().size(), 2u);
    EXPECT_EQ(client.mode.GetShortcut()[0].key, 29);
    EXPECT_EQ(client.mode.GetShortcut()[1].key, 30);
    // A let go half a second before B: B alone.
    record({{30, true}, {48, true}, {30, false}, {48, false}}, 0.5);
    ASSERT_EQ(client.mode.GetShortcut().size(), 1u);
    EXPECT_EQ(client.mode.GetShortcut()[0].key, 48);
    // Mouse buttons take no part; the key whose scan code is Esc's engine code is an ordinary key.
    client.Click("xmpp_pref_pane", "set_shortcut");
    // The mouse button is pressed before the key and released after it, so it is down for the
    // whole recording and still must not appear in the shortcut.
    client.Queue(Ro3::INPUT_MOUSE, 1000, 1.0f);
    client.Queue(Ro3::INPUT_KEYBOARD, kQScanCode, 1.0f);
    client.Dispatch();
    client.Queue(Ro3::INPUT_KEYBOARD, kQScanCode, 0.0f);
    client.Queue(Ro3::INPUT_MOUSE, 1000, 0.0f);
    client.Dispatch();
    for (int i = 0; i < 3; ++i)
        client.Frame();
    EXPECT_EQ(client.State().FindDialog("xmpp_keypress_monolog"), nullptr);
    ASSERT_EQ(client.mode.GetShortcut().size(), 1u);
    EXPECT_EQ(client.mode.GetShortcut()[0].device, Ro3::INPUT_KEYBOARD);
    EXPECT_EQ(client.mode.GetShortcut()[0].key, kQScanCode);
    // Records B once more, so that the old shortcut is known and differs from the one that Esc
    // interrupts.
    record({{48, true}, {48, false}}, 0.0);
    ASSERT_EQ(client.mode.GetShortcut().size(), 1u);
    // Esc leaves the shortcut as it was.
    client.Click("xmpp_pref_pane", "set_shortcut");
    // A key is already down when Esc comes, so there is something recorded that has to be thrown
    // away.
    client.Key(31, true);
    client.Key(kEscScanCode, true);
    // The press of Esc must neither close the dialog nor count as a recorded key; the dialog goes
    // on its release.
    EXPECT_NE(client.State().FindDialog("xmpp_keypress_monolog"), nullptr);
    client.Key(kEscScanCode, false);
    EXPECT_EQ(client.State().FindDialog("xmpp_keypress_monolog"), nullptr);
    // Half a second more than covers the usual end of a recording, so one that was only hidden and
    // not stopped would by now have replaced the shortcut.
    for (int i = 0; i < 10; ++i)
        client.Frame();
    ASSERT_EQ(client.mode.GetShortcut().size(), 1u);
    EXPECT_EQ(client.mode.GetShortcut()[0].key, 48);
    // The client is still open: Esc in the recording closed only its dialog.
    EXPECT_TRUE(client.mode.IsActiveType(Xmpp::StateClient::TYPE));
}

} // namespace XmppStateClientTestLocal

namespace XmppStateClientTestLocal {

// Four bytes for each pixel: a contact's picture of 48 x 48 has 9216 of them, a game icon of 64 x
// 64 has 16384.
constexpr size_t kPictureBytes = 48 * 48 * 4;
constexpr size_t kIconBytes = 64 * 64 * 4;

// The mesh a picture element of the dialog shows cells on.
Ro3::LMesh* MeshOf(Client& client, const char* dialog, const std::string& id)
{
    // Asks the client for the mesh a second time. It is already in its place under the picture, so
    // the same one comes back, and it outlives the smart pointer given up here because the
    // picture's node holds it. For an element without a mesh the call reports to the log.
    return Xmpp::StateClient::CreateMeshCopy(client.Pane(dialog), id.c_str()).Get();
}

// The first texture and the texture coordinates of the mesh's first effect.
struct Shown {
    // Null when there is no mesh, no effect or no texture on the effect; "uv" stays empty without
    // an effect, so a missing mesh fails a comparison instead of crashing the test.
    Ro3::LTexture* texture = nullptr;
    std::vector<Ro3::Vector2f> uv;
};
// Reads back what is drawn on a mesh, so that the tests compare the result and not the client's
// record of it.
Shown ShownOn(Ro3::LMesh* mesh)
{
    Shown shown;
    Ro3::LockableEffect* effect = mesh != nullptr ? mesh->GetEffect(0) : nullptr;
    if (effect == nullptr)
        return shown;
    // The number of textures is asked first, as an effect may have coordinates but no texture yet.
    shown.texture = effect->GetTextureQuantity() > 0 ? effect->GetTexture(0) : nullptr;
    shown.uv = Ro3::ReadTextureCoordinates(effect, 0);
    return shown;
}

// The quad's corners are top left, top right, bottom right, bottom left:
// each takes the cell's edges on its side.
void ExpectCellOn(Ro3::LMesh* mesh, const Ro3::XmppImgCell& cell, Ro3::LTexture* texture, const std::string& what)
{
    const Shown shown = ShownOn(mesh);
    // Stops before the corners are read: a missing mesh gives an empty list, and the indices below
    // would run past its end.
    ASSERT_EQ(shown.uv.size(), 4u) << what;
    EXPECT_EQ(shown.texture, texture) << what;
    EXPECT_FLOAT_EQ(shown.uv[0].x, cell.uvLeft) << what;
    EXPECT_FLOAT_EQ(shown.uv[0].y, cell.uvTop) << what;
    EXPECT_FLOAT_EQ(shown.uv[1].x, cell.uvRight) << what;
    EXPECT_FLOAT_EQ(shown.uv[1].y, cell.uvTop) << what;
    EXPECT_FLOAT_EQ(shown.uv[2].x, cell.uvRight) << what;
    EXPECT_FLOAT_EQ(shown.uv[2].y, cell.uvBottom) << what;
    EXPECT_FLOAT_EQ(shown.uv[3].x, cell.uvLeft) << what;
    EXPECT_FLOAT_EQ(shown.uv[3].y, cell.uvBottom) << what;
}

// Has to build the ids exactly as Client::Contacts() does, for the pictures to reach those
// contacts.
std::wstring ContactId(int i)
{
    wchar_t name[8];
    std::swprintf(name, 8, L"c%02d", i);
    return std::wstring(name) + L"@chat";
}

TEST(XmppStateClientTest, EveryRowShowsItsContactsCellOfTheSharedPictureAfterItGrows)
{
    Client client;
    // At 48 pixels a cell, 128 holds two side by side and so four in all, while 256 holds five a
    // side and up to 25. Ten contacts therefore need the larger size.
    client.Contacts(10);
    // Ten pictures do not fit the first 128 x 128 picture: it grows to 256 x 256.
    for (int i = 0; i < 10; ++i)
        client.Manager().ReceivedAvatarUpdated(ContactId(i), std::vector<uint8_t>(kPictureBytes, 0x7F));
    ASSERT_EQ(client.Manager().GetUserPicture()->GetWidth(), 256);
    client.Open();
    // Fetched after the last picture arrived, as the texture is made anew when the picture below
    // it changes; it is kept to be compared with the later one.
    Ro3::LTexture* texture = client.Manager().GetUserImgTexture();
    for (int r = 0; r < 8; ++r) {
        // Row r and roster entry r go together because the list is not scrolled.
        XmppRosterEntry& entry = client.Manager().GetRoster()[static_cast<size_t>(r)];
        EXPECT_TRUE(client.Shown("xmpp_roster_pane", "contact_img" + std::to_string(r)));
        ExpectCellOn(MeshOf(client, "xmpp_roster_pane", "contact_img" + std::to_string(r)), entry.picture, texture,
                     "row " + std::to_string(r));
        // Put on, the cell waits for its next picture.
        EXPECT_EQ(entry.picture.written, 0) << r;
    }
    // The first cell's columns are 0 to 47, and the middle of the last is at 47.5. Ending there,
    // and not on the border at 48, keeps the neighbouring cell's colours out when the texture is
    // filtered.
    EXPECT_FLOAT_EQ(client.Manager().GetRoster()[0].picture.uvRight, 47.5f / 256.0f);

    // A new picture of a shown contact is put on again in the next frame,
    // with the texture built anew over the written picture.
    XmppRosterEntry& second = client.Manager().GetRoster()[1];
    client.Manager().ReceivedAvatarUpdated(second.id, std::vector<uint8_t>(kPictureBytes, 0x80));
    // The mark says that the cell has new content not yet put on a mesh; the next frame has to
    // take it and clear it.
    ASSERT_EQ(second.picture.written, 1);
    // The application hands the manager's notice to the open modes.
    Ro3::Xmpp::RosterChangedEvent changed(false);
    client.mode.HandleEvent(&changed);
    client.Frame();
    EXPECT_EQ(second.picture.written, 0);
    ExpectCellOn(MeshOf(client, "xmpp_roster_pane", "contact_img1"), second.picture,
                 client.Manager().GetUserImgTexture(), "after the new picture");
    // A different texture object than before, so a mesh left with the old pointer would fail the
    // comparison above.
    EXPECT_NE(client.Manager().GetUserImgTexture(), texture);
}

TEST(XmppStateClientTest, ARowWhoseContactHasNoPictureShowsNoneRatherThanTheOneBefore)
{
    Client client;
    client.Contacts(12);
    // Only c00 gets a picture, so that each row's image depends on which contact stands in it.
    client.Manager().ReceivedAvatarUpdated(ContactId(0), std::vector<uint8_t>(kPictureBytes, 0x7F));
    client.Open();
    EXPECT_TRUE(client.Shown("xmpp_roster_pane", "contact_img0"));
    EXPECT_FALSE(client.Shown("xmpp_roster_pane", "contact_img1"));
    // Scrolled by one, row 0 shows c01, who has no picture.
    client.Click("xmpp_roster_pane", "scroll_down");
    client.Frame();
    ASSERT_EQ(client.State().GetRosterOffset(), 1);
    // The image in row 0 still has c00's cell on its mesh from before; it has to be hidden, or c01
    // would appear with someone else's face.
    EXPECT_FALSE(client.Shown("xmpp_roster_pane", "contact_img0"));
    // Back again, c00's picture is put on anew.
    client.Click("xmpp_roster_pane", "scroll_up");
    client.Frame();
    EXPECT_TRUE(client.Shown("xmpp_roster_pane", "contact_img0"));
    // The cell's mark was already cleared at the first showing, so the client has to notice that
    // the row changed its contact and not wait for a new picture.
    ExpectCellOn(MeshOf(client, "xmpp_roster_pane", "contact_img0"), client.Manager().GetRoster()[0].picture,
                 client.Manager().GetUserImgTexture(), "c00 again");
}

TEST(XmppStateClientTest, ThePlayersPictureAndTheChatsPictureShowTheirCells)
{
    Client client;
    client.Contacts(3);
    // The player's picture and the contacts' come through different calls, yet all are cells of
    // the one shared texture, as both comparisons below use it.
    client.Manager().ReceivedAvatarChanged(std::vector<uint8_t>(kPictureBytes, 0x7F));
    client.Manager().ReceivedAvatarUpdated(ContactId(2), std::vector<uint8_t>(kPictureBytes, 0x7F));
    client.Open();
    const XmppRosterEntry& own = client.Manager().GetOwnEntry();
    // An index of 0 or more means that the entry has been given a cell.
    ASSERT_GE(own.picture.cellIndex, 0);
    EXPECT_TRUE(client.Shown("xmpp_roster_pane", "own_contact_img"));
    ExpectCellOn(MeshOf(client, "xmpp_roster_pane", "own_contact_img"), own.picture,
                 client.Manager().GetUserImgTexture(), "own");

    // The chat of a contact with a picture shows it; of one without, none.
    client.Click("xmpp_roster_pane", "contact_button2");
    client.Frame();
    ASSERT_EQ(client.State().GetShownPane(), client.IndexOf(ContactId(2)));
    EXPECT_TRUE(client.Shown("xmpp_chat_pane", "contact_img"));
    ExpectCellOn(MeshOf(client, "xmpp_chat_pane", "contact_img"),
                 client.Manager().GetRoster()[static_cast<size_t>(client.IndexOf(ContactId(2)))].picture,
                 client.Manager().GetUserImgTexture(), "chat");
    // The same chat pane now changes to a contact without a picture, and the one shown before has
    // to disappear at once, without a frame.
    client.State().OpenChat(client.IndexOf(ContactId(0)));
    EXPECT_FALSE(client.Shown("xmpp_chat_pane", "contact_img"));
}

TEST(XmppStateClientTest, WithoutAPictureOfHisOwnThePlayersPictureIsHidden)
{
    Client client;
    client.Contacts(1);
    client.Open();
    EXPECT_FALSE(client.Shown("xmpp_roster_pane", "own_contact_img"));
    // Arriving later, it shows in the next frame.
    client.Manager().ReceivedAvatarChanged(std::vector<uint8_t>(kPictureBytes, 0x7F));
    client.Frame();
    EXPECT_TRUE(client.Shown("xmpp_roster_pane", "own_contact_img"));
    ExpectCellOn(MeshOf(client, "xmpp_roster_pane", "own_contact_img"), client.Manager().GetOwnEntry().picture,
                 client.Manager().GetUserImgTexture(), "own, later");
}

// A contact with accounts on platform 2 named "g0" ... and the icons and names of those games.
void GamesContact(Client& client, int accounts)
{
    // An account is its platform number, the name of the game there and the user's name in it. The
    // number and the game joined by "_" make the key of the icon and name tables, so {2, "g0",
    // "user0"} belongs to "2_g0".
    std::vector<Ro3ChatTest::Account> list;
    std::map<std::string, std::vector<uint8_t>> icons;
    std::map<std::string, std::wstring> names;
    for (int i = 0; i < accounts; ++i) {
        list.push_back({2, L"g" + std::to_wstring(i), L"user" + std::to_wstring(i)});
        // Each icon is filled with its own byte value, so that no two icons of a list are alike.
        icons["2_g" + std::to_string(i)] = std::vector<uint8_t>(kIconBytes, static_cast<uint8_t>(i));
        names["2_g" + std::to_string(i)] = L"Game " + std::to_wstring(i);
    }
    // The icons are sent before the roster, so the contact's games are known by the time its entry
    // is read.
    client.Manager().ReceivedGameIcons(icons, names);
    client.Manager().ParseMessage(L"fullRoster " + EntryFields(L"a@chat", L"Anna", 4, 1, list));
}

// The cell of the key in the manager's icon table.
const Ro3::XmppImgCell& IconCell(Client& client, const std::string& key)
{
    // A reference into the manager's table. The tests fetch it at the point of comparison, because
    // a new icon list can give the game another cell.
    return client.Manager().GetIconTable().at(key);
}

TEST(XmppStateClientTest, TheDetailsShowTheContactsGameIconsWithTheirNames)
{
    Client client;
    // Two games for three slots, the case without paging; the test with five covers the other.
    GamesContact(client, 2);
    client.Open();
    client.Click("xmpp_roster_pane", "contact_details_open0");
    client.Frame();
    ASSERT_EQ(client.State().GetDetailsEntry(), 0);
    Ro3::LTexture* icons = client.Manager().GetGameIconTexture();
    ASSERT_NE(icons, nullptr);
    for (int k = 0; k < 2; ++k) {
        const std::string id = "gameicon" + std::to_string(k);
        EXPECT_TRUE(client.Shown("xmpp_roster_pane", id)) << k;
        // Slot k shows account k, and each has to carry its own cell of the one icon texture, not
        // merely some icon.
        ExpectCellOn(MeshOf(client, "xmpp_roster_pane", id), IconCell(client, "2_g" + std::to_string(k)), icons, id);
        EXPECT_EQ(client.Roster(id)->GetTooltipText(), L"Game " + std::to_wstring(k));
    }
    // Two games in three slots: the third is empty and no arrows are needed.
    EXPECT_FALSE(client.Shown("xmpp_roster_pane", "gameicon2"));
    EXPECT_FALSE(client.Shown("xmpp_roster_pane", "gameicon_left"));
    EXPECT_FALSE(client.Shown("xmpp_roster_pane", "gameicon_right"));

    // The pointer over an icon names the contact's user name there; off it, the display name.
    auto* name = dynamic_cast<Ro3::GuiText*>(client.Roster("contact_displayname0"));
    // The flag is set by hand because no pointer moves over the widget here; the event then makes
    // the client look at it. Both steps are needed for each change.
    client.Roster("gameicon1")->SetMouseOver(true);
    client.State().OnGuiEvent(client.Roster("gameicon1"));
    // The second icon belongs to the account "user1", so the row's name changes to that until the
    // pointer leaves.
    EXPECT_EQ(name->GetText(), L"user1");
    client.Roster("gameicon1")->SetMouseOver(false);
    client.State().OnGuiEvent(client.Roster("gameicon1"));
    EXPECT_EQ(name->GetText(), L"Anna");
}

// Icons and names of the games "2_g0" ... "2_g<count - 1>".
void GameIcons(Client& client, int count, uint8_t fill = 0)
{
    // Unlike GamesContact() this sends no roster, so a test can choose which contact plays what.
    // "fill" shifts the bytes, which makes the icons of a second list differ from the first.
    std::map<std::string, std::vector<uint8_t>> icons;
    std::map<std::string, std::wstring> names;
    for (int i = 0; i < count; ++i) {
        icons["2_g" + std::to_string(i)] = std::vector<uint8_t>(kIconBytes, static_cast<uint8_t>(fill + i));
        names["2_g" + std::to_string(i)] = L"Game " + std::to_wstring(i);
    }
    client.Manager().ReceivedGameIcons(icons, names);
}

TEST(XmppStateClientTest, ARowShowsTheIconOfTheGameItsContactPlaysAndNamesHimThereUnderThePointer)
{
    Client client;
    GameIcons(client, 3);
    // The last field of an entry tells which account is in use, counted from 1: with these two
    // accounts "2" is g1, played as anna1. Left out, the contact plays nothing.
    const std::vector<Ro3ChatTest::Account> accounts = {{2, L"g0", L"anna0"}, {2, L"g1", L"anna1"}};
    // a0 plays g1, a1 a game without an icon, a2 nothing, a3 g1 as well.
    client.Manager().ParseMessage(L"fullRoster " + EntryFields(L"a0@chat", L"a0", 4, 1, accounts, L"", L"2") + L" " +
                                  EntryFields(L"a1@chat", L"a1", 4, 1, {{2, L"zz", L"x"}}, L"", L"1") + L" " +
                                  EntryFields(L"a2@chat", L"a2", 4, 1, accounts) + L" " +
                                  EntryFields(L"a3@chat", L"a3", 4, 1, accounts, L"", L"2"));
    client.Open();
    Ro3::LTexture* icons = client.Manager().GetGameIconTexture();
    ASSERT_NE(icons, nullptr);
    ASSERT_EQ(client.IndexOf(L"a0@chat"), 0);
    ASSERT_EQ(client.IndexOf(L"a3@chat"), 3);
    // Two rows with the same game share one cell, so both have to show it; the first must not use
    // it up for the second.
    for (int r : {0, 3}) {
        const std::string id = "activegame" + std::to_string(r);
        EXPECT_TRUE(client.Shown("xmpp_roster_pane", id)) << r;
        ExpectCellOn(MeshOf(client, "xmpp_roster_pane", id), IconCell(client, "2_g1"), icons, id);
        EXPECT_EQ(client.Roster(id)->GetTooltipText(), L"Game 1") << r;
    }
    // Row 1 is hidden because the icon list has no "2_zz", and row 2 because its contact, though
    // he has accounts, plays none of them.
    EXPECT_FALSE(client.Shown("xmpp_roster_pane", "activegame1"));
    EXPECT_FALSE(client.Shown("xmpp_roster_pane", "activegame2"));

    // The pointer over the icon names a0's user name in that game.
    auto* name = dynamic_cast<Ro3::GuiText*>(client.Roster("contact_displayname0"));
    client.Roster("activegame0")->SetMouseOver(true);
    client.State().OnGuiEvent(client.Roster("activegame0"));
    // The name comes from the account in use, the second one; anna0 would mean that the first
    // account was taken.
    EXPECT_EQ(name->GetText(), L"anna1");
    client.Roster("activegame0")->SetMouseOver(false);
    client.State().OnGuiEvent(client.Roster("activegame0"));
    EXPECT_EQ(name->GetText(), L"a0");

    // a0 stops playing; the row that showed his icon shows none.
    client.Manager().ParseMessage(L"entryUpdated " + EntryFields(L"a0@chat", L"a0", 4, 1, accounts));
    ASSERT_EQ(client.IndexOf(L"a0@chat"), 0);
    Ro3::Xmpp::RosterChangedEvent changed(true);
    client.mode.HandleEvent(&changed);
    client.Frame();
    EXPECT_FALSE(client.Shown("xmpp_roster_pane", "activegame0"));
    // The other contact with the same game keeps his icon: only the row whose contact changed is
    // cleared.
    EXPECT_TRUE(client.Shown("xmpp_roster_pane", "activegame3"));
}

TEST(XmppStateClientTest, IconsArrivingAfterTheRosterShowOnItsRows)
{
    Client client;
    // The contact's first and only account is in use, but the client has not been told of an icon
    // for "2_g1".
    client.Manager().ParseMessage(L"fullRoster " +
                                  EntryFields(L"a0@chat", L"a0", 4, 1, {{2, L"g1", L"u1"}}, L"", L"1"));
    client.Open();
    // No icon list yet: the game has no icon to show.
    EXPECT_FALSE(client.Shown("xmpp_roster_pane", "activegame0"));
    auto& handed = client.world.scope.application.handledEvents;
    // Emptied so that the comparison below sees only what the icon list itself sets off, and not
    // the notices of the login and the roster.
    handed.clear();
    GameIcons(client, 2);
    // The manager tells the application, which hands the notice on to the open modes.
    ASSERT_EQ(handed, std::vector<std::string>{"Ro3.Xmpp::RosterChangedEvent"});
    Ro3::Xmpp::RosterChangedEvent changed(false);
    client.mode.HandleEvent(&changed);
    client.Frame();
    EXPECT_TRUE(client.Shown("xmpp_roster_pane", "activegame0"));
    ExpectCellOn(MeshOf(client, "xmpp_roster_pane", "activegame0"), IconCell(client, "2_g1"),
                 client.Manager().GetGameIconTexture(), "late icons");
}

TEST(XmppStateClientTest, ANewIconListReachesEveryRowShowingTheSameGame)
{
    Client client;
    GameIcons(client, 2);
    const std::vector<Ro3ChatTest::Account> accounts = {{2, L"g0", L"u0"}, {2, L"g1", L"u1"}};
    // Both contacts use their second account and so share the game g1, and with it one cell and
    // one written mark.
    client.Manager().ParseMessage(L"fullRoster " + EntryFields(L"a0@chat", L"a0", 4, 1, accounts, L"", L"2") + L" " +
                                  EntryFields(L"a1@chat", L"a1", 4, 1, accounts, L"", L"2"));
    client.Open();
    ExpectCellOn(MeshOf(client, "xmpp_roster_pane", "activegame1"), IconCell(client, "2_g1"),
                 client.Manager().GetGameIconTexture(), "first list");
    // A longer list moves g1 to another cell of a new icon picture; both rows
    // take it, though the first row takes the cell's written flag.
    GameIcons(client, 5, 9);
    // Fetched after the list arrived; comparing with the texture from before would let a row pass
    // that was never renewed.
    Ro3::LTexture* renewed = client.Manager().GetGameIconTexture();
    Ro3::Xmpp::RosterChangedEvent changed(false);
    client.mode.HandleEvent(&changed);
    client.Frame();
    // Row 1 is the one at risk: when its turn comes, row 0 has already cleared the mark, so the
    // client needs another way to know that the row is out of date.
    for (int r : {0, 1})
        ExpectCellOn(MeshOf(client, "xmpp_roster_pane", "activegame" + std::to_string(r)), IconCell(client, "2_g1"),
                     renewed, "second list, row " + std::to_string(r));
}

TEST(XmppStateClientTest, TheArrowsReachEveryGameWhenTheyOutnumberTheSlots)
{
    Client client;
    // Five games for three slots, and with the arrows in the outer places just one slot is left to
    // show them.
    GamesContact(client, 5);
    client.Open();
    client.Click("xmpp_roster_pane", "contact_details_open0");
    client.Frame();
    auto disabled = [&](const char* id) { return dynamic_cast<Ro3::GuiButton*>(client.Roster(id))->IsDisabled(); };
    // Five games in three slots: the outer slots give way to the arrows, the middle one pages.
    EXPECT_TRUE(client.Shown("xmpp_roster_pane", "gameicon_left"));
    EXPECT_TRUE(client.Shown("xmpp_roster_pane", "gameicon_right"));
    EXPECT_FALSE(client.Shown("xmpp_roster_pane", "gameicon0"));
    EXPECT_FALSE(client.Shown("xmpp_roster_pane", "gameicon2"));
    // Paging starts at the first game, so there is nothing to the left yet.
    EXPECT_TRUE(disabled("gameicon_left"));
    std::vector<std::wstring> seen;
    // Eight rounds for five games: the fourth click to the right reaches the last one, and the
    // rest show that it stays there.
    for (int step = 0; step < 8; ++step) {
        ASSERT_TRUE(client.Shown("xmpp_roster_pane", "gameicon1"));
        const std::wstring game = client.Roster("gameicon1")->GetTooltipText();
        // Notes a game only when it differs from the one before, so the rounds at the end add
        // nothing and the list gives the order of the games without the repeats.
        if (seen.empty() || seen.back() != game)
            seen.push_back(game);
        // Icon and hover name the same platform.
        const int platform = game.back() - L'0';
        ExpectCellOn(MeshOf(client, "xmpp_roster_pane", "gameicon1"), IconCell(client, "2_g" + std::to_string(platform)),
                     client.Manager().GetGameIconTexture(), "slot 1");
        // The hover is tried on each page: the icon and the name are found from the same paging
        // position, and if one ignored it, they would name different games.
        client.Roster("gameicon1")->SetMouseOver(true);
        client.State().OnGuiEvent(client.Roster("gameicon1"));
        EXPECT_EQ(dynamic_cast<Ro3::GuiText*>(client.Roster("contact_displayname0"))->GetText(),
                  L"user" + std::to_wstring(platform));
        // The flag is taken away before the next page, so that the arrow's event is handled with
        // the pointer off the icon.
        client.Roster("gameicon1")->SetMouseOver(false);
        client.State().OnGuiEvent(client.Roster("gameicon_right"));
    }
    // Each game once and in the accounts' order, so no step skipped a game.
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"Game 0", L"Game 1", L"Game 2", L"Game 3", L"Game 4"}));
    EXPECT_TRUE(disabled("gameicon_right"));
    EXPECT_FALSE(disabled("gameicon_left"));
    // One step back from the last game, Game 4, shows that the left arrow moves by a single game
    // too.
    client.State().OnGuiEvent(client.Roster("gameicon_left"));
    EXPECT_EQ(client.Roster("gameicon1")->GetTooltipText(), L"Game 3");
}

TEST(XmppStateClientTest, PicturesThatCannotBeShownAreReportedAndTheCellIsNotAskedAgain)
{
    Client client;
    client.Open();
    // A cell made by hand that says it has new content, so the clearing of the mark can be watched
    // without a contact.
    Ro3::XmppImgCell cell;
    cell.cellIndex = 0;
    cell.written = 1;
    {
        LogCapture log;
        // There is no mesh to put the cell on, which has to end in a report.
        Xmpp::StateClient::UpdateXmppImg(cell, nullptr, client.Manager().GetUserImgTexture());
        EXPECT_TRUE(log.Contains("Xmpp::StateClient::UpdateXmppImg() failed"));
    }
    // Cleared although nothing was shown: left at 1, the cell would be tried and reported again in
    // each frame.
    EXPECT_EQ(cell.written, 0);
    struct Case {
        const char* id;
        bool logged;
    };
    // Not a picture: quietly none. A picture without a mesh: reported.
    for (const Case c : {Case{"own_contact_displayname", false}, Case{"background", true}}) {
        // A new capture for each case, so the report of one is not counted for the other.
        LogCapture log;
        EXPECT_EQ(MeshOf(client, "xmpp_roster_pane", c.id), nullptr) << c.id;
        EXPECT_EQ(log.Contains(std::string("Xmpp::StateClient::CreateMeshCopy failed forid ") + c.id), c.logged)
            << c.id;
    }
}

} // namespace XmppStateClientTestLocal

namespace XmppStateClientTestLocal {

TEST(XmppStateClientTest, ChatLinesScrollTwoLinesAStepAndStopAtBothEnds)
{
    // Needs the fonts: only laid out texts have a line count to scroll by.
    Client client(8, true);
    client.Contacts(1);
    // Twenty short messages: one line each, in a chat of four lines.
    for (int i = 0; i < 20; ++i)
        client.Manager().ParseMessage(L"message " + Ro3ChatTest::S(L"c00@chat") + L" " +
                                      Ro3ChatTest::S(L"m" + std::to_wstring(i)));
    client.Open();
    // The messages opened the contact's chat before the overlay was shown, so the test does not
    // open it itself.
    ASSERT_EQ(client.State().GetShownPane(), 0);
    auto* messages = dynamic_cast<Ro3::GuiText*>(client.Element("xmpp_chat_pane", "messages"));
    auto* slider = dynamic_cast<Ro3::GuiSlider*>(client.Element("xmpp_chat_pane", "slider"));
    auto button = [&](const char* id) { return dynamic_cast<Ro3::GuiButton*>(client.Element("xmpp_chat_pane", id)); };
    ASSERT_NE(messages, nullptr);
    ASSERT_NE(slider, nullptr);
    ASSERT_EQ(messages->GetMaxLines(), 4u);
    // Twenty lines (each after the first behind one break) make twenty lines.
    ASSERT_EQ(messages->GetLineCount(), 20u);
    // Twenty lines less the four that fit: the first visible line is at most 16, which is also the
    // slider's end.
    const uint32_t last = 16;
    // The chat opens at its newest lines.
    EXPECT_EQ(messages->GetFirstLine(), last);
    EXPECT_TRUE(client.Shown("xmpp_chat_pane", "scroll_up"));
    EXPECT_TRUE(slider->IsVisible());
    EXPECT_FLOAT_EQ(slider->GetMax(), 16.0f);
    EXPECT_FLOAT_EQ(slider->GetValue(), 16.0f);
    // At the newest lines there is no further way down, while up is free.
    EXPECT_TRUE(button("scroll_down")->IsDisabled());
    EXPECT_FALSE(button("scroll_up")->IsDisabled());

    // Up by two a click, down to the first line, where "scroll_up" gives out.
    std::vector<uint32_t> firsts;
    // From 16 down to 0 are eight steps of two; the ninth click shows that the first line does not
    // fall below 0, which would wrap around in an unsigned number.
    for (int i = 0; i < 9; ++i) {
        client.Click("xmpp_chat_pane", "scroll_up");
        firsts.push_back(messages->GetFirstLine());
    }
    EXPECT_EQ(firsts, (std::vector<uint32_t>{14, 12, 10, 8, 6, 4, 2, 0, 0}));
    EXPECT_TRUE(button("scroll_up")->IsDisabled());
    EXPECT_FALSE(button("scroll_down")->IsDisabled());
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.0f);

    // A wheel notch down over the chat's background is a click of "scroll_down".
    float x = 0.0f;
    float y = 0.0f;
    Ro3::GuiElement* background = client.Element("xmpp_chat_pane", "background");
    ASSERT_NE(background, nullptr);
    background->GetAbsolutePosition(x, y);
    // The pane's middle lies over the chat's own background, so the notch moves the chat's lines,
    // from 0 to 2, and not the roster.
    client.Wheel(-1.0f, x + background->GetWidth() / 2.0f, y + background->GetHeight() / 2.0f);
    EXPECT_EQ(messages->GetFirstLine(), 2u);
    EXPECT_FALSE(button("scroll_up")->IsDisabled());

    // The slider sets the first line; at its end "scroll_down" gives out.
    slider->SetValue(16.0f, false);
    client.State().OnGuiEvent(slider);
    EXPECT_EQ(messages->GetFirstLine(), 16u);
    EXPECT_TRUE(button("scroll_down")->IsDisabled());
    // A click on the disabled button still reaches the handler, which has to keep the line at 16
    // by itself.
    client.Click("xmpp_chat_pane", "scroll_down");
    EXPECT_EQ(messages->GetFirstLine(), 16u);
}

TEST(XmppStateClientTest, AShortChatNeedsNoScrollingAndAStrangersChatSaysWhy)
{
    Client client(8, true);
    // Subscription 4 is a friend and 0 a stranger, which is what decides whether the chat can be
    // written in.
    client.Manager().ParseMessage(L"fullRoster " + EntryFields(L"f@chat", L"Friend", 4, 1) + L" " +
                                  EntryFields(L"s@chat", L"Stranger", 0, 1));
    client.Manager().ParseMessage(L"message " + Ro3ChatTest::S(L"f@chat") + L" " + Ro3ChatTest::S(L"hello"));
    client.Open();
    const int32_t friendIndex = client.IndexOf(L"f@chat");
    ASSERT_EQ(client.State().GetShownPane(), friendIndex);
    auto* messages = dynamic_cast<Ro3::GuiText*>(client.Element("xmpp_chat_pane", "messages"));
    ASSERT_NE(messages, nullptr);
    // One message without a break in front of it. Were the break put before the first message too,
    // the chat would begin with an empty line and count two.
    EXPECT_EQ(messages->GetLineCount(), 1u);
    EXPECT_EQ(messages->GetFirstLine(), 0u);
    EXPECT_FALSE(client.Shown("xmpp_chat_pane", "scroll_up"));
    EXPECT_FALSE(client.Shown("xmpp_chat_pane", "scroll_down"));
    EXPECT_FALSE(client.Shown("xmpp_chat_pane", "slider"));
    // A stranger's chat shows why nothing can be written, without scrolling.
    client.State().OpenChat(client.IndexOf(L"s@chat"));
    // "messages" was looked up in the friend's chat and is used again here: changing the contact
    // keeps the pane and its elements and only fills them anew. The expected text is the text's
    // id.
    EXPECT_EQ(messages->GetText(), L"xmpp_chat_no_friend");
    EXPECT_FALSE(client.Shown("xmpp_chat_pane", "scroll_up"));
    EXPECT_FALSE(client.Shown("xmpp_chat_pane", "slider"));
    EXPECT_TRUE(dynamic_cast<Ro3::GuiButton*>(client.Element("xmpp_chat_pane", "input"))->IsDisabled());
}

} // namespace XmppStateClientTestLocal

namespace XmppStateClientTestLocal {

TEST(XmppStateClientTest, TheOwnPresenceButtonSwitchesBetweenOnlineAndAwayAndTellsTheChatProgram)
{
    Client client;
    // Waits for the connection first, because the test reads what the peer receives and nothing
    // can arrive before both ends are up.
    ASSERT_TRUE(Ro3ChatTest::PollUntil(
        [&] {
            client.Frame();
            client.world.peer.TryAccept();
        },
        [&] { return client.world.peer.IsConnected() && client.Manager().IsLinkConnected(); }));
    std::string text;
    // Each round lets the manager send and the peer read, until a whole message is in "text" or
    // the time is over.
    auto sent = [&](double seconds) {
        return Ro3ChatTest::PollUntil(
            [&] {
                client.Manager().Update(0.016);
                client.world.peer.ReadAvailable();
            },
            [&] { return client.world.peer.TakeFrame(text); }, seconds);
    };
    // Messages from connecting are read away here, before the clicks, so the next one to arrive
    // belongs to a click.
    while (sent(0.2)) {
    }
    // Gives the player a status text, which a change of presence has to send along unchanged.
    client.Manager().ParseMessage(L"authSuccess " + EntryFields(L"me", L"Me", 4, 1, {}, L"on the slopes"));
    client.Contacts(1);
    client.Open();
    ASSERT_EQ(client.Manager().GetOwnEntry().presence, 1);
    ASSERT_TRUE(client.Shown("xmpp_roster_pane", "own_contact_online"));
    // The button shows the present state and a click leaves it: pressing "online" sets presence 2,
    // away, and the other button takes its place.
    client.Click("xmpp_roster_pane", "own_contact_online");
    EXPECT_EQ(client.Manager().GetOwnEntry().presence, 2);
    EXPECT_FALSE(client.Shown("xmpp_roster_pane", "own_contact_online"));
    EXPECT_TRUE(client.Shown("xmpp_roster_pane", "own_contact_away"));
    ASSERT_TRUE(sent(2.0));
    // The word, the new presence, then the status text after its length: "on the slopes" has 13
    // characters.
    EXPECT_EQ(text, "setPresence 2 13 on the slopes");
    client.Click("xmpp_roster_pane", "own_contact_away");
    EXPECT_EQ(client.Manager().GetOwnEntry().presence, 1);
    EXPECT_TRUE(client.Shown("xmpp_roster_pane", "own_contact_online"));
    ASSERT_TRUE(sent(2.0));
    // Only the beginning is compared, since the status text behind it has been checked in the
    // message before.
    EXPECT_EQ(text.rfind("setPresence 1 ", 0), 0u) << text;
}

} // namespace XmppStateClientTestLocal

namespace XmppStateClientTestLocal {

TEST(XmppStateClientTest, ASearchResultShowsTheIconOfItsOtherPlatformAndTheGamesName)
{
    Client client;
    std::map<std::string, std::vector<uint8_t>> icons;
    std::map<std::string, std::wstring> names;
    // The first character of each key is its platform number and goes into the game's name, so
    // "2_ski" is called "Game 2" and the tooltip tells which key was used.
    for (const char* key : {"0_xmpp", "2_ski", "3_golf"}) {
        icons[key] = std::vector<uint8_t>(kIconBytes, 0x7F);
        names[key] = std::wstring(L"Game ") + static_cast<wchar_t>(key[0]);
    }
    client.Manager().ReceivedGameIcons(icons, names);
    client.Open();
    client.State().ShowSearchPane(true);
    // Two results: one with a second platform beside the chat network, one with the chat network
    // alone.
    XmppRosterEntry chatAndSki;
    chatAndSki.id = L"ann@chat";
    chatAndSki.platformKeys = {Ro3::String("0_xmpp"), Ro3::String("2_ski")};
    chatAndSki.userNames = {L"annchat", L"AnnSki"};
    XmppRosterEntry chatOnly;
    chatOnly.id = L"bob@chat";
    chatOnly.platformKeys = {Ro3::String("0_xmpp")};
    chatOnly.userNames = {L"bob"};
    client.State().OnSearchResults({chatAndSki, chatOnly});
    struct Case {
        int row;
        const char* key;
        const wchar_t* name;
    };
    // The other platform's icon when there is one, else the chat network's own.
    for (const Case c : {Case{0, "2_ski", L"Game 2"}, Case{1, "0_xmpp", L"Game 0"}}) {
        const std::string id = "gameicon" + std::to_string(c.row);
        ASSERT_TRUE(client.Shown("xmpp_search_pane", id)) << id;
        ExpectCellOn(MeshOf(client, "xmpp_search_pane", id), IconCell(client, c.key),
                     client.Manager().GetGameIconTexture(), id);
        EXPECT_EQ(client.Element("xmpp_search_pane", id)->GetTooltipText(), c.name) << id;
    }
}

} // namespace XmppStateClientTestLocal

namespace XmppStateClientTestLocal {

TEST(XmppStateClientTest, MeshesAreFoundDepthFirstInChildOrder)
{
    // scene: [empty node, node [plain quad], node [lockable "first"], lockable "second"]
    Ro3::Ptr<Ro3::Node> scene(new Ro3::Node());
    // An empty branch first: the search has to come back out of it and go on with the next child.
    scene->AttachChild(Ro3::Ptr<Ro3::Node>(new Ro3::Node()).Get());
    AddPlainQuad(*scene, "plain");
    Ro3WidgetTest::AddPicture(*scene, "first", 1.0f, 1.0f, Ro3WidgetTest::kRed);
    // Hangs directly under the scene, so it lies less deep than "first" but comes later. A search
    // level by level would find this one instead.
    Ro3::Ptr<Ro3::LMesh> second = Ro3WidgetTest::Quad("second", 1.0f, 1.0f, Ro3WidgetTest::kBlue);
    scene->AttachChild(second.Get());

    // Passes over the plain mesh, which comes earlier in the scene but is of the other kind.
    Ro3::LMesh* lockable = Xmpp::StateClient::FindLMesh(scene.Get());
    ASSERT_NE(lockable, nullptr);
    EXPECT_STREQ(lockable->GetName().GetText(), "first-mesh");
    Ro3::TriMesh* plain = Xmpp::StateClient::FindTriMesh(scene.Get());
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->GetName().GetText(), "plain-mesh");
    // A mesh is its own first match; a node without one, or nothing, finds none.
    EXPECT_EQ(Xmpp::StateClient::FindLMesh(second.Get()), second.Get());
    // The two searches keep the kinds apart: a lockable mesh is no match for the plain one, not
    // even when it is asked directly.
    EXPECT_EQ(Xmpp::StateClient::FindTriMesh(second.Get()), nullptr);
    EXPECT_EQ(Xmpp::StateClient::FindLMesh(scene->GetChild(0)), nullptr);
    EXPECT_EQ(Xmpp::StateClient::FindLMesh(nullptr), nullptr);
}

TEST(XmppStateClientTest, APictureHeldAsAPlainTriangleMeshGetsALockableMeshInItsPlace)
{
    Client client;
    client.Open();
    Ro3::GuiDialog* pane = client.Pane("xmpp_roster_pane");
    auto* image = dynamic_cast<Ro3::GuiImage*>(client.Roster("plain_img"));
    ASSERT_NE(image, nullptr);
    // The picture's quad was put into the scene as a plain mesh; this call makes a lockable one
    // from it, with the same four coordinates.
    Ro3::Ptr<Ro3::LMesh> mesh = Xmpp::StateClient::CreateMeshCopy(pane, "plain_img");
    ASSERT_NE(mesh, nullptr);
    // It took the plain mesh's place under the picture's node, and a second
    // request finds it there instead of converting again.
    ASSERT_NE(mesh->GetParent(), nullptr);
    // The same object has to come back, or a cell put on the first mesh would be lost with the
    // next request.
    EXPECT_EQ(Xmpp::StateClient::CreateMeshCopy(pane, "plain_img"), mesh);
    Ro3::XmppImgCell cell;
    cell.cellIndex = 1;
    cell.written = 1;
    // Fills in the cell's four edges from its index and the size of the shared picture. This has
    // to come before the cell is put on a mesh, since the update takes the edges as they are.
    Ro3::XmppManager::CalculateUVs(cell, client.Manager().GetUserPicture());
    // The template's own coordinates first.
    ASSERT_EQ(ShownOn(mesh.Get()).uv.size(), 4u);
    // Corner 2 is at the end of the whole texture, as AddPlainQuad() set it, so the cell's edges
    // checked next can only come from the update.
    EXPECT_FLOAT_EQ(ShownOn(mesh.Get()).uv[2].x, 1.0f);
    Xmpp::StateClient::UpdateXmppImg(cell, mesh.Get(), client.Manager().GetUserImgTexture());
    ExpectCellOn(mesh.Get(), cell, client.Manager().GetUserImgTexture(), "converted");
    // Put on successfully, the cell no longer counts as new.
    EXPECT_EQ(cell.written, 0);
}

} // namespace XmppStateClientTestLocal
