// The demo's recorded runs: the demo skier driven down the demo track by a
// fixed key script through the game's race mode and physics, each run kept
// as the race-record text the game and the game server exchange. The same
// script gives the same record bytes on every generation, since the physics
// is bit-identical from run to run.
//
//   records/demo_qualifying.txt  a qualifying run (credit 1, weather 3): what
//                                 a player submits and the validation replays
//   records/demo_training.txt     the same keys as a training run: a ghost
//
// The key script (content/game/runs/demo_run.keys) has lines
// "<frame> <key> <value>": the skier's frame at which the key (0 to 4) goes
// down (1) or up (0). A run that no longer reaches the finish (the physics
// changed) is still written, and named on standard error, so that the
// validation tests show it.
#include "content/generator/ContentParts.h"

#include "demos/DemoContentHost.h"
#include "net/records/PlayerInfo.h"
#include "profile/config/TrackReaders.h"
#include "profile/settings/SettingsEnvironment.h"
#include "race/mode/RaceMode.h"
#include "race/mode/RaceSkier.h"
#include "race/records/RaceData.h"
#include "race/records/RecordAppearance.h"
#include "scene/Node.h"
#include "skier/skier/Skier.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace ContentGenerator {

namespace {

struct ScriptedKey {
    int32_t frame;
    int32_t key;
    bool down;
};

constexpr int32_t kRecordedRunTrack = 1;
constexpr int32_t kRecordedRunWeather = 3;
// A run is at most three minutes of 0.02 s frames; the demo run takes about 30 s.
constexpr int kRecordedRunMostUpdates = 9000;
constexpr double kRecordedRunUpdateSeconds = 0.02;

// The ski settings of a run are the demo track's (its name and presets from
// the generated configuration), as a player's profile gives them in the game.
class RecordedRunSettings : public Ro3::SettingsEnvironment {
public:
    explicit RecordedRunSettings(Ro3::GameAppConfig* config) : mConfig(config) { Install(this); }
    ~RecordedRunSettings() override { Install(nullptr); }
    Ro3::GameAppConfig* GetConfig() override { return mConfig; }
    // A fixed time: nothing of a record may depend on when it was generated.
    int64_t GetCalendarSeconds() override { return 0; }

private:
    Ro3::GameAppConfig* mConfig;
};

bool ReadKeyScript(const std::string& path, std::vector<ScriptedKey>& keys)
{
    std::string text;
    if (!ReadFile(path, text)) {
        std::fprintf(stderr, "content_generator: no key script %s\n", path.c_str());
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    int32_t lastFrame = -1;
    while (std::getline(lines, line)) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        long frame = -1;
        long key = -1;
        long value = -1;
        fields >> frame >> key >> value;
        if (fields.fail() || frame < lastFrame || frame > 1000000 || key < 0 || key > 4 || (value != 0 && value != 1)) {
            std::fprintf(stderr, "content_generator: %s line %d is no \"frame key 0|1\"\n", path.c_str(), number);
            return false;
        }
        lastFrame = static_cast<int32_t>(frame);
        keys.push_back(ScriptedKey{static_cast<int32_t>(frame), static_cast<int32_t>(key), value == 1});
    }
    return !keys.empty();
}

// One run of the script in a race of the type; the record's text, empty when
// no run could be made.
Ro3::String RecordScriptedRun(Ro3::GameAppConfig* config, Ro3::TrackResource* track,
                              Ro3::SkierResource* skier, int32_t raceType, int32_t credit,
                              const std::vector<ScriptedKey>& keys, const char* name)
{
    using namespace Ro3;
    track->GetSceneRoot()->UpdateGS(0.0, true);
    RaceMode mode;
    mode.SetTrackId(kRecordedRunTrack);
    mode.SetWeatherId(kRecordedRunWeather);
    mode.SetRaceType(raceType);
    mode.SetTrackResource(track);
    mode.SetSkierResource(skier);
    // The course as the game's race reads it from the configuration: a run
    // replays to the same times only on the same start and checkpoints.
    String trackName, qualifyArea, tournamentArea;
    int32_t start = 0;
    int32_t benchmark = 0;
    std::vector<int32_t> positions;
    if (!ReadTrackDefinition(config, kRecordedRunTrack, kRecordedRunWeather, trackName, qualifyArea, tournamentArea,
                             start, positions, benchmark)) {
        std::fprintf(stderr, "content_generator: %s: the demo track's definition does not read\n", name);
        return String();
    }
    Array<float> checkpoints(0, 1);
    for (const int32_t position : positions)
        checkpoints.Append(static_cast<float>(position));
    mode.SetCourse(static_cast<float>(start), checkpoints);
    mode.InitFlags();
    Ptr<PlayerInfo> player = new PlayerInfo();
    player->SetNick(L"DemoRacer");
    Ptr<Object> look = RecordAppearance::NewAppearanceSettings();
    auto* racer = static_cast<RaceSkier*>(mode.CreatePlayerSkier(player.Get(), look.Get(), credit, 0));
    if (racer == nullptr || racer->GetSkier() == nullptr) {
        std::fprintf(stderr, "content_generator: %s: the skier could not be made\n", name);
        return String();
    }
    mode.SetFocusAvatar(racer);
    mode.StartPhysics();
    size_t next = 0;
    for (int update = 0; update < kRecordedRunMostUpdates; ++update) {
        RaceData* record = racer->GetRaceData();
        if (record == nullptr || record->GetFinishState() != RaceData::RACING)
            break;
        const int32_t frame = racer->GetSkier()->GetFrame();
        for (; next < keys.size() && keys[next].frame <= frame; ++next)
            racer->ApplyKeyInput(keys[next].key, keys[next].down);
        mode.Update(kRecordedRunUpdateSeconds);
    }
    Ptr<RaceData> record = racer->GetRaceData() != nullptr ? racer->GetRaceData()->Clone() : Ptr<RaceData>();
    if (!record)
        return String();
    if (record->GetFinishState() != RaceData::FINISHED)
        std::fprintf(stderr, "content_generator: %s does not reach the finish (state %d): the key script needs "
                     "recording again\n", name, record->GetFinishState());
    String text;
    if (!mode.SerializeRaceData(Ptr<RaceDataBase>(record.Get()), text))
        return String();
    std::printf("content_generator: %s %d ms, finish state %d\n", name, record->GetFinalTime(),
                record->GetFinishState());
    return text;
}

bool WriteRecordedRuns(const Context& context)
{
    std::vector<ScriptedKey> keys;
    if (!ReadKeyScript(context.sourceFolder + "game/runs/demo_run.keys", keys))
        return false;
    // The track and skier as the parts before this one wrote them.
    Ro3::DemoContentHost content(context.outputFolder);
    RecordedRunSettings settings(content.GetConfig());
    Ro3::Ptr<Ro3::TrackResource> track;
    Ro3::Ptr<Ro3::SkierResource> skier;
    if (!content.LoadTrackAndSkier(track, skier)) {
        std::fprintf(stderr, "content_generator: the demo track or skier did not load for the recorded runs\n");
        return false;
    }
    struct Run {
        const char* file;
        int32_t raceType;
        int32_t credit;
    };
    const Run runs[] = {{"records/demo_qualifying.txt", 2, 1}, {"records/demo_training.txt", 0, 0}};
    for (const Run& run : runs) {
        const Ro3::String text =
            RecordScriptedRun(content.GetConfig(), track.Get(), skier.Get(), run.raceType, run.credit, keys, run.file);
        if (text.IsEmpty() || !SaveBytes(context, run.file, text.GetText(), static_cast<size_t>(text.GetLength())))
            return false;
    }
    return true;
}

} // namespace

[[maybe_unused]] const bool gRecordedRuns = RegisterPart("records", 70, &WriteRecordedRuns);

} // namespace ContentGenerator
