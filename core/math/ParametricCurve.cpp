/*
 * Measures curve length numerically and inverts that measure. ArcLength hands Speed to the Romberg
 * integrator through a plain function adapter. ParameterAtLength calls ArcLength again for each
 * guess it tests, so one lookup can cost many Derivative1 evaluations, and overriding ArcLength
 * changes the lookup too.
 */
#include "core/math/ParametricCurve.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Ro3 {

template <class Real>
Real IntegrateRomberg(int32_t order, Real a, Real b, Real (*function)(Real, void*), void* userData)
{
    order = std::max<int32_t>(order, 1);
    std::vector<Real> previous(static_cast<size_t>(order)), current(static_cast<size_t>(order));
    Real h = b - a;
    previous[0] = h / Real(2) * (function(a, userData) + function(b, userData));
    int32_t midpoints = 1;
    // Each row evaluates only the new midpoints and reuses the previous trapezoid value. For t
    // squared over 0 to 2, row 1 gives 4, row 2 gives 3, and extrapolation gives (4 * 3 - 4) / 3 =
    // 8/3, the exact integral.
    for (int32_t row = 2; row <= order; ++row, midpoints *= 2) {
        Real sum = Real(0);
        for (int32_t k = 1; k <= midpoints; ++k)
            sum += function(a + h * (Real(k) - Real(0.5)), userData);
        current[0] = (previous[0] + h * sum) / Real(2);
        Real power = Real(4);
        for (int32_t k = 1; k < row; ++k, power *= Real(4))
            current[k] = (power * current[k - 1] - previous[k - 1]) / (power - Real(1));
        std::copy(current.begin(), current.begin() + row, previous.begin());
        h /= Real(2);
    }
    return previous[order - 1];
}

namespace {

template <class Real> Real SpeedOf(Real t, void* curve)
{
    return static_cast<const ParametricCurve<Real>*>(curve)->Speed(t);
}

} // namespace

template <class Real> Real ParametricCurve<Real>::ArcLength(Real t0, Real t1) const
{
    return IntegrateRomberg<Real>(8, t0, t1, &SpeedOf<Real>, const_cast<ParametricCurve*>(this));
}

template <class Real> Real ParametricCurve<Real>::ParameterAtLength(Real length, int32_t iterations, Real tolerance) const
{
    if (length <= Real(0))
        return mTMin;
    const Real total = ArcLength(mTMin, mTMax);
    if (length >= total)
        return mTMax;

    // The checks above leave 0 < length < total, so the divisor is positive. The first guess
    // assumes constant speed: a quarter of the length over parameters 2 to 6 starts at 3.
    const Real ratio = length / total;
    Real t = (Real(1) - ratio) * mTMin + ratio * mTMax;
    for (int32_t i = 0; i < iterations; ++i) {
        const Real difference = ArcLength(mTMin, t) - length;
        if (std::fabs(difference) < tolerance)
            return t;
        // Arc length grows with t at the rate of the speed, so the speed is the derivative
        // Newton's method needs.
        t -= difference / Speed(t);
    }
    return Math<Real>::MAX_REAL;
}

// The template bodies are in this source file, so another Real type needs its own instantiation
// here.
template class ParametricCurve<float>;
template class ParametricCurve<double>;
template float IntegrateRomberg<float>(int32_t, float, float, float (*)(float, void*), void*);
template double IntegrateRomberg<double>(int32_t, double, double, double (*)(double, void*), void*);

} // namespace Ro3
