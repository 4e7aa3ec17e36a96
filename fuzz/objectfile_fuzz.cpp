// Loads, links and saves again whatever object file it is given; the sample
// classes give the reader class attributes of every type to fill.
#include "ObjectFileFuzzing.h"
#include "support/ObjectFileSamples.h"

#include <cstddef>
#include <cstdint>

namespace ObjectfileFuzzLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return Ro3Fuzz::FuzzObjectFile(data, size, Ro3Fuzz::ObjectFileFuzzing());
}

} // namespace ObjectfileFuzzLocal
