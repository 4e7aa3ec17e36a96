// Loads, links and saves again whatever object file it is given; the sample
// classes give the reader class attributes of every type to fill.
#include "ObjectFileFuzzing.h"
#include "support/ObjectFileSamples.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ro3Fuzz::ObjectFileFuzzing how;
    // The samples' pointers form cycles; cutting them lets the objects go.
    how.afterSave = [](Ro3::Stream& stream) {
        for (int32_t i = 0; i < stream.GetOrderedQuantity(); ++i)
            Ro3Test::ReleaseTargets(*stream.GetOrdered(i));
    };
    return Ro3Fuzz::FuzzObjectFile(data, size, how);
}
