// The race menus' dialogs of the demo content, laid out with the game's GUI
// settings and the DejaVu faces its font package is made of: rows filled with
// the longest texts the states write keep each text on one line, and the
// dialogs stay on the screen. A ranking whose columns were too narrow wrapped
// every text over several lines and grew above the top of the screen.
#include "core/files/FileIO.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/fonts/GuiFontManager.h"
#include "gui/stack/GuiStack.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "modestates/ModeStatesTestSupport.h"
#include "race/menus/RaceMenuSupport.h"
#include "render/NullRenderer.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace RaceMenuDialogsTestLocal {

using namespace Ro3;

// The game's GUI frame (settings, colours, fonts read from the installed
// DejaVu folder instead of the package) with the race menus' dialogs.
std::string RaceMenusDocument()
{
    const std::string content = std::string(Ro3Test::SourceDir()) + "/content/game/gui/";
    TiXmlDocument frame;
    TiXmlDocument dialogs;
    if (!frame.LoadFile((content + "gui.xml").c_str()) || !dialogs.LoadFile((content + "dialogs/racemenus.xml").c_str()))
        return std::string();
    TiXmlElement* root = frame.RootElement();
    for (TiXmlElement* font = root->FirstChildElement("font"); font != nullptr;
         font = font->NextSiblingElement("font")) {
        for (const char* face : {"normal", "bold", "italics", "bolditalics"}) {
            const char* value = font->Attribute(face);
            std::string file = value != nullptr ? value : "";
            const size_t slash = file.rfind('/');
            if (slash != std::string::npos)
                font->SetAttribute(face, file.substr(slash + 1).c_str());
        }
    }
    for (TiXmlElement* dialog = dialogs.RootElement()->FirstChildElement(); dialog != nullptr;
         dialog = dialog->NextSiblingElement())
        root->InsertEndChild(*dialog);
    TiXmlPrinter printer;
    frame.Accept(&printer);
    return printer.CStr();
}

// The game's English texts ("key = text" lines) as a string table document.
std::string RaceMenusStrings()
{
    std::ifstream in(std::string(Ro3Test::SourceDir()) + "/content/game/strings/en.txt");
    TiXmlDocument document;
    TiXmlElement* group =
        document.InsertEndChild(TiXmlElement("strings"))->InsertEndChild(TiXmlElement("group"))->ToElement();
    auto trim = [](const std::string& text) {
        const size_t first = text.find_first_not_of(" \t\r");
        return first == std::string::npos ? std::string()
                                          : text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
    };
    for (std::string line; std::getline(in, line);) {
        const std::string trimmed = trim(line);
        const size_t equals = trimmed.find('=');
        if (trimmed.empty() || trimmed[0] == '#' || equals == std::string::npos)
            continue;
        TiXmlElement entry("string");
        entry.SetAttribute("id", trim(trimmed.substr(0, equals)).c_str());
        entry.InsertEndChild(TiXmlText(trim(trimmed.substr(equals + 1)).c_str()));
        group->InsertEndChild(entry);
    }
    TiXmlPrinter printer;
    document.Accept(&printer);
    return printer.CStr();
}

class RaceMenuDialogs : public ::testing::Test {
protected:
    RaceMenuDialogs()
        : mDocument(RaceMenusDocument()), mStrings(RaceMenusStrings()), mScope(mDocument.c_str(), mStrings.c_str())
    {
        mScope.system.renderer = &mRenderer;
        // The camera makes the font manager.
        mScope.gui->SetupCamera();
        Ptr<FileIO> fonts(new FileIO());
        fonts->AddSearchPath("/usr/share/fonts/truetype/dejavu/", false, false);
        mFonts = fonts;
        if (mScope.gui->GetFontManager() != nullptr)
            mScope.gui->GetFontManager()->SetFileAccess(mFonts.Get());
        mStack = std::make_unique<GuiStack>(mScope.gui, "racemenus");
        mStack->Register();
        mScope.application.time = 1.0;
    }
    ~RaceMenuDialogs() override
    {
        mStack->Destroy();
        mStack.reset();
        mScope.system.renderer = nullptr;
    }

    GuiDialog* Open(const char* id)
    {
        GuiDialog* dialog = mStack->OpenDialog(id, -1, 0, String(), false);
        Settle();
        return dialog;
    }
    void Settle()
    {
        mScope.application.time += 1.0;
        mScope.gui->Update();
    }

