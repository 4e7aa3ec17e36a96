// Input comes from SDL's events, which are not ours: any keys, buttons,
// positions, motion, wheel and axis values, any device kinds and time stamps,
// focus losses and overflows, played through the input manager and the
// key-state table in any order. No table index may leave its table, no
// table may be made for a kind that does not exist, and no event may appear
// that nothing queued.
#include "InputEventScript.h"
#include "core/objects/StartupPhases.h"

#include <cstdint>
#include <cstdlib>

namespace InputEventsFuzzLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (Ro3::RunPreMainInitializers(), true);
    (void)started;
    // Scripts of a few thousand records say all there is to say.
    if (size > 64 * 1024)
        return 0;
    Ro3Fuzz::InputScriptPlayer player;
    if (!player.Play(data, size))
        std::abort();
    return 0;
}

} // namespace InputEventsFuzzLocal
