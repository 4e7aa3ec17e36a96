// The expanded chat client of the demo content with a roster of ten
// contacts (friends online and offline, one asking for friendship, one asked,
// one declined), each with a picture, and an open chat, drawn with the OpenGL renderer on an
// offscreen window and saved as a PNG picture. The chat overlay runs as in the
// game (its mode, states and manager) with the demo content's chat dialogs,
// texts and button pictures, over a light grey screen in the place of the
// game's menu; the contacts arrive as the chat program sends them.
// The run fails unless all ten names show in the roster's rows, the chat
// shows its lines, the picture shows more than background and the first row
// shows its contact's picture drawn from the shared picture texture, and
// every shown text of the client stands inside its button and its backing.
//
// With --pane, the search, preferences, help or races pane takes the chat's
// place (the races pane with two group races announced); the run fails unless
// it shows.
//
// With --pane approve, the contact asking for friendship has her details
// opened with the pointer; the run fails unless the answer buttons are drawn
// beside her row and "OK" pressed twice approves her.
//
//   chat_client_shot --content DIR --screenshot FILE.png [--pane search|preferences|help|races|approve]
#include "DemoTextureHost.h"
#include "OffscreenGl.h"

#include "chat/RosterChangedEvent.h"
#include "chat/XmppManager.h"
#include "chat/XmppMessageParser.h"
#include "chat/gui/XmppMode.h"
#include "chat/gui/XmppOverlayStates.h"
#include "chat/gui/XmppStateClient.h"
#include "app/config/AppConfig.h"
#include "app/resources/StreamLoader.h"
#include "core/codecs/Base64.h"
#include "core/files/FileIO.h"
#include "core/objects/StartupPhases.h"
#include "game/ScreenChecks.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/fonts/GuiFontManager.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiSystem.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "media/input/KeyEvent.h"
#include "media/input/MouseEvent.h"
#include "scene/Node.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "modestates/ModeStatesTestSupport.h"
#include "support/LogCapture.h"

#include <png.h>
#include <tinyxml.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Ro3;

constexpr int32_t kChatShotWidth = 800;
constexpr int32_t kChatShotHeight = 600;

bool ReadChatShotFile(const std::string& path, TiXmlDocument& document)
{
    if (!document.LoadFile(path.c_str(), TIXML_ENCODING_UTF8) || document.RootElement() == nullptr) {
        std::fprintf(stderr, "chat_client_shot: cannot read '%s'\n", path.c_str());
        return false;
    }
    return true;
}

// The chat dialogs under a GUI root with the demo's fonts and the colours of
// the game's GUI document (the roster's groove has one), as the game appends
// them to that document.
std::string ChatShotGuiText(TiXmlDocument& dialogs, TiXmlDocument& gameGui)
{
    std::string text = "<gui camera=\"parallel\" aspect=\"1\" animationIn=\"none\" animationOut=\"none\" "
                       "fontName=\"main\" fontSize=\"0.03\" textShadow=\"shadow\">"
                       "<font id=\"main\" normal=\"DejaVuSans\" bold=\"DejaVuSans-Bold\" fallback=\"main\"/>";
    for (TiXmlElement* color = gameGui.RootElement()->FirstChildElement("color"); color != nullptr;
         color = color->NextSiblingElement("color")) {
        TiXmlPrinter printer;
        color->Accept(&printer);
        text += printer.CStr();
    }
    for (TiXmlElement* dialog = dialogs.RootElement()->FirstChildElement(); dialog != nullptr;
         dialog = dialog->NextSiblingElement()) {
        TiXmlPrinter printer;
        dialog->Accept(&printer);
        text += printer.CStr();
    }
    return text + "</gui>";
}

// The frame (bottom row first) as a PNG picture (top row first); the number
// of pixel components darker than the light background (text, buttons), or -1.
long SaveChatShot(const std::vector<uint8_t>& frame, const std::string& path)
{
    std::vector<uint8_t> rows(frame.size());
    const size_t stride = static_cast<size_t>(kChatShotWidth) * 3;
    long lit = 0;
    for (int32_t row = 0; row < kChatShotHeight; ++row)
        std::memcpy(&rows[row * stride], &frame[(kChatShotHeight - 1 - row) * stride], stride);
    for (uint8_t value : frame)
        lit += value < 96 ? 1 : 0;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = kChatShotWidth;
    png.height = kChatShotHeight;
    png.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&png, path.c_str(), 0, rows.data(), static_cast<png_int_32>(stride), nullptr) == 0)
        return -1;
    return lit;
}

