#pragma once
// What the mode-state tests share: a test system with a GUI system read from a
// document text, an application and a command line the test chooses; the
// GUI's dialog and button factories; dialogs that show at once; a game
// protocol whose batches the test answers by hand; a mode that records the
// elements that reach it; and push events built from key-value pairs.
#include "app/modes/Mode.h"
#include "app/modes/StateMachineState.h"
#include "app/modes/StateManager.h"
#include "app/startup/CommandLineOptions.h"
#include "app/text/StringTable.h"
#include "gui/GuiDialogTestSupport.h"
#include "gui/stack/GuiStackServices.h"
#include "net/app/ApplicationNetworkHost.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/HttpProtocol.h"
#include "net/protocol/HttpProtocolPacket.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/NetworkHost.h"
#include "net/protocol/ProtocolCommand.h"

#include <tinyxml.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Ro3ModeStatesTest {

// The GUI test system with the program's command line the test gives.
class CommandLineSystem : public Ro3GuiTest::GuiTestSystem {
public:
    void GetCommandLine(Ro3::String& out) override { out = commandLine.c_str(); }
    std::string commandLine = "/opt/game/bin/game -game Ski";
};

// The game's protocol, except that flushed batches stay here for the test to
// answer; it counts flushes and cancels.
class ManualProtocol : public Ro3::HttpProtocol {
public:
    void QueueCommand(Ro3::ProtocolCommand* command) override
    {
        if (!queued)
            queued = std::make_unique<Ro3::CommandBatch>();
        queued->Add(command);
    }
    void Flush(Ro3::StateMachineState*) override
    {
        if (!queued)
            queued = std::make_unique<Ro3::CommandBatch>();
        sent.push_back(std::move(queued));
        ++flushes;
    }
    void Cancel() override { ++cancels; }
    bool IsBusy() override { return busy; }

    std::unique_ptr<Ro3::CommandBatch> queued;
    std::vector<std::unique_ptr<Ro3::CommandBatch>> sent;
    int flushes = 0;
    int cancels = 0;
    bool busy = false;
};

// A mode that records the ids of the elements that reach it.
class RecordingMode : public Ro3::Mode {
public:
    void OnElementAction(Ro3::GuiElement* element) override { actions.push_back(element->GetId().GetText()); }
    std::vector<std::string> actions;
};

// The system, GUI and application of one test, with the game protocol
// installed and the stack factory in place; dialogs show without waiting.
class Scope {
public:
    explicit Scope(const char* guiXml, const char* stringsXml = "<strings><group/></strings>") : pending(false)
    {
        Ro3::InstallGuiStackServices();
        document.Parse(guiXml);
        strings.Parse(stringsXml, nullptr, TIXML_ENCODING_UTF8);
        previous = Ro3::GetSystem();
        Ro3::SetSystem(nullptr);
        auto* table = new Ro3::StringTable(strings.RootElement());
        table->Build();
        Ro3::CommandLineOptions options("game -game Ski -installation 00112233445566778899aabbccddeeff");
        system.Initialize(nullptr, &options, table, nullptr, &application);
        gui = new Ro3::GuiSystem();
        system.SetGuiSystem(gui);
        gui->Initialize(document.RootElement(), nullptr);
        gui->RegisterDialogFactory("dialog", [](Ro3::GuiStack* stack, TiXmlElement* xml) -> Ro3::GuiElement* {
            return new Ro3::GuiDialog(stack, xml);
        });
        gui->RegisterElementFactory("button", [](Ro3::GuiDialog* owner, TiXmlElement* xml) -> Ro3::GuiElement* {
            return new Ro3::GuiButton(owner, xml);
        });
        protocol = new ManualProtocol();
        system.SetProtocol(protocol);
        previousHost = Ro3::GetNetworkHost();
        Ro3::SetNetworkHost(&Ro3::GetApplicationNetworkHost());
    }
    ~Scope()
    {
        Ro3::SetNetworkHost(previousHost);
        Ro3::SetSystem(previous);
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // Answers the last flushed batch with the text ("name;errorcode[;message]"
    // lines) and hands it to the mode as the session's event for the state.
    void Answer(Ro3::Mode& mode, Ro3::StateMachineState* state, const std::string& answer, int32_t sessionError = 0)
    {
        Ro3::CommandBatch* batch = protocol->sent.back().get();
        batch->ParseResponse(reinterpret_cast<const uint8_t*>(answer.data()), static_cast<int32_t>(answer.size()));
        Ro3::SessionEvent event(batch, &mode, state);
        if (sessionError != 0)
            event.SetError(sessionError, L"");
        mode.HandleEvent(&event);
    }

    Ro3GuiTest::GuiTestApplication application;
    TiXmlDocument document;
    TiXmlDocument strings;
    CommandLineSystem system;
    Ro3::GuiSystem* gui = nullptr;
    Ro3::System* previous = nullptr;
    ManualProtocol* protocol = nullptr;
    Ro3::NetworkHost* previousHost = nullptr;
    Ro3GuiTest::TexturesPending pending;
};

inline Ro3::GuiElement* FindElement(Ro3::GuiDialog* dialog, const char* id)
{
    return dialog != nullptr ? dialog->FindElementById(id, false) : nullptr;
}

inline std::vector<std::string> DialogIds(const std::vector<Ro3::GuiDialog*>& dialogs)
{
    std::vector<std::string> ids;
    for (Ro3::GuiDialog* dialog : dialogs)
        ids.push_back(dialog->GetId().GetText());
    return ids;
}

// A push event of the type from the key-value pairs.
template <class T> std::unique_ptr<T> MakePush(std::initializer_list<std::pair<const char*, const wchar_t*>> values)
{
    Ro3::HttpProtocolPacket packet;
    for (const auto& [key, value] : values)
        packet.Set(key, value);
    return std::make_unique<T>(packet);
}

} // namespace Ro3ModeStatesTest
