/*
 * Checks the orthographic and look-at matrices by sending known points through them and comparing
 * where they land. Apply multiplies a point as a row vector, the convention under which these
 * matrices carry their translation in the last row. The view is right-handed: what lies ahead of
 * the eye has negative z, while depth after projection runs from 0 at the near plane to 1 at the
 * far one.
 */
#include "platform/d3d9/D3dxMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace D3dxMathTestLocal {

using namespace Ro3;

struct Point {
    float x, y, z, w;
};

// A point through a matrix as a row vector.
Point Apply(const D3DMATRIX& m, float x, float y, float z)
{
    // The fourth component is 1, so the matrix's translation row takes part.
    const float in[4] = {x, y, z, 1.0f};
    float out[4] = {};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            out[column] += in[row] * m.m[row][column];
    return {out[0], out[1], out[2], out[3]};
}

TEST(D3dxMath, OrthoOffCenterMapsTheBoxOntoClipSpace)
{
    D3DMATRIX m;
    // The function returns the matrix it was given, which lets callers use it inside a larger
    // expression.
    ASSERT_EQ(D3DXMatrixOrthoOffCenterRH(&m, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f), &m);
    struct Case {
        float x, y, z;
        Point expected;
    };
    // The last row traced: x 0.5 gives 2 * 0.5 - 1 = 0, y 0.25 gives -0.5, and z -0.5 is halfway
    // to the far plane, so depth 0.5.
    const Case unitBox[] = {
        {0.0f, 0.0f, 0.0f, {-1.0f, -1.0f, 0.0f, 1.0f}},
        {1.0f, 1.0f, -1.0f, {1.0f, 1.0f, 1.0f, 1.0f}},
        {0.5f, 0.25f, -0.5f, {0.0f, -0.5f, 0.5f, 1.0f}},
    };
    for (const Case& c : unitBox) {
        const Point p = Apply(m, c.x, c.y, c.z);
        EXPECT_FLOAT_EQ(p.x, c.expected.x);
        EXPECT_FLOAT_EQ(p.y, c.expected.y);
        EXPECT_FLOAT_EQ(p.z, c.expected.z);
        EXPECT_FLOAT_EQ(p.w, c.expected.w);
    }
    // An off-centre box with a near plane away from the camera.
    D3DXMatrixOrthoOffCenterRH(&m, -2.0f, 6.0f, 1.0f, 3.0f, 2.0f, 10.0f);
    // The left, top and near sides: x -2 goes to -1, y 3 to 1, and z -2, which is 2 ahead of the
    // eye, to depth 0.
    const Point nearCorner = Apply(m, -2.0f, 3.0f, -2.0f);
    EXPECT_FLOAT_EQ(nearCorner.x, -1.0f);
    EXPECT_FLOAT_EQ(nearCorner.y, 1.0f);
    EXPECT_NEAR(nearCorner.z, 0.0f, 1e-6f);
    const Point farCorner = Apply(m, 6.0f, 1.0f, -10.0f);
    EXPECT_FLOAT_EQ(farCorner.x, 1.0f);
    EXPECT_FLOAT_EQ(farCorner.y, -1.0f);
    EXPECT_FLOAT_EQ(farCorner.z, 1.0f);
}

TEST(D3dxMath, LookAtPutsTheTargetDownTheNegativeZAxis)
{
    D3DMATRIX m;
    const D3DXVECTOR3 eye{0.0f, 0.0f, 1.0f};
    const D3DXVECTOR3 at{0.0f, 0.0f, 0.0f};
    const D3DXVECTOR3 up{0.0f, 1.0f, 0.0f};
    ASSERT_EQ(D3DXMatrixLookAtRH(&m, &eye, &at, &up), &m);
    // The target lies 1 ahead of the eye, so its z is -1.
    Point p = Apply(m, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(p.z, -1.0f);
    p = Apply(m, 1.0f, 2.0f, 0.0f);
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    EXPECT_FLOAT_EQ(p.z, -1.0f);

    // From +x looking back at the origin with z up, world +y lies to the
    // right (up × back = z × x = y).
    const D3DXVECTOR3 side{5.0f, 0.0f, 0.0f};
    const D3DXVECTOR3 zUp{0.0f, 0.0f, 1.0f};
    D3DXMatrixLookAtRH(&m, &side, &at, &zUp);
    p = Apply(m, 0.0f, 1.0f, 0.0f);
    EXPECT_NEAR(p.x, 1.0f, 1e-6f);
    EXPECT_NEAR(p.y, 0.0f, 1e-6f);
    EXPECT_NEAR(p.z, -5.0f, 1e-6f);
    p = Apply(m, 0.0f, 0.0f, 2.0f);
    EXPECT_NEAR(p.y, 2.0f, 1e-6f);
    // The eye itself lands at the origin of view space.
    p = Apply(m, 5.0f, 0.0f, 0.0f);
    EXPECT_NEAR(p.z, 0.0f, 1e-6f);

    // A tilted up vector is made perpendicular to the line of sight.
    const D3DXVECTOR3 tilted{0.0f, 1.0f, 1.0f};
    D3DXMatrixLookAtRH(&m, &eye, &at, &tilted);
    // The line of sight runs along z, so the z part of the up vector drops out and world y stays
    // straight up.
    p = Apply(m, 0.0f, 1.0f, 0.0f);
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);
    // With the eye at its own target there is no direction to normalise, and the result is NaN
    // rather than some default view.
    EXPECT_TRUE(std::isnan(D3DXMatrixLookAtRH(&m, &eye, &eye, &up)->m[0][0]));
}

} // namespace D3dxMathTestLocal