// A roster entry as the chat program sends it, with an account in this game
// and one in each further game; the first extra number names the account of
// the game the contact plays now (counted from 1, 0 for none).
std::wstring ChatShotEntry(const std::wstring& id, const std::wstring& name, int subscription, int presence,
                           const std::wstring& status, const std::vector<std::wstring>& games = {}, int playing = 0)
{
    using Ro3::XmppMessageParser;
    std::wstring text = XmppMessageParser::MakeString(id) + L" " + XmppMessageParser::MakeString(name) + L" " +
                        std::to_wstring(subscription) + L" " + std::to_wstring(presence) + L" " +
                        XmppMessageParser::MakeString(status) + L" " + std::to_wstring(playing) + L" 7 " +
                        XmppMessageParser::MakeString(L"") + L" " + std::to_wstring(games.size());
    for (const std::wstring& game : games)
        text += L" 2 " + XmppMessageParser::MakeString(game) + L" " + XmppMessageParser::MakeString(name);
    return text;
}

// A 64 x 64 game icon in the chat program's bytes: a square of the game's
// colour in a white frame.
std::wstring ChatShotIcon(const float (&rgb)[3])
{
    constexpr int kSide = 64;
    std::vector<uint8_t> bytes;
    bytes.reserve(kSide * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const bool band = x < 5 || y < 5 || x >= kSide - 5 || y >= kSide - 5;
            for (float channel : rgb)
                bytes.push_back(static_cast<uint8_t>(static_cast<int>((band ? 1.0f : channel) * 255.0f) - 128));
            bytes.push_back(static_cast<uint8_t>(255 - 128));
        }
    const Ro3::String encoded = Ro3::Base64Encode(bytes.data(), static_cast<int32_t>(bytes.size()));
    std::wstring text;
    for (const char* c = encoded.GetText(); *c != 0; ++c)
        text.push_back(static_cast<wchar_t>(*c));
    return text;
}

// A 48 x 48 picture in the chat program's bytes: a disc of the picture's
// hue on a transparent ground.
std::vector<uint8_t> ChatShotPicture(int number)
{
    constexpr int kSide = 48;
    const float hue = static_cast<float>(number) * 0.37f;
    const float rgb[3] = {0.5f + 0.5f * std::cos(hue * 6.2831853f), 0.5f + 0.5f * std::cos((hue + 0.333f) * 6.2831853f),
                          0.5f + 0.5f * std::cos((hue + 0.667f) * 6.2831853f)};
    std::vector<uint8_t> bytes;
    bytes.reserve(kSide * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const float dx = static_cast<float>(x) - 23.5f;
            const float dy = static_cast<float>(y) - 23.5f;
            const bool disc = dx * dx + dy * dy < 22.0f * 22.0f;
            for (float channel : rgb)
                bytes.push_back(static_cast<uint8_t>(static_cast<int>(channel * 255.0f) - 128));
            bytes.push_back(static_cast<uint8_t>((disc ? 255 : 0) - 128));
        }
    return bytes;
}

// The frame's colour (bottom row first) at the centre of a shown element of
// the dialog; false for an element that is not there or not shown.
bool ChatShotPictureCentre(Ro3::GuiDialog* dialog, const char* id, const std::vector<uint8_t>& frame,
                           std::array<int, 3>& colour)
{
    Ro3::GuiElement* element = dialog != nullptr ? dialog->FindElementById(id, false) : nullptr;
    if (element == nullptr || !element->IsVisible())
        return false;
    float x = 0.0f;
    float y = 0.0f;
    element->GetAbsolutePosition(x, y);
    // GUI units are screen heights, the visible width centred on 0.5.
    const float ratio = static_cast<float>(kChatShotWidth) / static_cast<float>(kChatShotHeight);
    const int px = static_cast<int>((x + element->GetWidth() / 2.0f - (1.0f - ratio) / 2.0f) * kChatShotHeight);
    const int py = static_cast<int>((y + element->GetHeight() / 2.0f) * kChatShotHeight);
    if (px < 0 || px >= kChatShotWidth || py < 0 || py >= kChatShotHeight)
        return false;
    const size_t at = (static_cast<size_t>(kChatShotHeight - 1 - py) * kChatShotWidth + static_cast<size_t>(px)) * 3;
    colour = {frame[at], frame[at + 1], frame[at + 2]};
    return true;
}

