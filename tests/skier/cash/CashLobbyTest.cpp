/*
 * Checks what the cash lobby shows for the matches the server lists. An update packet becomes an
 * event, CashMode stores its matches, and the lobby state draws them on its second page or in a
 * details dialog. The update has to be handled before the page is shown, and the lobby is
 * deactivated before the mode's avatars are removed.
 */
#include "skier/cash/CashLobbyStates.h"

#include "gui/dialogs/GuiDialog.h"
#include "gui/text/GuiText.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/protocol/HttpProtocolPacket.h"
#include "skier/cash/CashMode.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace CashLobbyTestLocal {

using namespace Ro3;

// The ids are the link to the lobby code and to the lookups below: a match at index i is shown in
// the element "match" followed by i.
const char* const kLobbyGui = "<gui><dialog id='startmenu_cash_lobby' width='0.8'>"
                              "<p id='match0' width='0.8'/><p id='match1' width='0.8'/><p id='match2' width='0.8'/>"
                              "<p id='match3' width='0.8'/><p id='match4' width='0.8'/><p id='nogames'/>"
                              "</dialog><dialog id='startmenu_cash_match' width='0.6'>"
                              "<p id='matchid_title'/><p id='matchid'/><p id='ante_title'/><p id='ante'/>"
                              "<button id='back'/></dialog></gui>";

// The text runs of an element: each with whether it is shown as it stands.
std::vector<std::pair<std::wstring, bool>> Runs(const GuiText* text)
{
    std::vector<std::pair<std::wstring, bool>> runs;
    for (const TextRun& run : text->GetRuns())
        runs.emplace_back(run.text, run.plain);
    return runs;
}

TEST(CashLobby, AMatchLineBreaksBeforeItsIdAndShowsTheServersValuesAsTheyStand)
{
    Ro3ModeStatesTest::Scope scope(kLobbyGui);
    CashMode mode;
    auto* lobby = new StateCashStartMenu();
    mode.RegisterState(lobby);
    HttpProtocolPacket packet;
    packet.Set("command", L"update");
    packet.Set("balance", L"20.00");
    packet.Set("ante0", L"1.00");
    packet.Set("matchid0", L"17");
    packet.Set("ma0", L"5.00");
    packet.Set("state0", L"racing");
    // The second match carries markup in its id and state, which must come out as literal
    // characters and not as a break or bold text.
    packet.Set("matchid1", L"<br/>18");
    packet.Set("ma1", L"1.00");
    packet.Set("state1", L"<b>won</b>");
    CashPushEventUpdate update(packet);
    ASSERT_TRUE(mode.HandleEvent(&update));
    ASSERT_EQ(2u, mode.GetMatches().size());
    lobby->OnActivation(nullptr);
    lobby->ShowPage(1);
    GuiDialog* dialog = nullptr;
    for (GuiDialog* open : lobby->GetOpenDialogs())
        if (open->GetId() == String("startmenu_cash_lobby"))
            dialog = open;
    ASSERT_NE(nullptr, dialog);
    for (int32_t row = 0; row < 2; ++row) {
        const CashUpdateInfo& match = mode.GetMatches()[row];
        auto* line = dynamic_cast<GuiText*>(dialog->FindElementById(("match" + std::to_string(row)).c_str(), false));
        ASSERT_NE(nullptr, line);
        // The break between the lines is read as a break; the server's
        // values, a "<br/>" among them, are text.
        const std::vector<std::pair<std::wstring, bool>> expected = {
            {L"Spiel um " + match.ante + L", " + match.state, true}, {L"<br/>", false}, {L"ID " + match.matchId, true}};
        // Row 0 gives "Spiel um 5.00, racing", a break and "ID 17". In row 1 the last run is "ID
        // <br/>18" and is marked plain, while the lobby's own break is not.
        EXPECT_EQ(expected, Runs(line)) << row;
    }
    lobby->OnDeactivation(nullptr);
    mode.RemoveAvatars();
}

// A match's details show its stake as a value beside the label "Ante", as
// its id stands beside "Match".
TEST(CashLobby, AMatchsDetailsShowTheStakeBesideItsLabel)
{
    // The second argument supplies the string table, so the label is found under dialog_ante.
    Ro3ModeStatesTest::Scope scope(kLobbyGui, "<strings><group><s id='dialog_ante'>Ante</s></group></strings>");
    CashMode mode;
    auto* lobby = new StateCashStartMenu();
    mode.RegisterState(lobby);
    HttpProtocolPacket packet;
    packet.Set("command", L"update");
    packet.Set("balance", L"20.00");
    // This ante differs from the match's own ma0 on purpose of the check: the details must show
    // 5.00, not 1.00.
    packet.Set("ante0", L"1.00");
    packet.Set("matchid0", L"17");
    packet.Set("ma0", L"5.00");
    packet.Set("state0", L"finished");
    CashPushEventUpdate update(packet);
    ASSERT_TRUE(mode.HandleEvent(&update));
    lobby->OnActivation(nullptr);
    lobby->ShowPage(1);
    // The argument is the index in the match list, not the match id 17. The details then become
    // the lobby's main dialog.
    lobby->ShowMatch(0);
    GuiDialog* details = lobby->GetMainDialog();
    ASSERT_NE(nullptr, details);
    ASSERT_EQ(details->GetId(), String("startmenu_cash_match"));
    auto text = [&](const char* id) {
        auto* element = dynamic_cast<GuiText*>(details->FindElementById(id, false));
        return element != nullptr ? element->GetText() : std::wstring(L"<none>");
    };
    EXPECT_EQ(text("ante_title"), L"Ante");
    EXPECT_EQ(text("ante"), L"5.00");
    EXPECT_EQ(text("matchid"), L"17");
    lobby->OnDeactivation(nullptr);
    mode.RemoveAvatars();
}

} // namespace CashLobbyTestLocal
