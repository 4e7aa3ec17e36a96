#include "menu/OptionsStates.h"

#include "app/application/SoundChannelAccess.h"
#include "gui/widgets/GuiCheckBox.h"
#include "gui/widgets/GuiSlider.h"
#include "menu/MenuModeBase.h"
#include "modestates/ModeStatesTestSupport.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace OptionsStatesTestLocal {

using namespace Ro3;

const char* const kGui = "<gui>"
                         "<dialog id='mainmenu'><button id='play'/></dialog>"
                         "<dialog id='optionsmenu'><button id='sound'/><button id='application'/>"
                         "<button id='back'/></dialog>"
                         "<dialog id='optionssound'><slider id='global'/><slider id='avatar'/>"
                         "<slider id='effects'/><slider id='interface'/><slider id='music'/>"
                         "<button id='reset'/><button id='back'/></dialog>"
                         "<dialog id='optionsgame'><checkbox id='box_ask'/><checkbox id='show_ghost'/>"
                         "<button id='back'/></dialog>"
                         "<dialog id='background'/>"
                         "</gui>";

class RecordingMusic : public SoundChannelAccess {
public:
    void SetPlayFlag(bool) override {}
    void SetVolume(float volume) override { volumes.push_back(volume); }
    std::vector<float> volumes;
};

struct OptionsMenu {
    OptionsMenu() : scope(kGui), profiles(&host)
    {
        profiles.Load(ProfileTest::ParseDocument("<profiles active='p'><profile id='p'/></profiles>"));
        scope.application.profileConfig = &profiles;
        scope.application.menuMusic = &music;
        menu.Initialize();
        scope.application.OpenMode(&menu, nullptr);
        menu.GoToOptions();
    }
    ~OptionsMenu()
    {
        if (scope.application.IsModeOpen(&menu))
            scope.application.CloseMode(&menu);
        scope.application.profileConfig = nullptr;
        scope.application.menuMusic = nullptr;
    }
    ModeStateBase* Top() { return dynamic_cast<ModeStateBase*>(menu.GetTopState()); }
    GuiElement* Element(const char* id) { return Top()->GetMainDialog()->FindElementById(id, false); }
    void Press(const char* id) { Top()->OnElementAction(Element(id)); }
    Profile* Player() { return profiles.GetActiveProfile(); }

    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig profiles;
    RecordingMusic music;
    MenuModeBase menu;
};

TEST(OptionsStates, EachSliderStoresItsVolumeAndResetSetsAllToTheDefault)
{
    OptionsMenu options;
    options.Player()->SetEffectsVolume(0.25);
    options.Press("sound");
    ASSERT_STREQ(options.Top()->GetType().GetName(), "Ro3.Menu::StateOptionsSound");
    EXPECT_FLOAT_EQ(dynamic_cast<GuiSlider*>(options.Element("effects"))->GetValue(), 0.25f);

    struct Case {
        const char* slider;
        double (Profile::*get)();
    };
    const Case cases[] = {{"global", &Profile::GetGlobalVolume},       {"avatar", &Profile::GetAvatarVolume},
                          {"effects", &Profile::GetEffectsVolume},     {"interface", &Profile::GetInterfaceVolume},
                          {"music", &Profile::GetMusicVolume}};
    float value = 0.1f;
    for (const Case& c : cases) {
        auto* slider = dynamic_cast<GuiSlider*>(options.Element(c.slider));
        ASSERT_NE(slider, nullptr) << c.slider;
        slider->SetValue(value, false);
        options.Press(c.slider);
        EXPECT_FLOAT_EQ(static_cast<float>((options.Player()->*c.get)()), slider->GetValue()) << c.slider;
        value += 0.1f;
    }
    // Only the global slider reaches the sound renderer, only the music slider the menu music (at half).
    ASSERT_EQ(options.host.sound.volumes.size(), 1u);
    EXPECT_FLOAT_EQ(options.host.sound.volumes[0], 0.1f);
    ASSERT_EQ(options.music.volumes.size(), 1u);
    EXPECT_FLOAT_EQ(options.music.volumes[0], 0.25f);

    options.Press("reset");
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ((options.Player()->*c.get)(), 0.8) << c.slider;
        EXPECT_FLOAT_EQ(dynamic_cast<GuiSlider*>(options.Element(c.slider))->GetValue(), 0.8f) << c.slider;
    }
    EXPECT_FLOAT_EQ(options.host.sound.volumes.back(), 0.8f);
    EXPECT_FLOAT_EQ(options.music.volumes.back(), 0.4f);
    options.Press("back");
    EXPECT_STREQ(options.Top()->GetType().GetName(), "Ro3.Menu::StateOptions");
}

TEST(OptionsStates, TheGameSwitchesShowAndStoreTheProfilesOptions)
{
    OptionsMenu options;
    options.Player()->SetGameOption("show_ghost", true);
    options.Player()->SetGameOption("box_ask", false);
    options.Press("application");
    ASSERT_STREQ(options.Top()->GetType().GetName(), "Ro3.Menu::StateOptionsGame");
    auto* ghost = dynamic_cast<GuiCheckBox*>(options.Element("show_ghost"));
    auto* ask = dynamic_cast<GuiCheckBox*>(options.Element("box_ask"));
    ASSERT_NE(ghost, nullptr);
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(ghost->IsChecked());
    EXPECT_FALSE(ask->IsChecked());
    ghost->SetChecked(false);
    options.Press("show_ghost");
    ask->SetChecked(true);
    options.Press("box_ask");
    EXPECT_FALSE(options.Player()->GetGameOption("show_ghost"));
    EXPECT_TRUE(options.Player()->GetGameOption("box_ask"));
    options.Press("back");
    EXPECT_STREQ(options.Top()->GetType().GetName(), "Ro3.Menu::StateOptions");
    options.Press("back");
    EXPECT_STREQ(options.Top()->GetType().GetName(), "Ro3.Menu::StateMain");
}

} // namespace OptionsStatesTestLocal