// The pointer moves onto the centre of a shown element of the dialog, the
// left button goes down and up there, as the mouse reaches the GUI; false
// when the element is not there or not shown.
bool ChatShotClick(Ro3::GuiStack& stack, Ro3::GuiDialog* dialog, const std::string& id)
{
    constexpr int32_t kMouseDevice = 1;
    constexpr int32_t kLeftButton = 19;
    Ro3::GuiElement* element = dialog != nullptr ? dialog->FindElementById(id.c_str(), false) : nullptr;
    if (element == nullptr || !element->IsVisible() || (element->GetParent() != nullptr && !element->GetParent()->IsVisible()))
        return false;
    float x = 0.0f;
    float y = 0.0f;
    element->GetAbsolutePosition(x, y);
    x += element->GetWidth() / 2.0f;
    y += element->GetHeight() / 2.0f;
    Ro3::Ptr<Ro3::MouseEvent> moved(new Ro3::MouseEvent(x, y));
    stack.HandleInputEvent(moved.Get());
    for (const bool pressed : {true, false}) {
        Ro3::Ptr<Ro3::MouseEvent> at(new Ro3::MouseEvent(x, y));
        Ro3::Ptr<Ro3::KeyEvent> button(new Ro3::KeyEvent());
        button->Set(kMouseDevice, kLeftButton, 0, pressed, at.Get());
        stack.HandleInputEvent(button.Get());
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string content;
    std::string screenshot;
    std::string further;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--content") == 0)
            content = argv[i + 1];
        else if (std::strcmp(argv[i], "--pane") == 0)
            further = argv[i + 1];
        else if (std::strcmp(argv[i], "--screenshot") == 0)
            screenshot = argv[i + 1];
    }
    if (content.empty() || screenshot.empty()) {
        std::fprintf(stderr, "usage: chat_client_shot --content DIR --screenshot FILE.png [--pane search|preferences|help|races|approve]\n");
        return 2;
    }
    Ro3::RunPreMainInitializers();
    TiXmlDocument dialogs;
    TiXmlDocument strings;
    if (!ReadChatShotFile(content + "/xmpp/xmppgui.xml", dialogs) ||
        !ReadChatShotFile(content + "/xmpp/xmppstrings.xml", strings))
        return 1;
    TiXmlDocument gameGui;
    if (!ReadChatShotFile(content + "/gui/gui.xml", gameGui))
        return 1;
    TiXmlDocument document;
    document.Parse(ChatShotGuiText(dialogs, gameGui).c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error() || document.RootElement() == nullptr) {
        std::fprintf(stderr, "chat_client_shot: the chat dialogs do not make a GUI document\n");
        return 1;
    }
    // Pictures load from the content at once, as the game's loader would
    // have them after a few frames: the group races' weather pictures are
    // files, and a dialog shows only once every texture has loaded.
    Ro3::Ptr<Ro3::FileIO> contentFiles(new Ro3::FileIO());
    contentFiles->AddSearchPath((content + "/").c_str(), false, false);
    Ro3::DemoTextureHost textureHost(contentFiles.Get());
    Ro3Demo::OffscreenGl gl;
    if (!gl.Start("chat_client_shot", kChatShotWidth, kChatShotHeight, &textureHost)) {
        std::fprintf(stderr, "chat_client_shot: no OpenGL context\n");
        return 1;
    }

    Ro3::InstallGuiStackServices();
    Ro3GuiTest::GuiTestApplication application;
    Ro3ModeStatesTest::CommandLineSystem system;
    // The group races name their tracks with the game's own track texts.
    TiXmlDocument gameStrings;
    if (ReadChatShotFile(content + "/strings.xml", gameStrings) && strings.RootElement()->FirstChildElement("group"))
        for (TiXmlElement* text = gameStrings.RootElement()->FirstChildElement("group")
                                      ? gameStrings.RootElement()->FirstChildElement("group")->FirstChildElement("string")
                                      : nullptr;
             text != nullptr; text = text->NextSiblingElement("string"))
            if (std::strncmp(text->Attribute("id") != nullptr ? text->Attribute("id") : "", "dialog_track_", 13) == 0)
                strings.RootElement()->FirstChildElement("group")->InsertEndChild(*text);
    auto* table = new Ro3::StringTable(strings.RootElement());
    table->SetLanguage("en");
    table->Build();
    Ro3::CommandLineOptions options("game -game Ski -language en");
    system.Initialize(nullptr, &options, table, nullptr, &application);
    auto* configDocument = new TiXmlDocument();
    if (!configDocument->LoadFile((content + "/AppConfig.xml").c_str())) {
        std::fprintf(stderr, "chat_client_shot: cannot read '%s/AppConfig.xml'\n", content.c_str());
        delete configDocument;
        return 1;
    }
    std::unique_ptr<Ro3::AppConfig> config(new Ro3::AppConfig(configDocument));
    application.appConfig = config.get();
    system.renderer = gl.renderer;
    system.width = kChatShotWidth;
    system.height = kChatShotHeight;
    auto* protocol = new Ro3ModeStatesTest::ManualProtocol();
    protocol->SetLoggedIn(true);
    system.SetProtocol(protocol);
    Ro3::SetNetworkHost(&Ro3::GetApplicationNetworkHost());
    auto* gui = new Ro3::GuiSystem();
    system.SetGuiSystem(gui);
    gui->Initialize(document.RootElement(), nullptr);
    gui->SetupCamera();
    gui->RegisterDialogFactory("dialog", [](Ro3::GuiStack* stack, TiXmlElement* xml) -> Ro3::GuiElement* {
        return new Ro3::GuiDialog(stack, xml);
    });
    gui->RegisterElementFactory("button", [](Ro3::GuiDialog* owner, TiXmlElement* xml) -> Ro3::GuiElement* {
        return new Ro3::GuiButton(owner, xml);
    });
    // The game's button pictures and the chat's own scene, as the demo content draws them.
    std::vector<Ro3::Ptr<Ro3::Node>> scenes;
    for (const char* file : {"gui/gui", "xmpp/_skin"}) {
        Ro3::Ptr<Ro3::StreamLoader> loader;
        Ro3::StreamLoader::Start(loader, contentFiles.Get(), file, nullptr);
        if (loader == nullptr || loader->HasFailed()) {
            std::fprintf(stderr, "chat_client_shot: cannot load '%s'\n", file);
            return 1;
        }
        for (int32_t i = 0; i < loader->GetRoots().GetQuantity(); ++i)
            if (auto* node = dynamic_cast<Ro3::Node*>(loader->GetRoots()[i].Get())) {
                scenes.emplace_back(node);
                gui->RegisterScene(node);
            }
    }
    Ro3::Ptr<Ro3::FileIO> fontFiles(new Ro3::FileIO());
    fontFiles->AddSearchPath("/usr/share/fonts/truetype/dejavu/", false, false);
    if (gui->GetFontManager() != nullptr)
        gui->GetFontManager()->SetFileAccess(fontFiles.Get());

    int result = 0;
    {
        Ro3::XmppMode mode;
        mode.Initialize();
        mode.OnActivation(mode.GetStateHidden());
        Ro3::XmppManager& manager = *mode.GetManager();
        manager.ParseMessage(L"authSuccess " + ChatShotEntry(L"me@chat", L"Skier", 4, 1, L"Training for the cup"));
        const std::vector<std::wstring> names = {L"Anna",  L"Bruno", L"Carla", L"Dino",  L"Elsa",
                                                 L"Franz", L"Greta", L"Hugo",  L"Ingrid", L"Jonas"};
        const int subscriptions[] = {4, 4, 4, 4, 0, 1, 4, 2, 4, 4};
        const int presences[] = {1, 1, 2, 1, 1, 1, 0, 1, 0, 1};
        // Anna and Hugo play this game now, Dino another one.
        const int playing[] = {1, 0, 0, 2, 0, 0, 0, 1, 0, 0};
        // The games' icons come first, as the chat program sends them.
        const float skiColour[3] = {0.1f, 0.35f, 0.85f};
        const float golfColour[3] = {0.15f, 0.6f, 0.2f};
        manager.ParseMessage(L"gameIcons 2 " + Ro3::XmppMessageParser::MakeString(L"Ski") + L" " +
                             Ro3::XmppMessageParser::MakeString(L"Ski Racing") + L" " +
                             Ro3::XmppMessageParser::MakeString(ChatShotIcon(skiColour)) + L" 2 " +
                             Ro3::XmppMessageParser::MakeString(L"Golf") + L" " +
                             Ro3::XmppMessageParser::MakeString(L"Golf Tour") + L" " +
                             Ro3::XmppMessageParser::MakeString(ChatShotIcon(golfColour)));
        std::wstring roster = L"fullRoster";
        for (size_t i = 0; i < names.size(); ++i) {
            std::vector<std::wstring> games = {L"Ski"};
            if (names[i] == L"Dino")
                games.push_back(L"Golf");
            roster += L" " + ChatShotEntry(names[i] + L"@chat", names[i], subscriptions[i], presences[i], L"", games,
                                           playing[i]);
        }
        manager.ParseMessage(roster);
        // Every contact and the player have a picture: a disc of their own
        // colour, as the chat program sends pictures (each channel less 128).
        for (size_t i = 0; i < names.size(); ++i)
            manager.ReceivedAvatarUpdated(names[i] + L"@chat", ChatShotPicture(static_cast<int>(i)));
        manager.ReceivedAvatarChanged(ChatShotPicture(10));
        manager.ParseMessage(L"message " + Ro3::XmppMessageParser::MakeString(L"Anna@chat") + L" " +
                             Ro3::XmppMessageParser::MakeString(L"Race at eight?"));
        mode.ShowClient();
        Ro3::Xmpp::StateClient* client = mode.GetStateClient();
        if (client == nullptr || !mode.IsActiveType(Ro3::Xmpp::StateClient::TYPE)) {
            std::fprintf(stderr, "chat_client_shot: the client did not open\n");
            result = 1;
        }
        // The manager tells the application when it sorts the roster; the
        // application hands that on to the open modes, as the game does.
        std::vector<std::wstring> order;
        auto frame = [&]() {
            std::vector<std::wstring> now;
            for (const Ro3::XmppRosterEntry& entry : manager.GetRoster())
                now.push_back(entry.id);
            if (now != order) {
                order = now;
                Ro3::Xmpp::RosterChangedEvent changed(false);
                mode.HandleEvent(&changed);
            }
            application.time += 0.1;
            // The client's frame alone: no chat program listens here, and the
            // manager's link would drop the pairing it found closed.
            if (client != nullptr)
                client->Update(0.1);
            gui->Update();
            gl.textures->PrepareTextures();
            gl.renderer->SetBackgroundColor(Ro3::ColorRGB(0.72f, 0.75f, 0.80f));
            gl.renderer->ClearBuffers();
            if (client != nullptr && client->GetDialogStack() != nullptr)
                client->GetDialogStack()->Draw();
            gui->Draw();
        };
        for (int i = 0; result == 0 && i < 5; ++i) {
            // The application hands the manager's roster notices to the open modes.
            Ro3::Xmpp::RosterChangedEvent changed(false);
            mode.HandleEvent(&changed);
            frame();
        }
        std::vector<std::wstring> shownNames;
        Ro3::GuiDialog* pane = client != nullptr ? client->FindDialog("xmpp_roster_pane") : nullptr;
        for (int r = 0; pane != nullptr && r < 16; ++r) {
            auto* name =
                dynamic_cast<Ro3::GuiText*>(pane->FindElementById(("contact_displayname" + std::to_string(r)).c_str(), false));
            if (name != nullptr && name->GetParent() != nullptr && name->GetParent()->IsVisible())
                shownNames.push_back(name->GetText());
        }
        std::printf("rows:");
        for (const std::wstring& name : shownNames)
            std::printf(" %ls", name.c_str());
        std::printf("\nroster: %zu contacts, chat shown: %d\n", manager.GetRoster().size(),
                    client != nullptr ? client->GetShownPane() : -99);
        if (result == 0 && (manager.GetRoster().size() != names.size() || shownNames.size() != names.size())) {
            std::fprintf(stderr, "chat_client_shot: the roster shows %zu rows of %zu contacts\n", shownNames.size(),
                         manager.GetRoster().size());
            result = 1;
        }
        if (result == 0 && (client->GetShownPane() < 0 || client->FindDialog("xmpp_chat_pane") == nullptr)) {
            std::fprintf(stderr, "chat_client_shot: the arriving message opened no chat\n");
            result = 1;
        }
        // Elsa asks for the player's friendship: the player opens her
        // details with the pointer, as he would.
        int askingRow = -1;
        for (size_t r = 0; r < shownNames.size(); ++r)
            if (shownNames[r] == L"Elsa")
                askingRow = static_cast<int>(r);
        if (result == 0 && further == "approve") {
            if (askingRow < 0 || !ChatShotClick(*client->GetDialogStack(), pane,
                                                "contact_details_open" + std::to_string(askingRow))) {
                std::fprintf(stderr, "chat_client_shot: Elsa's row has no details button to press\n");
                result = 1;
            }
            for (int i = 0; result == 0 && i < 3; ++i)
                frame();
        }
        // Another pane in the chat's place, when asked for.
        if (result == 0 && !further.empty() && further != "approve") {
            if (further == "search")
                client->ShowSearchPane(true);
            else if (further == "preferences")
                client->ShowPrefPane(true);
            else if (further == "help")
                client->ShowHelpPane(true);
            else if (further == "races") {
                // Two group races on the demo track, in sun and in fresh snow,
                // at fixed times (milliseconds since 1970, UTC).
                manager.ParseMessage(L"groupRace 1 41 1 3 " + Ro3::XmppMessageParser::MakeString(L"Ski club") +
                                     L" 1797703200000 5400 0 0 " + Ro3::XmppMessageParser::MakeString(L""));
                manager.ParseMessage(L"groupRace 1 42 1 4 " + Ro3::XmppMessageParser::MakeString(L"Night owls") +
                                     L" 1797809400000 3600 0 0 " + Ro3::XmppMessageParser::MakeString(L""));
                client->ShowGroupRacePane(true);
            }
            if (client->GetShownPane() >= 0) {
                std::fprintf(stderr, "chat_client_shot: no pane '%s'\n", further.c_str());
                result = 1;
            }
            for (int i = 0; result == 0 && i < 3; ++i)
                frame();
            // A pane shows once its pictures have loaded: the group races'
            // weather pictures are files of the content.
            Ro3::GuiDialog* shown = client->FindDialog(further == "search"        ? "xmpp_search_pane"
                                                       : further == "preferences" ? "xmpp_pref_pane"
                                                       : further == "help"        ? "xmpp_help_pane"
                                                                                  : "xmpp_grouprace_pane");
            if (result == 0 && (shown == nullptr || shown->IsHidden())) {
                std::fprintf(stderr, "chat_client_shot: the pane '%s' is not shown\n", further.c_str());
                result = 1;
            }
        }
        if (result == 0) {
            frame();
            std::vector<uint8_t> pixels(static_cast<size_t>(kChatShotWidth) * kChatShotHeight * 3, 0);
            gl.renderer->GetFrameBuffer(pixels.data(), 0, 0, kChatShotWidth, kChatShotHeight);
            const long lit = SaveChatShot(pixels, screenshot);
            // The first row's contact as the picture shows it.
            auto* firstName = pane != nullptr ? dynamic_cast<Ro3::GuiText*>(pane->FindElementById("contact_displayname0", false))
                                              : nullptr;
            const std::wstring firstShown = firstName != nullptr ? firstName->GetText() : std::wstring();
            if (lit <= 0) {
                std::fprintf(stderr, "chat_client_shot: the picture was not written or shows nothing\n");
                result = 1;
            } else {
                std::printf("screenshot: %s (%d x %d)\n", screenshot.c_str(), kChatShotWidth, kChatShotHeight);
            }
            // The rows of the contacts who play show their game's icon: the
            // blue one of this game or the green one of the other; the rest none.
            for (int r = 0; result == 0 && pane != nullptr && r < static_cast<int>(shownNames.size()); ++r) {
                // Rows under an open details panel are hidden, and the rows
                // after it show the contacts two further on.
                auto* rowName = dynamic_cast<Ro3::GuiText*>(
                    pane->FindElementById(("contact_displayname" + std::to_string(r)).c_str(), false));
                if (rowName == nullptr || rowName->GetParent() == nullptr || !rowName->GetParent()->IsVisible())
                    continue;
                const std::wstring name = rowName->GetText();
                const int expected = name == L"Anna" || name == L"Hugo" ? 2 : name == L"Dino" ? 1 : -1;
                std::array<int, 3> icon{};
                const bool shown = ChatShotPictureCentre(pane, ("activegame" + std::to_string(r)).c_str(), pixels, icon);
                const bool right = expected < 0 ? !shown
                                                : shown && icon[static_cast<size_t>(expected)] > 120 &&
                                                      icon[static_cast<size_t>(expected)] >
                                                          icon[static_cast<size_t>(3 - expected)] + 60;
                if (shown)
                    std::printf("%ls plays: %d %d %d\n", name.c_str(), icon[0], icon[1], icon[2]);
                if (!right) {
                    std::fprintf(stderr, "chat_client_shot: %ls's row shows the wrong game icon\n", name.c_str());
                    result = 1;
                }
            }
            // The roster's slider runs in a dark groove, not on a white bar:
            // three quarters along, away from the handle at the top.
            if (result == 0 && further.empty()) {
                Ro3::GuiElement* groove = pane != nullptr ? pane->FindElementById("slider_track", false) : nullptr;
                std::array<int, 3> colour{};
                if (groove == nullptr || !groove->IsVisible()) {
                    std::fprintf(stderr, "chat_client_shot: the roster's slider has no groove\n");
                    result = 1;
                } else {
                    float x = 0.0f;
                    float y = 0.0f;
                    groove->GetAbsolutePosition(x, y);
                    const float ratio = static_cast<float>(kChatShotWidth) / static_cast<float>(kChatShotHeight);
                    const int px = static_cast<int>((x + groove->GetWidth() * 0.75f - (1.0f - ratio) / 2.0f) * kChatShotHeight);
                    const int py = static_cast<int>((y + groove->GetHeight() / 2.0f) * kChatShotHeight);
                    const size_t at =
                        (static_cast<size_t>(kChatShotHeight - 1 - py) * kChatShotWidth + static_cast<size_t>(px)) * 3;
                    colour = {pixels[at], pixels[at + 1], pixels[at + 2]};
                    std::printf("groove: %d %d %d\n", colour[0], colour[1], colour[2]);
                    if (colour[0] + colour[1] + colour[2] > 3 * 128) {
                        std::fprintf(stderr, "chat_client_shot: the roster's groove is a light bar\n");
                        result = 1;
                    }
                }
            }
            // The group races' rows name their groups beside their weather pictures.
            if (result == 0 && further == "races") {
                Ro3::GuiDialog* races = client->FindDialog("xmpp_grouprace_pane");
                auto* first = races != nullptr ? dynamic_cast<Ro3::GuiText*>(races->FindElementById("groupname0", false))
                                               : nullptr;
                std::array<int, 3> sun{};
                if (first == nullptr || first->GetText() != L"Ski club" ||
                    !ChatShotPictureCentre(races, "weather0", pixels, sun) ||
                    ChatShotPictureCentre(races, "weather2", pixels, sun)) {
                    std::fprintf(stderr, "chat_client_shot: the group races' rows are not filled\n");
                    result = 1;
                }
            }
            // The approval is drawn where the player looks: the answer
            // buttons lie in the pane beside Elsa's row, no more than the two
            // rows below it away, and show their captions; pressing "OK"
            // twice with the pointer approves her.
            if (result == 0 && further == "approve") {
                float paneX = 0.0f;
                float paneY = 0.0f;
                pane->GetAbsolutePosition(paneX, paneY);
                float rowX = 0.0f;
                float rowY = 0.0f;
                Ro3::GuiElement* row = pane->FindElementById(("contact_button" + std::to_string(askingRow)).c_str(), false);
                if (row != nullptr && row->GetParent() != nullptr)
                    row->GetParent()->GetAbsolutePosition(rowX, rowY);
                const float rowHeight = row != nullptr && row->GetParent() != nullptr ? row->GetParent()->GetHeight() : 0.0f;
                for (const char* id : {"contact_details_confirm", "contact_details_delete"}) {
                    auto* button = dynamic_cast<Ro3::GuiButton*>(pane->FindElementById(id, false));
                    bool shown = button != nullptr;
                    for (Ro3::GuiElement* up = button; shown && up != nullptr; up = up->GetParent())
                        shown = up->IsVisible();
                    float x = 0.0f;
                    float y = 0.0f;
                    if (shown)
                        button->GetAbsolutePosition(x, y);
                    const bool inPane = shown && x >= paneX && y >= paneY &&
                                        x + button->GetWidth() <= paneX + pane->GetWidth() &&
                                        y + button->GetHeight() <= paneY + pane->GetHeight();
                    const bool besideRow = shown && y >= rowY - 0.001f && y + button->GetHeight() <= rowY + 4.0f * rowHeight;
                    std::array<int, 3> centre{};
                    const bool drawn = ChatShotPictureCentre(pane, id, pixels, centre);
                    std::printf("%s at %.3f %.3f (row at %.3f, pane %.3f %.3f %.3f x %.3f): %s\n", id, x, y, rowY, paneX,
                                paneY, pane->GetWidth(), pane->GetHeight(),
                                button != nullptr ? Ro3::Utf8FromWide(button->GetText()).c_str() : "-");
                    if (!shown || !inPane || !besideRow || !drawn || button->GetText().empty()) {
                        std::fprintf(stderr, "chat_client_shot: '%s' is not drawn beside Elsa's row\n", id);
                        result = 1;
                    }
                }
                LogCapture sent(Ro3::gLogXmpp, Ro3::LOG_INFO);
                for (int press = 0; result == 0 && press < 2; ++press) {
                    if (!ChatShotClick(*client->GetDialogStack(), pane, "contact_details_confirm")) {
                        std::fprintf(stderr, "chat_client_shot: no 'OK' to press the %s time\n", press == 0 ? "first" : "second");
                        result = 1;
                    }
                    frame();
                }
                if (result == 0 && sent.Count(L"out: approve") != 1) {
                    std::fprintf(stderr, "chat_client_shot: pressing 'OK' twice did not approve Elsa\n");
                    result = 1;
                }
                // The keyboard does the same: with the chat closed (its input
                // takes Return while it is open), the opened panel has the
                // focus and Return twice answers.
                if (result == 0 && !ChatShotClick(*client->GetDialogStack(), client->FindDialog("xmpp_chat_pane"),
                                                  "close_pane")) {
                    std::fprintf(stderr, "chat_client_shot: the chat has no 'close_pane' to press\n");
                    result = 1;
                }
                frame();
                // Closing the chat sorts the roster again: Elsa's row is looked up anew.
                askingRow = -1;
                for (int r = 0; r < 10; ++r) {
                    auto* rowName = dynamic_cast<Ro3::GuiText*>(
                        pane->FindElementById(("contact_displayname" + std::to_string(r)).c_str(), false));
                    if (rowName != nullptr && rowName->GetText() == L"Elsa")
                        askingRow = r;
                }
                if (result == 0 && !ChatShotClick(*client->GetDialogStack(), pane,
                                                  "contact_details_open" + std::to_string(askingRow))) {
                    std::fprintf(stderr, "chat_client_shot: Elsa's details do not open again\n");
                    result = 1;
                }
                frame();
                for (int press = 0; result == 0 && press < 2; ++press) {
                    for (const bool down : {true, false}) {
                        constexpr int32_t kKeyboardDevice = 0;
                        constexpr int32_t kReturnKey = 17;
                        Ro3::Ptr<Ro3::KeyEvent> key(new Ro3::KeyEvent());
                        key->Set(kKeyboardDevice, kReturnKey, 0, down, nullptr);
                        client->GetDialogStack()->HandleInputEvent(key.Get());
                    }
                    frame();
                }
                if (result == 0 && sent.Count(L"out: approve") != 2) {
                    std::fprintf(stderr, "chat_client_shot: Return twice on the opened details did not approve Elsa\n");
                    result = 1;
                }
            }
            // Every shown text of the client stands inside its button and
            // its backing, as the game's screen checks want it.
            for (const char* id : {"xmpp_roster_pane", "xmpp_chat_pane", "xmpp_search_pane", "xmpp_pref_pane",
                                   "xmpp_help_pane", "xmpp_grouprace_pane"}) {
                Ro3::GuiDialog* shown = client->FindDialog(id);
                if (shown == nullptr || shown->IsHidden())
                    continue;
                for (const auto& finding : Ro3::ScreenChecks::CheckTextsInFrames(*shown)) {
                    std::fprintf(stderr, "chat_client_shot: %s\n", finding.second.c_str());
                    result = 1;
                }
            }
            // The first row shows its contact's picture at its centre: Anna's
            // red disc while her chat keeps her first; with the chat closed
            // for another pane the roster is sorted again, and the first
            // contact's disc shows there.
            std::array<int, 3> centre{};
            const auto named = std::find(names.begin(), names.end(), firstShown);
            if (result == 0 && (named == names.end() || !ChatShotPictureCentre(pane, "contact_img0", pixels, centre))) {
                std::fprintf(stderr, "chat_client_shot: the first row has no picture\n");
                result = 1;
            } else if (result == 0) {
                std::printf("first row's picture centre: %d %d %d\n", centre[0], centre[1], centre[2]);
                const std::vector<uint8_t> disc = ChatShotPicture(static_cast<int>(named - names.begin()));
                // The disc's centre pixel, each channel less 128 as the chat program sends it.
                const size_t at = (23 * 48 + 23) * 4;
                bool same = true;
                for (size_t c = 0; c < 3; ++c)
                    same = same && std::abs(centre[c] - (static_cast<int>(disc[at + c]) + 128) % 256) < 40;
                if (further.empty() && (centre[0] < 200 || centre[1] > 120 || centre[2] > 120))
                    same = false;
                if (!same) {
                    std::fprintf(stderr, "chat_client_shot: the first row's picture is not %ls's disc\n", firstShown.c_str());
                    result = 1;
                }
            }
        }
        mode.OnDeactivation();
        for (int i = 0; i < 10; ++i) {
            application.time += 0.5;
            gui->Update();
        }
    }
    system.SetGuiSystem(nullptr);
    system.renderer = nullptr;
    return result;
}
