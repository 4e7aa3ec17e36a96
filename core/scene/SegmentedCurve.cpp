#include "core/scene/SegmentedCurve.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"

#include <cmath>
#include <cstdint>

namespace Ro3 {

template <> Rtti SegmentedCurve<float>::TYPE("Ro3.SegmentedCurvef", &Object::TYPE);
template <> Rtti SegmentedCurve<double>::TYPE("Ro3.SegmentedCurved", &Object::TYPE);
RO3_REGISTER_FACTORY(SegmentedCurvef);
RO3_REGISTER_FACTORY(SegmentedCurved);

template <class Real>
SegmentedCurve<Real>::SegmentedCurve()
    : mSamples(256, 1), mEndPoint(Vector3<Real>::ZERO), mLength(0), mSpacing(0), mCurve(nullptr),
      mStartDerivative(Vector3<Real>::ZERO), mEndDerivative(Vector3<Real>::ZERO)
{
}

template <class Real> SegmentedCurve<Real>::~SegmentedCurve()
{
    delete mCurve;
}

template <class Real> bool SegmentedCurve<Real>::IsOpen() const
{
    return mCurve == nullptr || mCurve->IsOpen();
}

template <class Real> int32_t SegmentedCurve<Real>::GetMemoryUsed() const
{
    return sizeof(Real) == 4 ? 132 : 200;
}

template <class Real> bool SegmentedCurve<Real>::IsUsableSpacing(Real spacing)
{
    return spacing > Real(0) && std::isfinite(spacing);
}

template <class Real> double SegmentedCurve<Real>::PolylineLength(const SplineCurve<Real>& curve)
{
    // Through the points at the march's own steps, a quarter of a control point
    // apart: cheap, and never longer than the curve.
    const int32_t pointCount = curve.GetControlPointQuantity() > 0 ? curve.GetControlPointQuantity() : 1;
    const int64_t stepCount = int64_t(4) * pointCount;
    double length = 0.0;
    Vector3<Real> previous = curve.Position(Real(0));
    for (int64_t i = 1; i <= stepCount; ++i) {
        const Vector3<Real> point = curve.Position(Real(double(i) / double(stepCount)));
        length += static_cast<double>((point - previous).Length());
        previous = point;
    }
    return length;
}

template <class Real> bool SegmentedCurve<Real>::Build(const SplineCurve<Real>& curve, Real spacing)
{
    // A spacing of 0 would never leave the first sample's neighbourhood.
    if (!IsUsableSpacing(spacing)) {
        LogError("SegmentedCurve::Build: spacing %g refused", static_cast<double>(spacing));
        return false;
    }
    // A curve whose length holds MAX_SAMPLES spacings is refused before any
    // sampling; an infinite length too. A NaN one is left to the count below.
    const double length = PolylineLength(curve);
    if (length / static_cast<double>(spacing) >= double(MAX_SAMPLES)) {
        LogError("SegmentedCurve::Build: a curve of length %g needs more than %d samples at spacing %g; refused",
                 length, MAX_SAMPLES, static_cast<double>(spacing));
        return false;
    }

    // Sampled aside, so that a curve refused half-way leaves this one as it was.
    Array<Vector4<Real>> samples(256, 1);
    const int32_t pointCount = curve.GetControlPointQuantity() > 0 ? curve.GetControlPointQuantity() : 1;
    const Real step = Real(0.25) / Real(pointCount);
    const Real squaredSpacing = spacing * spacing;
    const Real tolerance = Real(0.00001);

    Real t = Real(0);
    Vector3<Real> last = curve.Position(Real(0));
    samples.Append(Vector4<Real>(last, Real(0)));
    for (;;) {
        // March in steps of a quarter control point until one spacing away from
        // the last sample, always measuring from that sample.
        Real offset = step;
        while (t + offset < Real(1)) {
            if ((curve.Position(t + offset) - last).SquaredLength() >= squaredSpacing)
                break;
            offset += step;
        }
        // Reaching the end exactly counts as reaching it: otherwise a march that
        // lands on 1 would bisect towards the end and append a sample closer than
        // one spacing to the previous one.
        if (t + offset >= Real(1)) {
            offset = Real(1) - t;
            // The rest of the curve is shorter than one spacing.
            if ((curve.Position(Real(1)) - last).SquaredLength() < squaredSpacing)
                break;
        }

        // Bisect the offset down to the tolerance on the parameter.
        Real low = Real(0), high = offset;
        Real middle = (low + high) / Real(2);
        while (!(high - low < tolerance)) {
            if ((curve.Position(t + middle) - last).SquaredLength() > squaredSpacing)
                high = middle;
            else
                low = middle;
            middle = (low + high) / Real(2);
        }

        const Real next = t + middle;
        // A parameter that no longer moves (the step vanished in rounding) ends
        // the sampling instead of repeating the same sample for ever.
        if (!(next > t))
            break;
        // With many control points the march's steps can be shorter than the
        // spacing in space, and the samples closer than it: the length alone
        // does not bound their number.
        if (samples.GetQuantity() >= MAX_SAMPLES) {
            LogError("SegmentedCurve::Build: sampling passed %d samples at spacing %g; refused", MAX_SAMPLES,
                     static_cast<double>(spacing));
            return false;
        }
        t = next;
        last = curve.Position(t);
        samples.Append(Vector4<Real>(last, t));
        if (t >= Real(1))
            break;
    }

    mStartDerivative = curve.Derivative1(Real(0));
    mEndDerivative = curve.Derivative1(Real(1));
    mEndPoint = curve.Position(Real(1));
    mSpacing = spacing;
    mSamples.Swap(samples);
    mLength = Real(mSamples.GetQuantity() - 1) * spacing + (mEndPoint - last).Length();
    // The kept copy has uniform knots; the samples came from the curve as given,
    // so a curve with stored knots is sampled as it was read. The curve given may
    // be the kept one: it is read last, and copied before the old copy goes.
    SplineCurve<Real>* copy = new SplineCurve<Real>(curve);
    delete mCurve;
    mCurve = copy;
    return true;
}

namespace {

// Files of this version and later no longer carry the ignored word before the spacing.
const StreamVersion kWithoutLeadingWord(1, 3);

void ReadReal(Stream& stream, float& value)
{
    stream.Read4(value);
}

void ReadReal(Stream& stream, double& value)
{
    stream.Read8(value);
}

void WriteReal(Stream& stream, float value)
{
    stream.Write4(value);
}

void WriteReal(Stream& stream, double value)
{
    stream.Write8(value);
}

// Stands in for a missing curve, so that a record always carries a curve.
template <class Real> SplineCurve<Real> PlaceholderCurve()
{
    const Vector3<Real> points[3] = {Vector3<Real>(0, 0, 0), Vector3<Real>(1, 0, 0), Vector3<Real>(2, 0, 0)};
    return SplineCurve<Real>(3, points, 2, false, false);
}

} // namespace

template <class Real> void SegmentedCurve<Real>::Load(Stream& stream, StreamLink& link)
{
    Object::Load(stream, link);
    if (stream.GetEnd() == 0)
        return;
    if (stream.GetVersion() < kWithoutLeadingWord) {
        int32_t ignored = 0;
        stream.Read4(ignored);
    }
    Real spacing = Real(0);
    ReadReal(stream, spacing);
    if (stream.HasLoadFailed())
        return;

    SplineCurve<Real> curve = PlaceholderCurve<Real>();
    if (!curve.Load(stream)) {
        LogError("SegmentedCurve::Load: the curve of '%s' cannot be read", mName.GetText());
        stream.FailLoad();
        return;
    }
    if (!Build(curve, spacing)) {
        if (!IsUsableSpacing(spacing))
            LogError("SegmentedCurve::Load: '%s' has no usable spacing", mName.GetText());
        else
            LogError("SegmentedCurve::Load: '%s' needs more than %d samples", mName.GetText(), MAX_SAMPLES);
        stream.FailLoad();
    }
}

template <class Real> void SegmentedCurve<Real>::Save(Stream& stream)
{
    Object::Save(stream);
    // Writing the old word keeps the record the size GetDiskUsed gives for that version.
    if (stream.GetVersion() < kWithoutLeadingWord)
        stream.Write4(int32_t(0));
    WriteReal(stream, mSpacing);
    if (mCurve != nullptr) {
        mCurve->Save(stream);
    } else {
        LogError("SegmentedCurve::Save: '%s' was never built; a placeholder curve is written", mName.GetText());
        PlaceholderCurve<Real>().Save(stream);
    }
}

template <class Real> int32_t SegmentedCurve<Real>::GetDiskUsed(const Stream& stream) const
{
    const int32_t curveBytes = mCurve != nullptr ? mCurve->GetDiskUsed() : PlaceholderCurve<Real>().GetDiskUsed();
    int32_t size = Object::GetDiskUsed(stream) + static_cast<int32_t>(sizeof(Real)) + curveBytes;
    if (stream.GetVersion() < kWithoutLeadingWord)
        size += 4;
    return size;
}

namespace {

template <class Real> Vector3<Real> Flattened(Vector3<Real> vector, bool flat)
{
    if (flat)
        vector.y = Real(0);
    return vector;
}

template <class Real> Vector3<Real> UnitOrZero(Vector3<Real> vector)
{
    const Real length = vector.Length();
    if (!(length > Real(1e-6)))
        return Vector3<Real>::ZERO;
    return vector / length;
}

} // namespace

template <class Real> Vector3<Real> SegmentedCurve<Real>::GetPosition(Real distance) const
{
    const int32_t count = mSamples.GetQuantity();
    if (count == 0)
        return mEndPoint;
    if (distance < Real(0))
        return mSamples[0].XYZ();
    if (!(distance < mLength))
        return mEndPoint;
    const Real scaled = distance / mSpacing;
    const int32_t index = static_cast<int32_t>(scaled);
    if (index >= count)
        return mEndPoint;
    const Vector3<Real> from = mSamples[index].XYZ();
    if (index + 1 < count) {
        const Real fraction = scaled - Real(index);
        return from * (Real(1) - fraction) + mSamples[index + 1].XYZ() * fraction;
    }
    // The last part, from the last sample to the end point, is shorter than a
    // spacing: weighed over its own length, so the point lies that far along it.
    const Real rest = mLength - Real(index) * mSpacing;
    const Real weight = rest > Real(0) ? (distance - Real(index) * mSpacing) / rest : Real(1);
    return from * (Real(1) - weight) + mEndPoint * weight;
}

template <class Real> bool SegmentedCurve<Real>::GetTangent(Real parameter, Vector3<Real>& direction) const
{
    const int32_t count = mSamples.GetQuantity();
    if (count < 2)
        return false;
    // The segment e with parameter[e] < t <= parameter[e + 1].
    int32_t low = 0, high = count - 1;
    while (high - low > 1) {
        const int32_t middle = (low + high) / 2;
        if (mSamples[middle].w < parameter)
            low = middle;
        else
            high = middle;
    }
    const int32_t e = low < count - 1 ? low : count - 2;
    Vector3<Real> chord = mSamples[e + 1].XYZ() - mSamples[e].XYZ();
    if (e > 2 && e < count - 3) {
        const Real half = (mSamples[e + 1].w - mSamples[e].w) / Real(2);
        const Real offset = parameter - mSamples[e].w;
        const bool next = half <= offset;
        const int32_t from = next ? e + 1 : e - 1;
        const Vector3<Real> neighbour = mSamples[from + 1].XYZ() - mSamples[from].XYZ();
        const Real neighbourSpan = mSamples[from + 1].w - mSamples[from].w;
        const Real weight = std::fabs(offset - half) / (half + neighbourSpan / Real(2));
        chord = chord * (Real(1) - weight) + neighbour * weight;
    }
    direction = UnitOrZero(chord);
    return true;
}

template <class Real> Real SegmentedCurve<Real>::GetDistanceAt(const Vector3<Real>& point, bool flat) const
{
    const int32_t count = mSamples.GetQuantity();
    if (count == 0)
        return Real(0);
    auto squared = [&](const Vector3<Real>& other) { return Flattened<Real>(point - other, flat).SquaredLength(); };

    int32_t best = 0;
    Real bestSquared = squared(mSamples[0].XYZ());
    for (int32_t k = 100; k < count; k += 100) {
        const Real candidate = squared(mSamples[k].XYZ());
        if (candidate < bestSquared) {
            best = k;
            bestSquared = candidate;
        }
    }
    const Real endSquared = squared(mEndPoint);
    int32_t start = best;
    if (endSquared < bestSquared) {
        start = count;
        bestSquared = endSquared;
    } else {
        // The fine search compares against the samples themselves.
        bestSquared = squared(mSamples[best].XYZ());
    }
    int32_t nearest = start;
    const int32_t first = start - 99 > 0 ? start - 99 : 0;
    const int32_t last = start + 99 < count - 1 ? start + 99 : count - 1;
    for (int32_t k = first; k <= last; ++k) {
        const Real candidate = squared(mSamples[k].XYZ());
        if (candidate < bestSquared) {
            nearest = k;
            bestSquared = candidate;
        }
    }

    const bool atEnd = nearest == count;
    const Vector3<Real> anchor = atEnd ? mEndPoint : mSamples[nearest].XYZ();
    const Vector3<Real> lastSample = mSamples[count - 1].XYZ();
    Vector3<Real> backward;
    if (atEnd)
        backward = lastSample - mEndPoint;
    else if (nearest == 0)
        backward = Vector3<Real>::ZERO - mStartDerivative;
    else
        backward = mSamples[nearest - 1].XYZ() - anchor;
    const Vector3<Real> offset = Flattened(point - anchor, flat);
    const Real base = atEnd ? mLength : Real(nearest) * mSpacing;
    const Real behind = offset.Dot(UnitOrZero(Flattened(backward, flat)));
    Real distance;
    if (behind > Real(0)) {
        distance = base - behind;
    } else {
        Vector3<Real> forward;
        if (atEnd)
            forward = mEndPoint - lastSample;
        else if (nearest + 1 < count)
            forward = mSamples[nearest + 1].XYZ() - anchor;
        else
            forward = mEndPoint - anchor;
        distance = base + offset.Dot(UnitOrZero(Flattened(forward, flat)));
    }
    if (!IsOpen() && mLength > Real(0)) {
        if (distance < Real(0))
            distance += mLength;
        else if (!(distance < mLength))
            distance -= mLength;
    }
    return distance;
}

template <class Real> Real SegmentedCurve<Real>::GetDistanceAtParameter(Real parameter) const
{
    const int32_t count = mSamples.GetQuantity();
    if (count == 0)
        return Real(0);
    Real laps = Real(0);
    if (IsOpen()) {
        if (!(parameter > Real(0)))
            return Real(0);
        if (!(parameter < Real(1)))
            return mLength;
    } else {
        laps = std::floor(parameter);
        parameter -= laps;
    }
    Real distance;
    if (!(parameter > mSamples[0].w)) {
        distance = Real(0);
    } else if (parameter > mSamples[count - 1].w) {
        const Real lastParameter = mSamples[count - 1].w;
        const Real lastDistance = Real(count - 1) * mSpacing;
        const Real span = Real(1) - lastParameter;
        const Real m = span > Real(0) ? (parameter - lastParameter) / span : Real(1);
        distance = (Real(1) - m) * lastDistance + m * mLength;
    } else {
        int32_t low = 0, high = count - 1;
        while (high - low > 1) {
            const int32_t middle = (low + high) / 2;
            if (mSamples[middle].w < parameter)
                low = middle;
            else
                high = middle;
        }
        const Real m = (parameter - mSamples[low].w) / (mSamples[low + 1].w - mSamples[low].w);
        distance = mSpacing * (Real(low) + m);
    }
    return distance + laps * mLength;
}

template <class Real> Real SegmentedCurve<Real>::GetParameterAt(Real distance) const
{
    const int32_t count = mSamples.GetQuantity();
    if (count == 0)
        return Real(0);
    Real laps = Real(0);
    if (IsOpen()) {
        if (distance < Real(0))
            return distance;
        if (distance > mLength)
            return distance + Real(1) - mLength;
    } else if (mLength > Real(0)) {
        laps = std::floor(distance / mLength);
        distance -= laps * mLength;
        if (distance < Real(0))
            distance = Real(0);
    }
    const Real scaled = distance / mSpacing;
    const int32_t index = static_cast<int32_t>(scaled);
    Real parameter;
    if (index >= count) {
        parameter = Real(1);
    } else if (index < count - 1) {
        const Real weight = scaled - Real(index);
        parameter = mSamples[index].w * (Real(1) - weight) + mSamples[index + 1].w * weight;
    } else {
        // The last segment is shorter than a spacing: weighed over its own length,
        // so that GetDistanceAtParameter gives the distance back.
        const Real lastDistance = Real(count - 1) * mSpacing;
        const Real rest = mLength - lastDistance;
        Real weight = rest > Real(0) ? (distance - lastDistance) / rest : Real(1);
        if (weight > Real(1))
            weight = Real(1);
        parameter = mSamples[count - 1].w * (Real(1) - weight) + weight;
    }
    return parameter + laps;
}

template <class Real> Vector3<Real> SegmentedCurve<Real>::GetPositionAtParameter(Real parameter) const
{
    return GetPosition(GetDistanceAtParameter(parameter));
}

template <class Real> Real SegmentedCurve<Real>::GetParameterAtPoint(const Vector3<Real>& point, bool flat) const
{
    const Real distance = GetDistanceAt(point, flat);
    if (distance < Real(0))
        return distance;
    if (distance > mLength)
        return distance + Real(1) - mLength;
    return GetParameterAt(distance);
}

template class SegmentedCurve<float>;
template class SegmentedCurve<double>;

} // namespace Ro3
