// Object files holding segmented curves: whatever loads must link, rebuild its
// samples and save again; whatever is refused must fail cleanly.
#include "ObjectFileFuzzing.h"

#include "core/scene/SegmentedCurve.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace SegmentedCurveFuzzLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ro3Fuzz::ObjectFileFuzzing how;
    // Each curve's samples are capped by the class itself; bounding the input
    // also bounds how many curves one input can ask to sample.
    how.maxSize = 1u << 14;
    how.checkTopLevel = [](Ro3::Object& object) {
        // A loaded curve has been built: it starts with its first sample.
        if (object.IsDerived(Ro3::SegmentedCurvef::TYPE) &&
            static_cast<Ro3::SegmentedCurvef&>(object).GetSampleQuantity() < 1)
            std::abort();
        if (object.IsDerived(Ro3::SegmentedCurved::TYPE) &&
            static_cast<Ro3::SegmentedCurved&>(object).GetSampleQuantity() < 1)
            std::abort();
    };
    return Ro3Fuzz::FuzzObjectFile(data, size, how);
}

} // namespace SegmentedCurveFuzzLocal
