#include "platform/d3d9/D3dxMath.h"

#include <cmath>

namespace Ro3 {

namespace {

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length};
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

} // namespace

D3DMATRIX* D3DXMatrixLookAtRH(D3DMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                              const D3DXVECTOR3* up)
{
    // The camera looks down its -z axis, which points from eye to at.
    const D3DXVECTOR3 back = Normalized({eye->x - at->x, eye->y - at->y, eye->z - at->z});
    const D3DXVECTOR3 right = Normalized(Cross(*up, back));
    const D3DXVECTOR3 upright = Cross(back, right);
    D3DMATRIX m;
    const D3DXVECTOR3 axes[3] = {right, upright, back};
    for (int column = 0; column < 3; ++column) {
        m.m[0][column] = axes[column].x;
        m.m[1][column] = axes[column].y;
        m.m[2][column] = axes[column].z;
        m.m[3][column] = -Dot(axes[column], *eye);
    }
    m.m[3][3] = 1.0f;
    *out = m;
    return out;
}

D3DMATRIX* D3DXMatrixOrthoOffCenterRH(D3DMATRIX* out, float left, float right, float bottom, float top, float zn,
                                      float zf)
{
    D3DMATRIX m;
    m.m[0][0] = 2.0f / (right - left);
    m.m[1][1] = 2.0f / (top - bottom);
    m.m[2][2] = 1.0f / (zn - zf);
    m.m[3][0] = (left + right) / (left - right);
    m.m[3][1] = (top + bottom) / (bottom - top);
    m.m[3][2] = zn / (zn - zf);
    m.m[3][3] = 1.0f;
    *out = m;
    return out;
}

} // namespace Ro3
