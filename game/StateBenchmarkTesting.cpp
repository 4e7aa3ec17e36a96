/*
 * Measures one frame rate for each started level: StartLevel resets the counters, Update gathers
 * frames and their time, then pauses the owning mode and hands it the result. The mode is looked
 * up through the state manager on each counted frame, and without one no time is gathered and
 * nothing is reported.
 */
#include "game/StateBenchmarkTesting.h"

#include "core/system/Log.h"
#include "game/BenchmarkMode.h"
#include "app/modes/StateManager.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/widgets/GuiSlider.h"

#include <cstdio>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateBenchmarkTesting, "StateBenchmarkTesting", ModeStateBase);

namespace {

BenchmarkMode* OwningBenchmarkMode(const StateMachineState& state)
{
    StateManager* manager = state.GetStateManager();
    return manager != nullptr ? dynamic_cast<BenchmarkMode*>(manager->GetOwner()) : nullptr;
}

} // namespace

void StateBenchmarkTesting::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    SetTextKey("benchmark_performance", "startup_performance");
    SetTextKey("benchmark_quality", "startup_quality");
    mDialog = OpenHud("benchmark", 0, 0, 0, 0.0f);
    // The dialog has to be open by now, because this call moves its progress slider.
    StartLevel();
}

void StateBenchmarkTesting::OnDeactivation(StateMachineState* next)
{
    if (mDialog != nullptr)
        CloseDialog(mDialog, 0);
    mDialog = nullptr;
    ModeStateBase::OnDeactivation(next);
}

void StateBenchmarkTesting::StartLevel()
{
    ++mLevelsStarted;
    mElapsed = 0.0;
    // From -5, five calls of Update bring the counter to 0 and return early; the sixth makes it 1
    // and is the first whose time is added.
    mFrames = -UNMEASURED_FRAMES;
    if (mDialog != nullptr) {
        if (auto* progress = dynamic_cast<GuiSlider*>(mDialog->FindElementById("progress", false)))
            progress->SetValue(static_cast<float>(mLevelsStarted), false);
    }
}

void StateBenchmarkTesting::Update(double frameTime)
{
    ModeStateBase::Update(frameTime);
    ++mFrames;
    if (mFrames < 1)
        return;
    BenchmarkMode* mode = OwningBenchmarkMode(*this);
    if (mode == nullptr)
        return;
    if (mode->IsPaused())
        mode->Resume();
    mElapsed += frameTime;
    if (mElapsed <= mode->GetMeasureSeconds())
        return;
    mode->Pause();
    const double fps = static_cast<double>(mFrames) / mElapsed;
    LogInfo("StateBenchmarkTesting: %f fps", fps);
    // The run's own report on the console: one line a measurement.
    std::printf("StateBenchmarkTesting: %f fps\n", fps);
    std::fflush(stdout);
    mode->OnMeasured(fps);
}

} // namespace Ro3
