// The validation loop with hostile server answers: the input is the answer
// to "getuncheckedgames" (its rows are the jobs, each with a record text),
// and the byte before it arms the loop or not. Whatever the rows and their
// records, nothing may fault, every row the loop takes must be a sound one,
// and the loop must either report the run, skip it or fetch again.
#include "app/modes/Mode.h"
#include "app/modes/StateMachineState.h"
#include "core/objects/StartupPhases.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/protocol/CommandBatch.h"
#include "race/mode/RaceMode.h"
#include "race/validation/ValidationMode.h"
#include "race/validation/ValidationStates.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace ValidationAnswersFuzzLocal {

namespace {

const char* const kValidationGui =
    "<gui>"
    "<dialog id='background' width='1'/>"
    "<dialog id='networkbox' width='0.5'><p id='networkbox_message'/><p id='networkbox_retry'/>"
    "<button id='cancel'/><button id='retry'/><button id='okay'/></dialog>"
    "</gui>";

// The loop without its loading step; every job it takes is checked.
class FuzzedValidationMode : public Ro3::ValidationMode {
public:
    using Ro3::ValidationMode::ValidationMode;
    void OnActivation(Ro3::StateMachineState* initialState) override { Mode::OnActivation(initialState); }
    void ValidateJob(Ro3::ValidationJob* job) override
    {
        const char* reason = nullptr;
        if (job == nullptr || !Ro3::StateGetGames::IsJobSound(*job, reason))
            std::abort();
        ValidationMode::ValidateJob(job);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (Ro3::RunPreMainInitializers(), true);
    (void)started;
    if (size < 1 || size > (1u << 20))
        return 0;
    const bool armed = (data[0] & 1) != 0;
    Ro3ModeStatesTest::Scope scope(kValidationGui);
    Ro3::RaceMode race;
    race.SetTrackId(1);
    race.SetWeatherId(1);
    race.SetRaceType(2);
    FuzzedValidationMode mode(&race, 1, 1, -1, armed);
    mode.Initialize();
    mode.OnActivation(nullptr);
    mode.Start();
    if (scope.protocol->sent.empty())
        std::abort();
    const size_t before = scope.protocol->sent.size();
    const std::string answer = "getuncheckedgames;" + std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    scope.Answer(mode, mode.GetTopState(), answer);
    // Reported, skipped and fetched again, or shown an error: never stuck silent
    // with a job taken.
    if (scope.protocol->sent.size() < before)
        std::abort();
    mode.OnDeactivation();
    return 0;
}

} // namespace ValidationAnswersFuzzLocal
