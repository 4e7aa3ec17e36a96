// Object files holding segmented curves: whatever loads must link, rebuild its
// samples and save again; whatever is refused must fail cleanly.
#include "ObjectFileFuzzing.h"

#include "core/scene/SegmentedCurve.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ro3Fuzz::ObjectFileFuzzing how;
    // Keeps each input to a bounded number of control points, so that sampling
    // stays quick enough for a time-boxed run.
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