    // Each text set as a state sets it, then every one of them on one line and
    // the dialog inside the screen.
    void ExpectOneLineEachOnScreen(GuiDialog* dialog, const std::vector<std::pair<std::string, std::wstring>>& texts)
    {
        ASSERT_NE(dialog, nullptr);
        for (const auto& [id, text] : texts)
            ASSERT_TRUE(RaceMenuSetText(dialog, id.c_str(), text)) << id;
        Settle();
        for (const auto& [id, text] : texts) {
            auto* element = dynamic_cast<GuiText*>(dialog->FindElementById(id.c_str(), false));
            ASSERT_NE(element, nullptr) << id;
            EXPECT_EQ(element->GetLineCount(), 1u) << dialog->GetId().GetText() << " " << id << " width "
                                                   << element->GetWidth();
        }
        float x = 0.0f;
        float y = 0.0f;
        dialog->GetAbsolutePosition(x, y);
        const float ratio = mScope.system.ratio;
        EXPECT_GE(y, 0.0f) << dialog->GetId().GetText() << " height " << dialog->GetHeight();
        EXPECT_LE(y + dialog->GetHeight(), 1.0f) << dialog->GetId().GetText();
        EXPECT_GE(x, (1.0f - ratio) / 2.0f - 0.001f) << dialog->GetId().GetText();
        EXPECT_LE(x + dialog->GetWidth(), (1.0f + ratio) / 2.0f + 0.001f) << dialog->GetId().GetText();
    }

    std::string mDocument;
    std::string mStrings;
    NullRenderer mRenderer{nullptr, nullptr};
    Ro3ModeStatesTest::Scope mScope;
    Ptr<FileIO> mFonts;
    std::unique_ptr<GuiStack> mStack;
};

// The texts the states write at their widest: a two-digit rank, a long nick,
// a developer's run (an hour more) and the player's percentage.
const std::wstring kRank = L"10.";
const std::wstring kNick = L"Racer9Racer9";
const std::wstring kTime = L" 60:30.030";
const std::wstring kPercent = L"100%";

TEST_F(RaceMenuDialogs, TheRankingBesideTheResultShowsTenFullRowsOnTheScreen)
{
    ASSERT_FALSE(mDocument.empty());
    std::vector<std::pair<std::string, std::wstring>> texts = {{"title", L"Ranking"}};
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        texts.push_back({"rank" + n, kRank});
        texts.push_back({"name" + n, kNick});
        texts.push_back({"time" + n, kTime});
        texts.push_back({"percent" + n, kPercent});
    }
    ExpectOneLineEachOnScreen(Open("ad_ranking_top"), texts);
}

// The result camera frames the skier in the middle of the screen: the result
// on the left and its ranking on the right leave that band free, so no row
// runs across the skier's head.
TEST_F(RaceMenuDialogs, TheResultAndItsRankingLeaveTheSkierInTheMiddleFree)
{
    ASSERT_FALSE(mDocument.empty());
    // Half the band the skier takes (arms and skis), in screen heights.
    constexpr float kSkierHalfWidth = 0.06f;
    GuiDialog* result = Open("race_result");
    GuiDialog* ranking = Open("ad_ranking_top");
    ASSERT_NE(result, nullptr);
    ASSERT_NE(ranking, nullptr);
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_TRUE(RaceMenuSetText(ranking, ("name" + n).c_str(), kNick));
        ASSERT_TRUE(RaceMenuSetText(ranking, ("time" + n).c_str(), kTime));
    }
    Settle();
    float x = 0.0f;
    float y = 0.0f;
    result->GetAbsolutePosition(x, y);
    EXPECT_LE(x + result->GetWidth(), 0.5f - kSkierHalfWidth);
    ranking->GetAbsolutePosition(x, y);
    EXPECT_GE(x, 0.5f + kSkierHalfWidth) << "the ranking starts " << (0.5f - x) * 768.0f
                                         << " pixels left of the middle";
}

TEST_F(RaceMenuDialogs, TheTrainingResultShowsTheRunAndTheGhostOnOneLineEach)
{
    ASSERT_FALSE(mDocument.empty());
    ExpectOneLineEachOnScreen(Open("race_result_train"), {{"rank0", L"1."},
                                                          {"name0", kNick},
                                                          {"time0", kTime},
                                                          {"rank1", L"2."},
                                                          {"name1", kNick},
                                                          {"time1", kTime}});
}

// The online race's start menu reaches its skis and friends pages through
// buttons of the start menu itself, beside the start, the ghost menu and the
// way back; its hardcore and starts-left lines have their places.
TEST_F(RaceMenuDialogs, TheStartMenuOffersTheSkisAndFriendsPagesBesideTheRaceAndTheGhost)
{
    ASSERT_FALSE(mDocument.empty());
    GuiDialog* menu = Open("race_startmenu");
    ASSERT_NE(menu, nullptr);
    std::vector<float> rows;
    for (const char* id : {"race", "ski", "friends", "ghost", "menu"}) {
        auto* button = dynamic_cast<GuiButton*>(menu->FindElementById(id, false));
        ASSERT_NE(button, nullptr) << id;
        float x = 0.0f;
        float y = 0.0f;
        button->GetAbsolutePosition(x, y);
        rows.push_back(y);
    }
    // One under the other, in this order.
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_GT(rows[i], rows[i - 1]) << i;
    // Blank until the race writes them, then one line each.
    EXPECT_EQ(RaceMenuGetText(menu, "hardcoremode"), L"");
    EXPECT_EQ(RaceMenuGetText(menu, "startsleft"), L"");
    ExpectOneLineEachOnScreen(menu, {{"hardcoremode", L"Hardcore race"}, {"startsleft", L"Starts left: 3"}});
}

} // namespace RaceMenuDialogsTestLocal
