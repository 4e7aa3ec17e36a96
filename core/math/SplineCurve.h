#pragma once
// A B-spline curve over [0, 1] with open or periodic, uniform or non-uniform
// knots. A closed curve (loop flag) repeats its first control points at the end
// of the point buffer so that the curve returns to its start. In float
// (SplineCurvef) and double (SplineCurved).
#include "core/math/MathTypes.h"
#include "core/math/ParametricCurve.h"
#include "core/math/SplineBasis.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class StreamBuffer;

template <class Real> class SplineCurve : public ParametricCurve<Real> {
public:
    // Copies `count` points and adds the replicas of a closed curve; the basis is
    // uniform. Invalid combinations (no points, degree below 1 or not below the
    // point count with replicas) are logged and give an empty curve whose
    // evaluation is the zero vector.
    SplineCurve(int32_t count, const Vector3<Real>* points, int32_t degree, bool loop, bool open);
    // The same points, replicas and loop flag, and a uniform basis of the source's
    // degree and open flag: a copy of a non-uniform curve has uniform knots.
    SplineCurve(const SplineCurve& other);
    SplineCurve& operator=(const SplineCurve&) = delete;
    ~SplineCurve() override = default;

    // The position and the requested derivatives (each output optional); the basis
    // is computed up to the highest derivative requested.
    void Evaluate(Real t, Vector3<Real>* position, Vector3<Real>* derivative1, Vector3<Real>* derivative2,
                  Vector3<Real>* derivative3) const;

    Vector3<Real> Position(Real t) const override;
    Vector3<Real> Derivative1(Real t) const override;
    Vector3<Real> Derivative2(Real t) const override;
    Vector3<Real> Derivative3(Real t) const override;
    // A spline does not measure its variation.
    Real Variation(Real t0, Real t1, const Vector3<Real>* p0, const Vector3<Real>* p1) const override;

    bool IsValid() const { return mBasis.IsValid(); }
    int32_t GetControlPointQuantity() const { return mCount; }
    int32_t GetReplicaQuantity() const { return mReplicas; }
    // Point i for 0 … count − 1 (replicas excluded); otherwise a vector of three
    // largest representable values.
    Vector3<Real> GetControlPoint(int32_t i) const;
    int32_t GetDegree() const { return mBasis.GetDegree(); }
    bool IsLoop() const { return mLoop; }
    bool IsOpen() const { return mBasis.IsOpen(); }
    bool IsUniform() const { return mBasis.IsUniform(); }
    Real GetKnot(int32_t i) const { return mBasis.GetKnot(i); }
    const SplineBasis<Real>& GetBasis() const { return mBasis; }

    // The replica count of a uniform curve: the degree for a closed periodic
    // curve, 1 for a closed open curve, 0 without the loop flag.
    static int32_t UniformReplicas(int32_t degree, bool loop, bool open);

    // The stream record (little-endian): control point count n and degree d
    // (int32), the loop, open and uniform flags (one byte each), n points of three
    // Reals, then the n − d + 1 values of knot access 0 … n − d (none when n < d).
    // A non-uniform curve thus stores its interior knots, a uniform one only
    // largest-value fillers.
    void Save(StreamBuffer& stream) const;
    // Reads a record and replaces this curve with it. A record whose degree its
    // points cannot carry (degree below 1, or not below the count with replicas),
    // or that runs past the end of the stream, is refused with a log line: false,
    // and the curve is left as it was.
    bool Load(StreamBuffer& stream);
    // Bytes that Save writes: 11 + n·3·sizeof(Real) + (n − d + 1)·sizeof(Real).
    int32_t GetDiskUsed() const;

    // Builds a curve from stored interior knots (count + replicas − degree − 1 of
    // them); the replica count is 1 for a closed curve, else 0.
    static SplineCurve* CreateNonUniform(int32_t count, const Vector3<Real>* points, int32_t degree, bool loop,
                                         const Real* interiorKnots);

private:
    SplineCurve();
    void SetPoints(int32_t count, const Vector3<Real>* points, int32_t replicas);

    int32_t mCount;
    std::vector<Vector3<Real>> mPoints;
    bool mLoop;
    SplineBasis<Real> mBasis;
    int32_t mReplicas;
};

extern template class SplineCurve<float>;
extern template class SplineCurve<double>;

using SplineCurvef = SplineCurve<float>;
using SplineCurved = SplineCurve<double>;

} // namespace Ro3
