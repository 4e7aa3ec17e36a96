/*
 * Runs the launcher window: it fills the resolution list, opens the window, shows the main page
 * and then reacts to commands and timer ticks until the window closes. Every page is built from
 * scratch through BeginPage, and mPage decides what a command id means at that moment. Choices
 * travel from the combo boxes into the system configuration through SaveOptions, which first
 * brings colour depths and refresh rates in line with the chosen resolution. A benchmark is
 * started by a command and followed by a timer. Run returns mResult, which the handlers set before
 * they close the window.
 */
#include "app/launcher/Launcher.h"

#include "app/application/Application.h"
#include "app/launcher/BackgroundComposer.h"
#include "app/config/SystemConfig.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/BenchmarkRunner.h"
#include "app/text/StringTable.h"
#include "core/containers/Array.h"
#include "core/files/FileIO.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"

#include <cstring>
#include <string>

namespace Ro3 {

namespace {
// Points to the launcher constructed last; the destructor clears it only if it still points to the
// launcher being destroyed.
Launcher* gCurrentLauncher = nullptr;
} // namespace

Launcher::Launcher(CommandLineOptions* options, LauncherControls* controls, DisplayModeSource* modeSource)
    : mControls(controls)
    , mModeSource(modeSource)
{
    // The mode list is made here as well as in Initialize, because SetFullscreenMode uses mModes
    // without a check and may be called before Run.
    mModes = NewModeList();
    if (options != nullptr) {
        options->GetInt("developer", mDeveloper);
        String game;
        String edition;
        options->GetString("game", game);
        options->GetString("edition", edition);
        mWindowClassName += L"-" + WideFromLatin1(game) + L"-" + WideFromLatin1(edition);
    }
    gCurrentLauncher = this;
    LogDebug("Starting Launcher");
}

// The raw pointer goes to the other constructor first and ownership is taken afterwards; moving a
// unique_ptr does not change the address, so mControls stays valid.
Launcher::Launcher(CommandLineOptions* options, std::unique_ptr<LauncherControls> controls,
                   DisplayModeSource* modeSource)
    : Launcher(options, controls.get(), modeSource)
{
    mOwnedControls = std::move(controls);
}

Launcher::~Launcher()
{
    if (gCurrentLauncher == this)
        gCurrentLauncher = nullptr;
}

Launcher* Launcher::GetCurrent()
{
    return gCurrentLauncher;
}

std::unique_ptr<TobFullscreen> Launcher::NewModeList() const
{
    return mModeSource != nullptr ? std::make_unique<TobFullscreen>(mModeSource) : std::make_unique<TobFullscreen>();
}

bool Launcher::SetFullscreenMode(const DisplayMode& mode)
{
    // The lookup uses size, colour depth and frequency; the mode's fullscreen flag plays no part
    // in it.
    return mModes->SetMode(mModes->FindMode(mode.width, mode.height, mode.colorDepth, mode.frequency));
}

// Without a string table, or when the table has no such text, the key itself is shown, so a
// caption is still there to read.
std::wstring Launcher::Text(const String& key)
{
    std::wstring text;
    if (mStrings == nullptr || !mStrings->GetString(text, key))
        text = WideFromLatin1(key);
    return text;
}

LauncherControl Launcher::AddLabelKey(int32_t x, int32_t y, int32_t w, int32_t h, const String& key, int32_t id)
{
    std::wstring text = Text(key);
    // Turns the first "<br/>" of a label into a line break, the 5 being the length of that tag:
    // "a<br/>b" becomes two lines. Button captions do not pass through this step.
    const size_t lineBreak = text.find(L"<br/>");
    if (lineBreak != std::wstring::npos)
        text.replace(lineBreak, 5, L"\n");
    return mControls->AddLabel(x, y, w, h, text, id);
}

LauncherControl Launcher::AddButtonKey(int32_t x, int32_t y, int32_t w, int32_t h, const String& key, int32_t id,
                                       bool isDefault)
{
    return mControls->AddButton(x, y, w, h, Text(key), id, isDefault);
}

int32_t Launcher::Run(void*, StringTable* stringTable, Application* application, FileIO* fileAccess,
                      BenchmarkRunner* benchmarkRunner, bool requirementsMet)
{
    mBenchmarkRunner = benchmarkRunner;
    mApplication = application;
    // A missing application or a failed Initialize ends the run before any page is built; a
    // missing string table does not, since Text copes with null.
    if (application == nullptr || !Initialize(application->GetSystemConfig(), stringTable)) {
        mFailureReason = 4;
        return RESULT_NOT_SHOWN;
    }
    CreateBackgrounds(fileAccess);
    mFirstStart = application->IsFirstStart();
    // Quit is the result from the start, so a message loop that ends without a deciding command
    // counts as quitting.
    mResult = RESULT_QUIT;
    ShowMainPage();
    // Unmet requirements bring up a message over the main page; the launcher then carries on as
    // usual.
    if (!requirementsMet)
        mControls->ShowMessageBox(Text("minimum_requirements_failed_title"), Text("minimum_requirements_failed_text"));
    mControls->MessageLoop(this);
    mFirstStart = false;
    return mResult;
}

// Prepares one background per overlay number. Files are numbered from 1 and slots from 0, so
// launcher_overlay1.png belongs to slot 0, the main page's. Where the overlay is missing the slot
// becomes empty, and the empty background is passed to the controls too.
void Launcher::CreateBackgrounds(FileIO* fileAccess)
{
    const char* name = mPictureName.GetText() ? mPictureName.GetText() : "";
    const char* lastSlash = std::strrchr(name, '/');
    // Keeps the slash: "textures/launcher.jpg" gives "textures/", to which the overlay's name is
    // added.
    const String folder = lastSlash != nullptr ? String(std::string(name, lastSlash + 1).c_str()) : String("");
    for (int32_t i = 1; i <= kLauncherBackgroundCount; ++i) {
        const String overlay = FormatString("launcher_overlay%d.png", i);
        LauncherBackground& background = mBackgrounds[i - 1];
        background = nullptr;
        if (fileAccess != nullptr && fileAccess->Exists(String("textures/") + overlay))
            background = CreateBackground(mPictureName, fileAccess, folder + overlay);
        mControls->SetBackgroundPicture(i - 1, background);
    }
}

LauncherBackground Launcher::CreateBackground(const String& picture, FileIO* fileAccess, const String& overlay)
{
    // BackgroundComposer takes the file access by reference, so null has to be turned away here.
    if (fileAccess == nullptr)
        return nullptr;
    return BackgroundComposer::Create(picture, *fileAccess, overlay);
}

LauncherBackground Launcher::GetBackgroundPicture(int32_t index) const
{
    if (index < 0 || index >= kLauncherBackgroundCount)
        return nullptr;
    return mBackgrounds[index];
}

// Prepares the configuration and opens the window; false when there is no configuration or the
// window cannot be opened. mKeyPrefix must be set before the title is made, because PrefixedText
// reads it: "title" is looked up as "startup_title".
bool Launcher::Initialize(SystemConfig* config, StringTable* strings)
{
    if (config == nullptr) {
        LogError("Launcher::Initialize: no system configuration");
        return false;
    }
    mConfig = config;
    mStrings = strings;
    mKeyPrefix = "startup_";
    LogDebug("config dialog: checking resolutions");
    mModes = NewModeList();
    mModes->GetResolutions(mResolutions);
    mConfig->ClearOptionValues("resolution");
    // The option's values are added in the order of mResolutions, for example "1920 x 1080".
    // RebuildDisplayModes depends on that order when it uses the combo box's selection as an index
    // into mResolutions.
    for (const DisplayMode& size : mResolutions)
        mConfig->AddOptionValue("resolution", FormatString("%d x %d", size.width, size.height));
    LogDebug("config dialog: building display mode list");
    LogDebug("config dialog: Creating window");
    const std::wstring title = Text("windowtitle") + L" " + PrefixedText("title");
    if (!mControls->OpenWindow(kClientWidth, kClientHeight, title)) {
        LogWarning("No main window created");
        return false;
    }
    return true;
}

// Starts a page by removing the previous page's controls and forgetting their handles; 0 stands
// for a list or slider the page does not have. The colour depth and refresh handles are not reset
// here, so code that can lead to RebuildDisplayModes must zero them itself.
void Launcher::BeginPage(int32_t page, int32_t background)
{
    mPage = page;
    mBackground = background;
    mControls->ClearControls();
    mControls->SetBackground(background);
    mOptionLists.clear();
    mResolutionList = 0;
    mSlider = 0;
}

void Launcher::ShowMainPage()
{
    BeginPage(PAGE_MAIN, 0);
    mControls->SetFocus(AddButtonKey(290, 40, 200, 38, "startup_button_ok", ID_PLAY, true));
    AddButtonKey(290, 97, 200, 38, "startup_button_config", ID_CONFIGURE, false);
    AddButtonKey(290, 154, 200, 38, "startup_button_help", ID_HELP, false);
    AddButtonKey(290, 300, 200, 38, "startup_button_exit", ID_EXIT, false);
}

void Launcher::ShowConfigMenu()
{
    mColorDepthList = 0;
    mRefreshList = 0;
    BeginPage(PAGE_CONFIG_MENU, 1);
    AddLabelKey(290, 40, 200, 38, mKeyPrefix + "button_config", 10);
    mControls->SetFocus(AddButtonKey(290, 78, 200, 38, "startup_button_benchmark", ID_BENCHMARK, true));
    AddButtonKey(290, 136, 200, 38, "startup_button_manual", ID_MANUAL, false);
    AddButtonKey(290, 300, 200, 38, "dialog_back", ID_BACK, false);
}

// Fills a combo box with an option's values in their configured order, so that an item's index is
// also the option number SaveOptions writes back. Plain values appear as they are; others are
// translated, so value "on" of option "sound" is looked up as "startup_sound_on".
void Launcher::FillList(LauncherControl list, const String& name, bool plainText)
{
    Array<String> values = mConfig->GetOptionValues(name);
    for (int32_t i = 0; i < values.GetQuantity(); ++i) {
        if (plainText)
            mControls->AddComboItem(list, WideFromLatin1(values[i]));
        else
            mControls->AddComboItem(list, PrefixedText(name + "_" + values[i]));
    }
    int32_t selected = mConfig->GetSelectedOptionNr(name);
    // A stored selection outside the current values falls back to the first one.
    if (selected < 0 || selected >= values.GetQuantity())
        selected = 0;
    mControls->SetComboSelection(list, selected);
}

void Launcher::ShowBenchmarkPage()
{
    mColorDepthList = 0;
    mRefreshList = 0;
    BeginPage(PAGE_BENCHMARK, 3);
    const String prefix = mKeyPrefix;
    mControls->AddLabel(290, 40, 200, 38, Text(prefix + "button_config") + L" - " + Text(prefix + "button_benchmark"),
                        10);
    AddLabelKey(290, 78, 200, 25, prefix + "resolution", 0);
    mResolutionList = mControls->AddComboBox(290, 103, 200, 114);
    // The key 1 is used for logging only; saving goes by the name "resolution".
    mOptionLists[1] = OptionList{"resolution", mResolutionList};
    FillList(mResolutionList, "resolution", true);
    AddLabelKey(290, 141, 200, 25, prefix + "scenery", 0);
    mSliderMinimum = 0;
    mSliderMaximum = 2;
    // The slider returns to the middle each time this page is shown. The end at 0, labelled
    // performance, asks for the highest frame rate in StartBenchmark.
    mSliderPosition = 1;
    mSlider = mControls->AddSlider(290, 166, 200, 25, ID_SLIDER, mSliderMinimum, mSliderMaximum, mSliderPosition);
    AddLabelKey(290, 191, 100, 76, prefix + "performance", 0);
    AddLabelKey(390, 191, 100, 76, prefix + "quality", 3);
    mControls->SetFocus(AddButtonKey(290, 242, 200, 38, "dialog_play", ID_BENCHMARK, true));
    AddButtonKey(290, 300, 200, 38, "dialog_back", ID_BACK, false);
}

// Lays out one label and combo box per option, in two columns from ten options on. Hidden
// developer options still count towards the layout. The lists are filled from the configuration
// first, then RebuildDisplayModes replaces the depths and refresh rates with those of the selected
// resolution.
void Launcher::ShowOptionsPage()
{
    BeginPage(PAGE_OPTIONS, 2);
    mColorDepthList = 0;
    mRefreshList = 0;
    AddLabelKey(12, 12, 524, 75, "startup_manualhelp", 1);
    Array<String> ids = mConfig->GetOptionNames();
    const int32_t count = ids.GetQuantity();
    const bool twoColumns = count >= 10;
    const int32_t labelWidth = twoColumns ? 126 : 140;
    const int32_t rows = twoColumns ? (count + 1) / 2 : count;
    const int32_t columnX[2] = {twoColumns ? 10 : 127, 282};
    const int32_t columns = twoColumns ? 2 : 1;
    // Fewer rows start lower, half a row height for each row short of nine: 13 options make 7 rows
    // and start at 125, while 5 options in one column start at 150.
    const int32_t top = 100 + (9 - rows) * 25 / 2;
    int32_t position = 0;
    for (int32_t column = 0; column < columns; ++column) {
        const int32_t x = columnX[column];
        int32_t y = top;
        int32_t shown = 0;
        // The position runs on across both columns, while shown counts the rows of the current
        // one. A skipped developer option advances the position but neither shown nor y, so it
        // leaves no gap.
        for (; shown < rows && position < count; ++position) {
            LogInfo("handleId=%d", position);
            const String& id = ids[position];
            if (mDeveloper == 0 && std::strncmp(id.GetText() ? id.GetText() : "", "developer_", 10) == 0)
                continue;
            AddLabelKey(x, y, labelWidth, 20, mKeyPrefix + id, 1);
            LauncherControl list = mControls->AddComboBox(x + labelWidth, y - 1, labelWidth, 200);
            mOptionLists[position] = OptionList{id, list};
            // These three hold sizes and numbers, which need no translation.
            const bool plain = id == "resolution" || id == "colordepth" || id == "refresh";
            if (id == "resolution")
                mResolutionList = list;
            else if (id == "colordepth")
                mColorDepthList = list;
            else if (id == "refresh")
                mRefreshList = list;
            FillList(list, id, plain);
            y += 25;
            ++shown;
        }
    }
    // Must follow the loop: the resolution may be listed after colour depth or refresh rate, and
    // all three handles are needed.
    RebuildDisplayModes();
    mControls->SetFocus(AddButtonKey(20, 340, 140, 25, "startup_button_accept", ID_PLAY, true));
    AddButtonKey(205, 340, 140, 25, "startup_button_reset", ID_RESET, false);
    AddButtonKey(390, 340, 140, 25, "startup_button_cancel", ID_BACK, false);
}

void Launcher::ShowBenchmarkRunning()
{
    BeginPage(PAGE_BENCHMARK_RUNNING, 4);
    AddLabelKey(290, 40, 200, 190, mKeyPrefix + "auto_help", 1);
    AddButtonKey(290, 300, 200, 38, "startup_button_cancel", ID_BACK, false);
}

// Returns whether a page was shown. Success shows nothing and returns false, which tells OnTimer
// to close the window and play; a failed or cancelled benchmark gets a page whose button sends
// ID_PLAY.
bool Launcher::ShowBenchmarkResult(bool ok)
{
    if (ok)
        return false;
    BeginPage(PAGE_BENCHMARK_RESULT, 4);
    AddLabelKey(290, 40, 200, 190, mKeyPrefix + "result_bad", 0);
    mControls->SetFocus(AddButtonKey(290, 300, 200, 38, "startup_button_cancel", ID_PLAY, true));
    return true;
}

// Copies the selections on the page into the configuration without writing the file; callers
// follow with Save where that is wanted.
void Launcher::SaveOptions()
{
    LogDebug("Saving Options");
    // Comes first because it can refill the colour depth and refresh lists, and the selections
    // read below must refer to the new items.
    RebuildDisplayModes();
    for (const auto& [position, option] : mOptionLists) {
        const int32_t selection = mControls->GetComboSelection(option.list);
        LogInfo("SetSelectedNrOptionNr %d %d", position, selection);
        // An empty list has no selection; writing -1 would not name a value.
        if (selection >= 0)
            mConfig->SetSelectedOptionNr(option.name, selection);
    }
}

// Makes the colour depth and refresh values fit the selected resolution, both in the configuration
// and in the combo boxes if the page has them. It also runs on pages without these lists, where
// only the configuration is updated.
void Launcher::RebuildDisplayModes()
{
    LogDebug("Rebuilding displaymodes");
    LogDebug("Checking resolution");
    std::unique_ptr<TobFullscreen> modes = NewModeList();
    // A page without a resolution list, or a selection out of range, uses the first resolution;
    // with no resolutions at all the size is 0 x 0.
    int32_t r = mResolutionList != 0 ? mControls->GetComboSelection(mResolutionList) : 0;
    if (r < 0 || r >= static_cast<int32_t>(mResolutions.size()))
        r = 0;
    DisplayMode size = mResolutions.empty() ? DisplayMode() : mResolutions[r];
    int32_t depthIndex = -1;
    int32_t refreshIndex = -1;
    // The current picks go to the configuration before its values are cleared, because an index
    // has meaning only for the list it was taken from.
    if (mColorDepthList != 0) {
        depthIndex = mControls->GetComboSelection(mColorDepthList);
        if (depthIndex >= 0)
            mConfig->SetSelectedOptionNr("colordepth", depthIndex);
    }
    if (mRefreshList != 0) {
        refreshIndex = mControls->GetComboSelection(mRefreshList);
        if (refreshIndex >= 0)
            mConfig->SetSelectedOptionNr("refresh", refreshIndex);
    }
    const std::vector<int32_t> frequencies = modes->GetFrequencies(size.width, size.height);
    const std::vector<int32_t> depths = modes->GetColorDepths(size.width, size.height);
    mConfig->ClearOptionValues("colordepth");
    mConfig->ClearOptionValues("refresh");
    if (mRefreshList != 0)
        mControls->ClearComboBox(mRefreshList);
    if (mColorDepthList != 0)
        mControls->ClearComboBox(mColorDepthList);
    if (mConfig->IsOptionDefined("refresh")) {
        LogDebug("Retrieving %d frequencies", static_cast<int32_t>(frequencies.size()));
        for (int32_t frequency : frequencies) {
            const String text = FormatString("%d", frequency);
            mConfig->AddOptionValue("refresh", text);
            if (mRefreshList != 0)
                mControls->AddComboItem(mRefreshList, WideFromLatin1(text));
        }
        // The old index no longer applies, so the selected value is searched by its text: 75 is
        // item 1 in the list 60, 75 but item 0 in 75, 120.
        refreshIndex = -1;
        if (mRefreshList != 0)
            refreshIndex = mControls->FindComboItem(mRefreshList, WideFromLatin1(mConfig->GetSelectedOptionString("refresh")));
    }
    if (mConfig->IsOptionDefined("colordepth")) {
        LogDebug("Retrieving %d depths", static_cast<int32_t>(depths.size()));
        for (int32_t depth : depths) {
            const String text = FormatString("%d", depth);
            mConfig->AddOptionValue("colordepth", text);
            if (mColorDepthList != 0)
                mControls->AddComboItem(mColorDepthList, WideFromLatin1(text));
        }
        LogDebug("checking selected frequency/bpp");
        depthIndex = -1;
        if (mColorDepthList != 0)
            depthIndex =
                mControls->FindComboItem(mColorDepthList, WideFromLatin1(mConfig->GetSelectedOptionString("colordepth")));
    }
    LogDebug("setting selected frequency/bpp");
    // A value the new resolution does not offer gives way to the first item.
    if (depthIndex < 0)
        depthIndex = 0;
    if (refreshIndex < 0)
        refreshIndex = 0;
    if (mColorDepthList != 0)
        mControls->SetComboSelection(mColorDepthList, depthIndex);
    if (mRefreshList != 0)
        mControls->SetComboSelection(mRefreshList, refreshIndex);
}

void Launcher::StartBenchmark()
{
    SaveOptions();
    mConfig->Save();
    // The slider's range of 0 to 2 maps to target rates of 60, 40 and 20. The maximum also has its
    // value of 2 before the benchmark page was ever shown, so a first start from the main page
    // divides by 2 and gets 40.
    const int32_t targetFrameRate = 60 - (mSliderPosition * 40) / mSliderMaximum;
    if (mBenchmarkRunner != nullptr)
        mBenchmarkRunner->Start(targetFrameRate, String(""));
    // The id is kept so that OnTimer can tell this timer from others and stop it.
    mBenchmarkTimer = mControls->StartTimer(1);
    ShowBenchmarkRunning();
}

// Handles a button according to the page it was pressed on. Known ids return true even when the
// current page ignores them; others, ID_SLIDER among them, return false.
bool Launcher::OnCommand(int32_t id)
{
    switch (id) {
    case ID_EXIT:
        if (mPage == PAGE_MAIN) {
            mResult = RESULT_QUIT;
            mControls->CloseWindow();
        }
        return true;
    case ID_CONFIGURE:
        if (mPage == PAGE_MAIN)
            ShowConfigMenu();
        return true;
    case ID_PLAY:
        if (mPage == PAGE_MAIN) {
            // On a first start the play button runs the benchmark instead of closing the window.
            // The flag is cleared when the benchmark succeeds or the result page is left, so the
            // next press plays.
            if (mFirstStart) {
                // The main page has no such lists, and with the handles at 0 the rebuild inside
                // StartBenchmark does not touch combo boxes of an earlier page.
                mColorDepthList = 0;
                mRefreshList = 0;
                StartBenchmark();
            } else {
                mResult = RESULT_PLAY;
                mControls->CloseWindow();
            }
        } else if (mPage == PAGE_OPTIONS || mPage == PAGE_BENCHMARK_RESULT) {
            // Accepting the options and leaving the benchmark's result page share this path: save,
            // then return to the main page.
            mFirstStart = false;
            SaveOptions();
            mConfig->Save();
            ShowMainPage();
        }
        return true;
    case ID_HELP:
        mResult = RESULT_HELP;
        mControls->CloseWindow();
        return true;
    case ID_BACK:
        // The options page goes back to the main page, not to the configuration menu it was opened
        // from.
        if (mPage == PAGE_CONFIG_MENU || mPage == PAGE_OPTIONS)
            ShowMainPage();
        else if (mPage == PAGE_BENCHMARK)
            ShowConfigMenu();
        else if (mPage == PAGE_BENCHMARK_RUNNING) {
            // Cancelling a running benchmark stops it and shows the same page as a failed one.
            if (mBenchmarkRunner != nullptr)
                mBenchmarkRunner->Stop();
            ShowBenchmarkResult(false);
        }
        return true;
    case ID_RESET:
        if (mPage == PAGE_OPTIONS) {
            mConfig->ResetToDefaults();
            // Building the page again makes its lists show the selections after the reset.
            ShowOptionsPage();
        }
        return true;
    case ID_BENCHMARK:
        if (mPage == PAGE_CONFIG_MENU)
            ShowBenchmarkPage();
        else if (mPage == PAGE_BENCHMARK) {
            // Has to be read now: StartBenchmark computes the target rate from it and then
            // replaces the page, which removes the slider.
            if (mSlider != 0)
                mSliderPosition = mControls->GetSliderPosition(mSlider);
            StartBenchmark();
        }
        return true;
    case ID_MANUAL:
        if (mPage == PAGE_CONFIG_MENU) {
            mFirstStart = false;
            // The menu has no option lists, so this only refreshes the colour depth and refresh
            // values, for the first resolution, before the options page reads them.
            SaveOptions();
            ShowOptionsPage();
        }
        return true;
    default:
        return false;
    }
}

// Waits for the benchmark: ticks of other timers, or while it is still running, change nothing.
// Once it has finished the timer is stopped first, then the configuration is loaded again and the
// outcome decides between playing and the result page.
void Launcher::OnTimer(int32_t timerId)
{
    LogDebug("BenchmarkTimer: Update!");
    if (timerId != mBenchmarkTimer || mBenchmarkRunner == nullptr || !mBenchmarkRunner->IsFinished())
        return;
    mControls->StopTimer(mBenchmarkTimer);
    if (mApplication != nullptr) {
        mApplication->LoadSystemConfig();
        // The pointer is fetched again after the reload; if there is none, the launcher keeps the
        // one it has.
        if (SystemConfig* reloaded = mApplication->GetSystemConfig())
            mConfig = reloaded;
    }
    const bool ok = !mBenchmarkRunner->HasFailed();
    if (!ShowBenchmarkResult(ok)) {
        mFirstStart = false;
        mResult = RESULT_PLAY;
        mControls->CloseWindow();
    }
}

// Closing the window means quitting from whatever page is shown, replacing any result set before.
void Launcher::OnClose()
{
    mResult = RESULT_QUIT;
    mControls->CloseWindow();
}

} // namespace Ro3
