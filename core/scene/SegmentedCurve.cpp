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

template class SegmentedCurve<float>;
template class SegmentedCurve<double>;

} // namespace Ro3
