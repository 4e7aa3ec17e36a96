// Loads, links and saves again whatever object file it is given; the sample
// classes give the reader class attributes of every type to fill.
#include "core/StartupPhases.h"
#include "core/Stream.h"
#include "tests/core/ObjectFileSamples.h"

#include <cstddef>
#include <cstdint>
#include <vector>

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
    if (out.Save(buffer, saved))
        delete[] buffer;
    for (int32_t i = 0; i < stream.GetOrderedQuantity(); ++i)
        Ro3Test::ReleaseTargets(*stream.GetOrdered(i));
    return 0;
}
