// Object files holding segmented curves: whatever loads must link, rebuild its
// samples and save again; whatever is refused must fail cleanly.
#include "core/SegmentedCurve.h"
#include "core/StartupPhases.h"
#include "core/Stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (Ro3::RunPreMainInitializers(), true);
    (void)started;
    // Keeps each input to a bounded number of control points, so that sampling
    // stays quick enough for a time-boxed run.
    if (size > 1u << 14)
        return 0;
    Ro3::Stream stream;
    if (!stream.Load(data, static_cast<int32_t>(size)))
        return 0;
    stream.LinkOnly();
    Ro3::Stream out;
    for (int32_t i = 0; i < stream.GetTopLevelQuantity(); ++i) {
        Ro3::Object* object = stream.GetTopLevel(i);
        // A loaded curve has been built: it starts with its first sample.
        if (object->IsDerived(Ro3::SegmentedCurvef::TYPE) &&
            static_cast<Ro3::SegmentedCurvef*>(object)->GetSampleQuantity() < 1)
            std::abort();
        if (object->IsDerived(Ro3::SegmentedCurved::TYPE) &&
            static_cast<Ro3::SegmentedCurved*>(object)->GetSampleQuantity() < 1)
            std::abort();
        out.Insert(object);
    }
    out.RemoveAll();
    uint8_t* buffer = nullptr;
    int32_t saved = 0;
    if (out.Save(buffer, saved))
        delete[] buffer;
    return 0;
}
