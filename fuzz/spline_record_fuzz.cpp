// Spline curve records from arbitrary bytes: a refused record must leave the curve
// as it was, an accepted one must evaluate and save back at its own disk size.
#include "core/math/SplineCurve.h"
#include "core/streams/StreamBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace SplineRecordFuzzLocal {

namespace {

template <class Real> void LoadOne(const uint8_t* data, size_t size)
{
    const Ro3::Vector3<Real> points[3] = {Ro3::Vector3<Real>(0, 0, 0), Ro3::Vector3<Real>(1, 0, 0),
                                          Ro3::Vector3<Real>(2, 0, 0)};
    Ro3::SplineCurve<Real> curve(3, points, 2, false, false);
    Ro3::StreamBuffer stream;
    stream.BeginLoad(data, static_cast<int32_t>(size));
    if (!curve.Load(stream)) {
        if (curve.GetControlPointQuantity() != 3 || curve.GetDegree() != 2)
            std::abort();
        return;
    }
    for (Real t : {Real(-0.5), Real(0), Real(0.3), Real(0.999), Real(1), Real(1.7)}) {
        Ro3::Vector3<Real> position, d1, d2, d3;
        curve.Evaluate(t, &position, &d1, &d2, &d3);
    }
    Ro3::StreamBuffer out;
    if (!out.BeginSave(curve.GetDiskUsed()))
        std::abort();
    curve.Save(out);
    if (out.HasOverrun() || out.GetPosition() != out.GetEnd())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    LoadOne<float>(data, size);
    LoadOne<double>(data, size);
    return 0;
}

} // namespace SplineRecordFuzzLocal
