/*
 * Checks the helpers that open message boxes and look up or fill in menu texts, against a tiny GUI
 * and string table written into each test. The box test needs an active state, since a box opens
 * on a state and may become its main dialog.
 */
#include "race/menus/RaceMenuSupport.h"

#include "gui/text/GuiText.h"
#include "modestates/ModeStateBase.h"
#include "modestates/ModeStatesTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace RaceMenuSupportTestLocal {

using namespace Ro3;

class BoxState : public ModeStateBase {
    RO3_DECLARE_RTTI
};
RO3_IMPLEMENT_RTTI(BoxState, "Test.RaceMenuBoxState", ModeStateBase);

TEST(RaceMenuSupport, ABoxShowsServerTextAsItStandsUnderEitherElementName)
{
    LogCapture quiet;
    // The two dialogs name their text differently, plain "message" in one and the dialog's id plus
    // "_message" in the other, so both lookups are exercised.
    Ro3ModeStatesTest::Scope scope("<gui><dialog id='background' width='1'/>"
                                   "<dialog id='messagebox' width='0.5'><p id='message'/></dialog>"
                                   "<dialog id='question' width='0.5'><p id='question_message'/></dialog></gui>");
    Ro3ModeStatesTest::RecordingMode mode;
    auto* state = new BoxState();
    mode.RegisterState(state);
    mode.OnActivation(state);
    GuiDialog* box = RaceMenuOpenBox(state, "messagebox", L"<b>rank 3</b>", true);
    auto* text = dynamic_cast<GuiText*>(Ro3ModeStatesTest::FindElement(box, "message"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), L"<b>rank 3</b>");
    EXPECT_EQ(state->GetMainDialog(), box);
    // With false as the last argument the new box leaves the main dialog alone, which is checked
    // below.
    GuiDialog* question = RaceMenuOpenBox(state, "question", L"again?", false);
    text = dynamic_cast<GuiText*>(Ro3ModeStatesTest::FindElement(question, "question_message"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), L"again?");
    EXPECT_EQ(state->GetMainDialog(), box);
    EXPECT_EQ(RaceMenuOpenBox(state, "missing", L"x", false), nullptr);
    mode.OnDeactivation();
}

TEST(RaceMenuSupport, EveryTokenIsReplacedAndAMissingTextShowsItsKey)
{
    // The replacement contains the token itself: the search must go on behind the inserted text,
    // or it would find its own output again and not end.
    EXPECT_EQ(RaceMenuReplaceAll(L"[id] and [id]", L"[id]", L"[id][id]"), L"[id][id] and [id][id]");
    // An empty token matches at every position, so it has to leave the text unchanged.
    EXPECT_EQ(RaceMenuReplaceAll(L"none", L"", L"x"), L"none");
    LogCapture quiet;
    Ro3ModeStatesTest::Scope scope("<gui/>", "<strings><group><s id='known'>Known</s></group></strings>");
    EXPECT_EQ(RaceMenuText("known"), L"Known");
    EXPECT_EQ(RaceMenuText("message_saveracefailed"), L"message_saveracefailed");
    EXPECT_EQ(RaceMenuTextOrEmpty("message_saveracefailed"), L"");
}

} // namespace RaceMenuSupportTestLocal
