#pragma once
// A spline curve together with its resampling into a polyline whose consecutive
// points lie one fixed chord distance apart, each sample remembering the curve
// parameter at which it lies, so that distances along the curve become arithmetic
// on the sample index. The race course's track curve is one. In float
// (SegmentedCurvef, "Ro3.SegmentedCurvef") and double (SegmentedCurved,
// "Ro3.SegmentedCurved") with the same steps and constants.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/math/SplineCurve.h"
#include "core/objects/Object.h"

#include <cstdint>

namespace Ro3 {

template <class Real> class SegmentedCurve : public Object {
    RO3_DECLARE_RTTI
public:
    // The most samples one curve may have. A race course is a few kilometres
    // sampled every metre or so, a few thousand samples; 2^20 is far above that,
    // yet keeps one curve to about 16 MB of samples (32 MB in double). Without a
    // cap a record of a few bytes (a tiny spacing on a long curve) would ask for
    // millions of samples, and seconds to compute them.
    static constexpr int32_t MAX_SAMPLES = 1 << 20;

    // Empty: no samples, no curve.
    SegmentedCurve();
    ~SegmentedCurve() override;

    // Keeps a copy of the curve (uniform knots, see SplineCurve's copy) and
    // samples it: sample k lies k spacings along the polyline, sample parameters
    // increase strictly from 0, and the end point lies less than one spacing past
    // the last sample. Earlier samples are discarded first. A spacing that is not
    // positive and finite, or a curve that would need more than MAX_SAMPLES
    // samples (its length holds at least MAX_SAMPLES spacings, or the sampling
    // reaches the cap), is refused with a log line: false, and nothing changes.
    bool Build(const SplineCurve<Real>& curve, Real spacing);

    // True when the kept curve's basis is open (parameters and distances clamp to
    // the ends); false for a periodic basis (they wrap: a closed course). True
    // while no curve is kept.
    bool IsOpen() const;

    // Samples (x, y, z, t): a point of the curve and its parameter.
    const Array<Vector4<Real>>& GetSamples() const { return mSamples; }
    int32_t GetSampleQuantity() const { return mSamples.GetQuantity(); }
    const Vector3<Real>& GetEndPoint() const { return mEndPoint; }
    // (samples − 1) × spacing + the distance from the last sample to the end point.
    Real GetLength() const { return mLength; }
    Real GetSpacing() const { return mSpacing; }
    // Null until built or loaded.
    const SplineCurve<Real>* GetCurve() const { return mCurve; }
    const Vector3<Real>& GetStartDerivative() const { return mStartDerivative; }
    const Vector3<Real>& GetEndDerivative() const { return mEndDerivative; }

    // A constant, whatever the number of samples: 132 for float, 200 for double.
    int32_t GetMemoryUsed() const override;

    // Record body after the Object part: (files older than 1.3 only) an int32 that
    // is read and ignored, the spacing, then the kept curve's record. Samples, end
    // point, length and derivatives are not stored: loading rebuilds them. A
    // curve record that cannot be read, a spacing that is not positive, or a
    // curve that Build refuses for its number of samples fails the load with a
    // log line.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    static bool IsUsableSpacing(Real spacing);
    // The length of a polyline through points of the curve: never more than the
    // curve's, so a curve refused for it surely asks for too many samples.
    static double PolylineLength(const SplineCurve<Real>& curve);

    Array<Vector4<Real>> mSamples;
    Vector3<Real> mEndPoint;
    Real mLength;
    Real mSpacing;
    SplineCurve<Real>* mCurve;
    Vector3<Real> mStartDerivative;
    Vector3<Real> mEndDerivative;
};

template <> Rtti SegmentedCurve<float>::TYPE;
template <> Rtti SegmentedCurve<double>::TYPE;
extern template class SegmentedCurve<float>;
extern template class SegmentedCurve<double>;

using SegmentedCurvef = SegmentedCurve<float>;
using SegmentedCurved = SegmentedCurve<double>;

} // namespace Ro3
