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
//   chat_client_shot --content DIR --screenshot FILE.png [--pane search|preferences|help|races]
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
#include "scene/Node.h"
#include "modestates/ModeStatesTestSupport.h"

#include <png.h>
#include <tinyxml.h>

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

// The chat dialogs under a GUI root with the demo's fonts, as the game's GUI
// document gives them.
std::string ChatShotGuiText(TiXmlDocument& dialogs)
{
    std::string text = "<gui camera=\"parallel\" aspect=\"1\" animationIn=\"none\" animationOut=\"none\" "
                       "fontName=\"main\" fontSize=\"0.03\" textShadow=\"shadow\">"
                       "<color id=\"white\" rgb=\"FFFFFFFF\"/><color id=\"text\" ref=\"white\"/>"
                       "<color id=\"shadow\" rgb=\"00000080\"/>"
                       "<font id=\"main\" normal=\"DejaVuSans\" bold=\"DejaVuSans-Bold\" fallback=\"main\"/>";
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
        std::fprintf(stderr, "usage: chat_client_shot --content DIR --screenshot FILE.png [--pane search|preferences|help|races]\n");
        return 2;
    }
    Ro3::RunPreMainInitializers();
    TiXmlDocument dialogs;
    TiXmlDocument strings;
    if (!ReadChatShotFile(content + "/xmpp/xmppgui.xml", dialogs) ||
        !ReadChatShotFile(content + "/xmpp/xmppstrings.xml", strings))
        return 1;
    TiXmlDocument document;
    document.Parse(ChatShotGuiText(dialogs).c_str(), nullptr, TIXML_ENCODING_UTF8);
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
        auto frame = [&]() {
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
        // Another pane in the chat's place, when asked for.
        if (result == 0 && !further.empty()) {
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
            if (lit <= 0) {
                std::fprintf(stderr, "chat_client_shot: the picture was not written or shows nothing\n");
                result = 1;
            } else {
                std::printf("screenshot: %s (%d x %d)\n", screenshot.c_str(), kChatShotWidth, kChatShotHeight);
            }
            // The rows of the contacts who play show their game's icon: the
            // blue one of this game or the green one of the other; the rest none.
            for (int r = 0; result == 0 && pane != nullptr && r < static_cast<int>(shownNames.size()); ++r) {
                const std::wstring& name = shownNames[static_cast<size_t>(r)];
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
            // The first row shows Anna's picture, a red disc, at its centre.
            std::array<int, 3> centre{};
            if (result == 0 && !ChatShotPictureCentre(pane, "contact_img0", pixels, centre)) {
                std::fprintf(stderr, "chat_client_shot: the first row has no picture\n");
                result = 1;
            } else if (result == 0) {
                std::printf("first row's picture centre: %d %d %d\n", centre[0], centre[1], centre[2]);
                if (centre[0] < 200 || centre[1] > 120 || centre[2] > 120) {
                    std::fprintf(stderr, "chat_client_shot: the first row's picture is not Anna's red disc\n");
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
