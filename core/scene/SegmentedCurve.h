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

    // Queries on the sample table, in distances along the course (metres) and
    // curve parameters. A table with fewer samples than a query needs answers
    // the nearest defined case: the end point, 0 or false.

    // The point at a distance: the first sample before 0, the end point from the
    // length on, else interpolated between the two samples around it.
    Vector3<Real> GetPosition(Real distance) const;
    // The normalised direction at a parameter: the chord of the sample segment
    // holding it; away from the first and last three segments blended with the
    // neighbour segment towards the nearer sample, so that it turns smoothly.
    // False with fewer than 2 samples; a vanishing chord gives the zero vector.
    bool GetTangent(Real parameter, Vector3<Real>& direction) const;
    // How far along the course the point lies, found among the samples (every
    // 100th first, then 99 either side of the nearest) and projected on the
    // segment before or after the nearest one; with flat set in the x-z plane
    // only. An open course gives negative values before its start and values
    // above the length beyond its end; a closed one wraps into [0, length).
    Real GetDistanceAt(const Vector3<Real>& point, bool flat) const;
    // The distance of a parameter; an open course clamps to [0, length], on a
    // closed one every whole lap adds (or, below 0, takes away) a length.
    Real GetDistanceAtParameter(Real parameter) const;
    // The parameter at a distance. An open course returns a negative distance
    // as it is and maps one beyond the end to distance + 1 - length; a closed
    // one takes whole laps off, and a negative distance counts back from the
    // end of its lap (giving a negative parameter).
    Real GetParameterAt(Real distance) const;
    Vector3<Real> GetPositionAtParameter(Real parameter) const;
    // GetDistanceAt's distance turned into a parameter as GetParameterAt does,
    // except that a negative distance is returned as it is.
    Real GetParameterAtPoint(const Vector3<Real>& point, bool flat) const;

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
