/*
 * Evaluates a curve as the sum of control points weighted by the basis functions, and stores it to
 * and loads it from a stream. The public constructor, CreateNonUniform and Load follow one order:
 * work out the replicas, create a basis for count + replicas points, and only on success call
 * SetPoints, so that basis and point buffer agree in size. The position and derivative methods go
 * through Evaluate, which overwrites the tables inside the basis; a curve must therefore not be
 * evaluated from two threads at once.
 */
#include "core/math/SplineCurve.h"

#include "core/streams/StreamBuffer.h"
#include "core/system/Log.h"

#include <cstddef>

namespace Ro3 {

template <class Real> int32_t SplineCurve<Real>::UniformReplicas(int32_t degree, bool loop, bool open)
{
    if (!loop)
        return 0;
    // A clamped curve ends on its last control point, so repeating the first one closes it. A
    // periodic curve needs as many shared points as its degree for its end to join its start: 4
    // points of degree 3 become 7.
    return open ? 1 : degree;
}

template <class Real> SplineCurve<Real>::SplineCurve() : ParametricCurve<Real>(Real(0), Real(1)), mCount(0), mLoop(false), mReplicas(0) {}

template <class Real>
SplineCurve<Real>::SplineCurve(int32_t count, const Vector3<Real>* points, int32_t degree, bool loop, bool open)
    : SplineCurve()
{
    mLoop = loop;
    if (count < 1 || points == nullptr || count > SplineBasis<Real>::MAX_QUANTITY) {
        LogError("SplineCurve::SplineCurve: %d control points refused", count);
        return;
    }
    const int32_t replicas = UniformReplicas(degree, loop, open);
    // On refusal the points are not stored either, so the count stays 0 and matches the empty
    // basis.
    if (!mBasis.CreateUniform(count + replicas, degree, open))
        return;
    SetPoints(count, points, replicas);
}

template <class Real>
SplineCurve<Real>::SplineCurve(const SplineCurve& other)
    : ParametricCurve<Real>(other), mCount(other.mCount), mPoints(other.mPoints), mLoop(other.mLoop),
      mReplicas(other.mReplicas)
{
    // The sum is the size of the copied point buffer. An empty source is skipped and leaves the
    // default empty basis.
    if (other.mBasis.IsValid())
        mBasis.CreateUniform(mCount + mReplicas, other.mBasis.GetDegree(), other.mBasis.IsOpen());
}

template <class Real>
SplineCurve<Real>* SplineCurve<Real>::CreateNonUniform(int32_t count, const Vector3<Real>* points, int32_t degree,
                                                       bool loop, const Real* interiorKnots)
{
    // The caller owns the returned curve. Refused input gives an empty curve instead of null, so
    // the result has to be checked with IsValid.
    SplineCurve* curve = new SplineCurve();
    curve->mLoop = loop;
    if (count < 1 || points == nullptr || count > SplineBasis<Real>::MAX_QUANTITY) {
        LogError("SplineCurve::CreateNonUniform: %d control points refused", count);
        return curve;
    }
    // CreateFromKnots makes an open basis, for which one repeated point closes the curve.
    const int32_t replicas = loop ? 1 : 0;
    if (curve->mBasis.CreateFromKnots(count + replicas, degree, interiorKnots))
        curve->SetPoints(count, points, replicas);
    return curve;
}

template <class Real> void SplineCurve<Real>::SetPoints(int32_t count, const Vector3<Real>* points, int32_t replicas)
{
    mCount = count;
    mReplicas = replicas;
    // The source must not point into mPoints, which is being replaced here.
    mPoints.assign(points, points + count);
    // The remainder matters when there are more replicas than points: 2 points with 3 replicas are
    // stored as 0, 1, 0, 1, 0.
    for (int32_t i = 0; i < replicas; ++i)
        mPoints.push_back(points[i % count]);
}

template <class Real> Vector3<Real> SplineCurve<Real>::GetControlPoint(int32_t i) const
{
    if (i >= 0 && i < mCount)
        return mPoints[i];
    const Real largest = Math<Real>::MAX_REAL;
    return Vector3<Real>(largest, largest, largest);
}

template <class Real>
void SplineCurve<Real>::Evaluate(Real t, Vector3<Real>* position, Vector3<Real>* derivative1,
                                 Vector3<Real>* derivative2, Vector3<Real>* derivative3) const
{
    // The last requested output decides, so the highest order wins even when lower ones are left
    // out.
    int32_t order = 0;
    if (derivative1)
        order = 1;
    if (derivative2)
        order = 2;
    if (derivative3)
        order = 3;
    int32_t minIndex = 0, maxIndex = -1;
    mBasis.Compute(t, order, minIndex, maxIndex);

    // The basis never names more points than the buffer holds; an empty curve has
    // an empty range.
    const int32_t last = static_cast<int32_t>(mPoints.size()) - 1;
    if (maxIndex > last)
        maxIndex = last;
    Vector3<Real>* outputs[4] = {position, derivative1, derivative2, derivative3};
    for (int32_t kind = 0; kind < 4; ++kind) {
        Vector3<Real>* output = outputs[kind];
        if (!output)
            continue;
        *output = Vector3<Real>::ZERO;
        // The indices run over the buffer with its replicas, not just the first mCount points. An
        // empty range leaves the output at zero.
        for (int32_t k = minIndex; k <= maxIndex; ++k) {
            const Real weight = kind == 0   ? mBasis.GetD0(k)
                                : kind == 1 ? mBasis.GetD1(k)
                                : kind == 2 ? mBasis.GetD2(k)
                                            : mBasis.GetD3(k);
            *output += mPoints[k] * weight;
        }
    }
}

template <class Real> Vector3<Real> SplineCurve<Real>::Position(Real t) const
{
    Vector3<Real> result;
    Evaluate(t, &result, nullptr, nullptr, nullptr);
    return result;
}

template <class Real> Vector3<Real> SplineCurve<Real>::Derivative1(Real t) const
{
    Vector3<Real> result;
    Evaluate(t, nullptr, &result, nullptr, nullptr);
    return result;
}

template <class Real> Vector3<Real> SplineCurve<Real>::Derivative2(Real t) const
{
    Vector3<Real> result;
    // The basis still computes orders 0 and 1 here, because each order of its recursion reads the
    // one below. When several of these values are wanted at one t, a single Evaluate call avoids
    // repeating that work.
    Evaluate(t, nullptr, nullptr, &result, nullptr);
    return result;
}

template <class Real> Vector3<Real> SplineCurve<Real>::Derivative3(Real t) const
{
    Vector3<Real> result;
    Evaluate(t, nullptr, nullptr, nullptr, &result);
    return result;
}

template <class Real>
Real SplineCurve<Real>::Variation(Real, Real, const Vector3<Real>*, const Vector3<Real>*) const
{
    return Real(0);
}

namespace {

// Overloads on the value type let the templated Save and Load pick 4 or 8 bytes per number.
void WriteReal(StreamBuffer& stream, float value)
{
    stream.Write4(value);
}

void WriteReal(StreamBuffer& stream, double value)
{
    stream.Write8(value);
}

void ReadReal(StreamBuffer& stream, float& value)
{
    stream.Read4(value);
}

void ReadReal(StreamBuffer& stream, double& value)
{
    stream.Read8(value);
}

// Knot values in the record: one per knot access index 0 … count − degree.
int32_t StoredKnotCount(int32_t count, int32_t degree)
{
    // Five points of degree 3 give 3 values: without the loop flag a non-uniform curve has 1
    // interior knot and 2 fillers, with it 2 interior knots and 1 filler.
    return count >= degree ? count - degree + 1 : 0;
}

} // namespace

template <class Real> void SplineCurve<Real>::Save(StreamBuffer& stream) const
{
    const int32_t degree = mBasis.GetDegree();
    // The order and widths here must match Load and GetDiskUsed. An empty curve still writes its
    // header and one filler, a record that Load refuses for its count of 0.
    stream.Write4(mCount);
    stream.Write4(degree);
    stream.WriteBool(mLoop);
    stream.WriteBool(mBasis.IsOpen());
    stream.WriteBool(mBasis.IsUniform());
    for (int32_t i = 0; i < mCount; ++i) {
        WriteReal(stream, mPoints[i].x);
        WriteReal(stream, mPoints[i].y);
        WriteReal(stream, mPoints[i].z);
    }
    // Based on the count without replicas, as in Load, which has just that count when it sizes the
    // knot block.
    const int32_t knots = StoredKnotCount(mCount, degree);
    for (int32_t i = 0; i < knots; ++i)
        WriteReal(stream, mBasis.GetKnot(i));
}

template <class Real> int32_t SplineCurve<Real>::GetDiskUsed() const
{
    const int32_t size = static_cast<int32_t>(sizeof(Real));
    // The 11 bytes are two 4-byte integers and three flags. A float curve of 5 points and degree 3
    // takes 11 + 60 + 12 = 83.
    return 11 + mCount * 3 * size + StoredKnotCount(mCount, mBasis.GetDegree()) * size;
}

template <class Real> bool SplineCurve<Real>::Load(StreamBuffer& stream)
{
    // The record is read into locals, and members change only after the last check, so a failure
    // leaves the curve intact. The stream position is not restored.
    int32_t count = 0, degree = 0;
    bool loop = false, open = false, uniform = false;
    stream.Read4(count);
    stream.Read4(degree);
    stream.ReadBool(loop);
    stream.ReadBool(open);
    stream.ReadBool(uniform);
    if (stream.HasOverrun()) {
        LogError("SplineCurve::Load: record header runs past the end of the stream");
        return false;
    }
    if (count < 1 || count > SplineBasis<Real>::MAX_QUANTITY) {
        LogError("SplineCurve::Load: control point count %d refused", count);
        return false;
    }
    const int32_t replicas = uniform ? UniformReplicas(degree, loop, open) : (loop ? 1 : 0);
    // The knot spacing divides by (count + replicas − degree), and the basis
    // recursion needs a degree of at least 1.
    if (degree < 1 || degree > SplineBasis<Real>::MAX_DEGREE || static_cast<int64_t>(count) + replicas <= degree) {
        LogError("SplineCurve::Load: degree %d refused for %d control points", degree, count);
        return false;
    }
    const int32_t knotCount = StoredKnotCount(count, degree);
    const int64_t needed = (static_cast<int64_t>(count) * 3 + knotCount) * static_cast<int64_t>(sizeof(Real));
    // Checked before the vectors are allocated, so that a damaged count cannot ask for far more
    // memory than the stream could fill.
    if (needed > stream.GetRemaining()) {
        LogError("SplineCurve::Load: %d control points need %lld bytes, %d remain", count,
                 static_cast<long long>(needed), stream.GetRemaining());
        return false;
    }

    std::vector<Vector3<Real>> points(static_cast<size_t>(count));
    for (Vector3<Real>& point : points) {
        ReadReal(stream, point.x);
        ReadReal(stream, point.y);
        ReadReal(stream, point.z);
    }
    std::vector<Real> knots(static_cast<size_t>(knotCount));
    // The knots of a uniform record are read as well, though unused, so that the stream ends up
    // just behind the record.
    for (Real& knot : knots)
        ReadReal(stream, knot);
    if (stream.HasOverrun())
        return false;

    SplineBasis<Real> basis;
    // CreateFromKnots reads count + replicas − degree − 1 values, at most count − degree, so it
    // stays inside the knotCount values and does not reach the last filler.
    const bool created = uniform ? basis.CreateUniform(count + replicas, degree, open)
                                 : basis.CreateFromKnots(count + replicas, degree, knots.data());
    if (!created)
        return false;
    // Nothing below can refuse the record any more, so basis, flag and points are replaced
    // together.
    mBasis = basis;
    mLoop = loop;
    SetPoints(count, points.data(), replicas);
    return true;
}

// Code using another Real type would not link without its own instantiation here.
template class SplineCurve<float>;
template class SplineCurve<double>;

} // namespace Ro3
