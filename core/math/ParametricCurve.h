#pragma once
// An abstract parametric curve in three dimensions with numerical arc length and
// the inverse mapping from arc length to parameter. In float (ParametricCurvef)
// and double (ParametricCurved) with the same algorithms and constants.
#include "core/math/MathTypes.h"

#include <cstdint>

namespace Ro3 {

// The Romberg integral of order `order` (at least 1) of function(t, userData)
// over [a, b]: the trapezoid rule on 1, 2, 4 … 2^(order−1) intervals with
// Richardson extrapolation.
template <class Real>
Real IntegrateRomberg(int32_t order, Real a, Real b, Real (*function)(Real, void*), void* userData);

template <class Real> class ParametricCurve {
public:
    ParametricCurve(Real tmin, Real tmax) : mTMin(tmin), mTMax(tmax) {}
    virtual ~ParametricCurve() = default;

    // Evaluation may fill caches inside the curve, so one curve must not be
    // evaluated from two threads at once.
    virtual Vector3<Real> Position(Real t) const = 0;
    virtual Vector3<Real> Derivative1(Real t) const = 0;
    virtual Vector3<Real> Derivative2(Real t) const = 0;
    virtual Vector3<Real> Derivative3(Real t) const = 0;
    // Romberg integral of order 8 of the speed between the two parameters.
    virtual Real ArcLength(Real t0, Real t1) const;
    // The parameter t with ArcLength(tmin, t) = length by Newton's method; lengths
    // at or below 0 give tmin, at or above the total give tmax; when the iterations
    // run out the largest representable value is returned.
    virtual Real ParameterAtLength(Real length, int32_t iterations, Real tolerance) const;
    virtual Real Variation(Real t0, Real t1, const Vector3<Real>* p0, const Vector3<Real>* p1) const = 0;

    Real Speed(Real t) const { return Derivative1(t).Length(); }
    Real GetMinTime() const { return mTMin; }
    Real GetMaxTime() const { return mTMax; }

protected:
    Real mTMin;
    Real mTMax;
};

extern template class ParametricCurve<float>;
extern template class ParametricCurve<double>;
extern template float IntegrateRomberg<float>(int32_t, float, float, float (*)(float, void*), void*);
extern template double IntegrateRomberg<double>(int32_t, double, double, double (*)(double, void*), void*);

using ParametricCurvef = ParametricCurve<float>;
using ParametricCurved = ParametricCurve<double>;

} // namespace Ro3
