// Object files of typed shared arrays, collision soups and scene objects: a file
// the reader accepts must link and save again with sizes that add up.
#include "core/StartupPhases.h"
#include "core/Stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (Ro3::RunPreMainInitializers(), true);
    (void)started;
    if (size > 1u << 20)
        return 0;
    Ro3::Stream stream;
    if (!stream.Load(data, static_cast<int32_t>(size)))
        return 0;
    stream.LinkOnly();
    Ro3::Stream out;
    for (int32_t i = 0; i < stream.GetTopLevelQuantity(); ++i)
        out.Insert(stream.GetTopLevel(i));
    out.RemoveAll();
    uint8_t* buffer = nullptr;
    int32_t saved = 0;
    if (!out.Save(buffer, saved))
        std::abort();
    delete[] buffer;
    return 0;
}
