// Profiles per second through the profile store's load, on a file of 100,000
// players each stored twice (the second copy is reported and dropped), beside
// TinyXML's parse of the same text as the reference. The load must stay
// linear: the whole file within a second.
#include "profile/store/Profile.h"
#include "profile/store/ProfileConfig.h"
#include "profile/store/ProfileHost.h"

#include <benchmark/benchmark.h>

#include <string>

#include <tinyxml.h>

namespace {
// Number of distinct ids. The generated text holds twice as many profile elements, so the loaded
// count must equal kPlayers while both benchmarks report 2 * kPlayers items a round.
constexpr int kPlayers = 100000;

// Gives fixed answers only: null for the template, ad manager and sound renderer, country -1 and a
// clock that stays at 0.
class BenchHost : public Ro3::ProfileHost {
public:
    TiXmlDocument* LoadTemplate(const Ro3::String&) override { return nullptr; }
    Ro3::ProfileAdManager* GetAdManager() override { return nullptr; }
    Ro3::ProfileSoundRenderer* GetSoundRenderer() override { return nullptr; }
    int32_t GetDefaultPlayerCountry() override { return -1; }
    double GetTime() override { return 0.0; }
};

// Both creation hooks make a plain Ro3::Profile tied to this config, so the load is measured
// without any subclass's work.
class BenchProfileConfig : public Ro3::ProfileConfig {
public:
    explicit BenchProfileConfig(Ro3::ProfileHost* host) : Ro3::ProfileConfig(host) {}

protected:
    Ro3::Profile* CreateProfile(TiXmlElement* element, const Ro3::String& id) override
    {
        return new Ro3::Profile(this, element, id);
    }
    Ro3::Profile* CreateNewProfile(TiXmlElement* element, const Ro3::String& id) override
    {
        return new Ro3::Profile(this, element, id);
    }
};

// Built on the first call and kept, so both benchmarks parse the same string. The second copy
// starts only after the whole first one: the repeat of p0 comes 100,000 elements after the
// original, not beside it.
const std::string& ProfileText()
{
    static const std::string text = [] {
        std::string result = "<profiles active='p0'>";
        for (int copy = 0; copy < 2; ++copy)
            for (int i = 0; i < kPlayers; ++i)
                result += "<profile id='p" + std::to_string(i) + "'><player nickname='n" + std::to_string(i) +
                          "'/></profile>";
        result += "</profiles>";
        return result;
    }();
    return text;
}

void LoadProfilesEachStoredTwice(benchmark::State& state)
{
    BenchHost host;
    for (auto _ : state) {
        // Parsing and construction stay off the clock. Each round needs a new config, because the
        // count check below expects one load's profiles.
        state.PauseTiming();
        auto* document = new TiXmlDocument();
        document->Parse(ProfileText().c_str());
        auto* config = new BenchProfileConfig(&host);
        state.ResumeTiming();
        config->Load(document);
        benchmark::DoNotOptimize(config->GetProfileCount());
        state.PauseTiming();
        // Checked off the clock; 200,000 here would mean that the repeated ids were kept.
        if (config->GetProfileCount() != kPlayers)
            state.SkipWithError("wrong profile count");
        // Destroying the config with its profiles is also left out of the load time.
        delete config;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2 * kPlayers);
}
BENCHMARK(LoadProfilesEachStoredTwice)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void ParseTheSameTextReference(benchmark::State& state)
{
    for (auto _ : state) {
        // Local to the round, so building and freeing the element tree count in the reference time
        // along with the parse.
        TiXmlDocument document;
        document.Parse(ProfileText().c_str());
        benchmark::DoNotOptimize(document.FirstChildElement());
    }
    state.SetItemsProcessed(state.iterations() * 2 * kPlayers);
}
BENCHMARK(ParseTheSameTextReference)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace
