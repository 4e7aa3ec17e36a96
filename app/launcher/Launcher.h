#pragma once
// The launcher's pages and what its buttons do: the main page, the
// configuration menu, the benchmark page with its frame-rate slider, the
// options page with one drop-down list per option of the system
// configuration, and the pages shown while and after a benchmark runs. It
// draws through a control layer, so the same logic runs in an SDL2 window and
// over a recording back end.
#include "app/launcher/DisplayMode.h"
#include "app/launcher/LauncherBase.h"
#include "app/launcher/TobFullscreen.h"
#include "core/text/String.h"
#include "platform/launcher/LauncherControls.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

class DisplayModeSource;
class FileIO;
class SystemConfig;

class Launcher : public LauncherBase, private LauncherEvents {
public:
    enum Page : int32_t {
        PAGE_MAIN = 0,
        PAGE_BENCHMARK_RUNNING = 1,
        PAGE_BENCHMARK_RESULT = 2,
        PAGE_CONFIG_MENU = 3,
        PAGE_BENCHMARK = 4,
        PAGE_OPTIONS = 6
    };
    enum ControlId : int32_t {
        ID_EXIT = 100,
        ID_CONFIGURE = 101,
        ID_PLAY = 102,
        ID_HELP = 103,
        ID_BACK = 104,
        ID_RESET = 105,
        ID_BENCHMARK = 106,
        ID_MANUAL = 110,
        ID_SLIDER = 111
    };
    static constexpr int32_t kClientWidth = 544;
    static constexpr int32_t kClientHeight = 380;

    // The controls stay the caller's; the option `developer` shows the
    // developer options. Display modes come from the source, or from SDL when
    // it is null; a given source must outlive the launcher.
    Launcher(CommandLineOptions* options, LauncherControls* controls, DisplayModeSource* modeSource = nullptr);
    ~Launcher() override;
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    int32_t Run(void* instance, StringTable* stringTable, Application* application, FileIO* fileAccess,
                BenchmarkRunner* benchmarkRunner, bool requirementsMet) override;
    bool SetFullscreenMode(const DisplayMode& mode) override;

    bool OnCommand(int32_t id) override;
    void OnTimer(int32_t timerId) override;
    void OnClose() override;
    // The picture with the overlay drawn over it (BackgroundComposer); empty
    // when the picture cannot be loaded.
    virtual LauncherBackground CreateBackground(const String& picture, FileIO* fileAccess, const String& overlay);

    int32_t GetPage() const { return mPage; }
    int32_t GetResult() const { return mResult; }
    int32_t GetFailureReason() const { return mFailureReason; }
    int32_t GetSliderPosition() const { return mSliderPosition; }
    const std::vector<DisplayMode>& GetResolutions() const { return mResolutions; }
    // Background index (0 to 4); empty when its overlay was missing or a
    // picture could not be loaded.
    LauncherBackground GetBackgroundPicture(int32_t index) const;
    // "MorvelundLauncher", with "-", the option `game`, "-" and the option
    // `edition` when the launcher was made with options.
    const std::wstring& GetWindowClassName() const { return mWindowClassName; }
    // The launcher in this process, or null; only one exists at a time.
    static Launcher* GetCurrent();

protected:
    // For a window of its own: the launcher keeps the controls for its life.
    Launcher(CommandLineOptions* options, std::unique_ptr<LauncherControls> controls,
             DisplayModeSource* modeSource = nullptr);
    LauncherControls* GetControls() const { return mControls; }
    void SetFailureReason(int32_t reason) { mFailureReason = reason; }

private:
    struct OptionList {
        String name;
        LauncherControl list = 0;
    };

    bool Initialize(SystemConfig* config, StringTable* strings);
    void BeginPage(int32_t page, int32_t background);
    void ShowMainPage();
    void ShowConfigMenu();
    void ShowBenchmarkPage();
    void ShowOptionsPage();
    void ShowBenchmarkRunning();
    bool ShowBenchmarkResult(bool ok);
    void SaveOptions();
    void RebuildDisplayModes();
    void StartBenchmark();
    // A fresh enumeration of the display's modes.
    std::unique_ptr<TobFullscreen> NewModeList() const;
    void FillList(LauncherControl list, const String& name, bool plainText);

    std::wstring Text(const String& key);
    std::wstring PrefixedText(const String& key) { return Text(mKeyPrefix + key); }
    LauncherControl AddLabelKey(int32_t x, int32_t y, int32_t w, int32_t h, const String& key, int32_t id);
    LauncherControl AddButtonKey(int32_t x, int32_t y, int32_t w, int32_t h, const String& key, int32_t id,
                                 bool isDefault);

    void CreateBackgrounds(FileIO* fileAccess);

    std::unique_ptr<LauncherControls> mOwnedControls;
    LauncherControls* mControls;
    DisplayModeSource* mModeSource;
    int32_t mFailureReason = 0;
    bool mFirstStart = false;
    String mPictureName = "textures/launcher.jpg";
    std::wstring mWindowClassName = L"MorvelundLauncher";
    int32_t mDeveloper = 0;
    Application* mApplication = nullptr;
    BenchmarkRunner* mBenchmarkRunner = nullptr;
    std::unique_ptr<TobFullscreen> mModes;
    LauncherBackground mBackgrounds[kLauncherBackgroundCount];
    int32_t mBackground = 0;
    // Keyed by the option's position in the list shown, written back by name:
    // the player's file and the definitions need not list options alike.
    std::map<int32_t, OptionList> mOptionLists;
    int32_t mBenchmarkTimer = -1;
    LauncherControl mResolutionList = 0;
    LauncherControl mColorDepthList = 0;
    LauncherControl mRefreshList = 0;
    LauncherControl mSlider = 0;
    int32_t mSliderMinimum = 0;
    int32_t mSliderMaximum = 2;
    int32_t mSliderPosition = 1;
    std::vector<DisplayMode> mResolutions;
    SystemConfig* mConfig = nullptr;
    StringTable* mStrings = nullptr;
    String mKeyPrefix;
    int32_t mPage = PAGE_MAIN;
    int32_t mResult = RESULT_QUIT;
};

} // namespace Ro3
