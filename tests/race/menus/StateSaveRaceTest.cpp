/*
 * Checks the form that stores a finished run under a name in the player's profile. The fixture
 * opens the result state and pushes the form over it with the run's text, so leaving the form
 * shows the result again. A test then types a name or keeps the proposed one, clicks through the
 * message and question boxes, and compares the stored text or the number of profile saves.
 */
#include "race/menus/StateSaveRace.h"

#include "race/menus/RaceMenusTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace StateSaveRaceTestLocal {

using namespace Ro3;
using namespace Ro3RaceMenusTest;

struct SaveForm : MenuRace {
    SaveForm()
    {
        mode.raceType = 0;
        Open(mode.GetStateFinished());
        mode.PushSaveRace("UkFDRQ==");
    }
    // ASSERT_NE needs a void function, and its failure leaves just this helper: the calling test
    // runs on.
    void Type(const wchar_t* name)
    {
        auto* input = dynamic_cast<GuiInput*>(Element("saveas_value"));
        ASSERT_NE(input, nullptr);
        input->SetText(name, false);
    }
    // The result of GetRace is not looked at: a name without a run shows as a text that stayed
    // empty.
    String Stored(const char* name)
    {
        String text;
        Player()->GetRace("gro", 1, name, text);
        return text;
    }
};

TEST(StateSaveRace, TheFirstProposedNameIsTheRaceTypeTextAndOne)
{
    LogCapture quiet;
    SaveForm form;
    ASSERT_EQ(form.Top(), "Ro3::Race.StateSaveRace");
    EXPECT_EQ(form.MainDialog(), "race_saverace");
    EXPECT_EQ(form.Text("saveas_value"), L"Run1");
    ASSERT_TRUE(form.Click("save"));
    EXPECT_STREQ(form.Stored("Run1").GetText(), "UkFDRQ==");
    EXPECT_EQ(form.Text("messagebox_message"), L"Saved");
    EXPECT_EQ(form.profiles.saves, 1);
    // "okay" after a successful save goes back to the result.
    ASSERT_TRUE(form.Click("okay"));
    EXPECT_EQ(form.Top(), "Ro3::Race.StateFinished");
}

TEST(StateSaveRace, AnExistingNameIsOnlyOverwrittenAfterTheQuestion)
{
    LogCapture quiet;
    SaveForm form;
    // The run is stored while the form is already open, so the name has to be looked up at the
    // click on "save", not when the form opens.
    ASSERT_TRUE(form.Player()->SetRace("gro", 1, "best", "T0xE"));
    form.Type(L"best");
    ASSERT_TRUE(form.Click("save"));
    EXPECT_EQ(form.Text("question_message"), L"Overwrite best?");
    EXPECT_STREQ(form.Stored("best").GetText(), "T0xE");
    // "no" goes back to the form with the name as it was.
    ASSERT_TRUE(form.Click("no"));
    EXPECT_EQ(form.Element("question_message"), nullptr);
    EXPECT_EQ(form.Text("saveas_value"), L"best");
    EXPECT_STREQ(form.Stored("best").GetText(), "T0xE");
    ASSERT_TRUE(form.Click("save"));
    ASSERT_TRUE(form.Click("yes"));
    EXPECT_STREQ(form.Stored("best").GetText(), "UkFDRQ==");
    ASSERT_TRUE(form.Click("okay"));
    EXPECT_EQ(form.Top(), "Ro3::Race.StateFinished");
}

TEST(StateSaveRace, AFailedSaveSaysSoAndKeepsTheForm)
{
    LogCapture quiet;
    SaveForm form;
    form.profiles.saveWorks = false;
    ASSERT_TRUE(form.Click("save"));
    // The string table has no text for the key: the key itself shows.
    EXPECT_EQ(form.Text("messagebox_message"), L"message_saveracefailed");
    ASSERT_TRUE(form.Click("okay"));
    EXPECT_EQ(form.Top(), "Ro3::Race.StateSaveRace");
    EXPECT_EQ(form.MainDialog(), "race_saverace");
    EXPECT_TRUE(quiet.Contains("could not be saved"));
}

TEST(StateSaveRace, AnEmptyNameOrAnEmptyRunIsNotStored)
{
    LogCapture quiet;
    SaveForm form;
    form.Type(L"");
    ASSERT_TRUE(form.Click("save"));
    EXPECT_EQ(form.Text("messagebox_message"), L"message_noemptyfields");
    EXPECT_EQ(form.profiles.saves, 0);
    // The message box lies over the form, so it is closed first; "close" then leaves the form
    // itself.
    form.Click("okay");
    form.Click("close");
    EXPECT_EQ(form.Top(), "Ro3::Race.StateFinished");
    // A race mode without the player's run hands over an empty text.
    form.mode.PushSaveRace("");
    // No name is typed here: the failure message, not the one for empty fields, shows that the
    // form has a name again and the empty run is what was refused.
    ASSERT_TRUE(form.Click("save"));
    EXPECT_EQ(form.Text("messagebox_message"), L"message_saveracefailed");
    EXPECT_STREQ(form.Stored("Run1").GetText(), "");
}

} // namespace StateSaveRaceTestLocal
