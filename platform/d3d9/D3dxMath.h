#pragma once
// The two D3DX matrix builders the renderer calls, for right-handed
// coordinates and row vectors, with Direct3D's clip depth from 0 (near) to 1
// (far).
#include "platform/d3d9/D3d9Types.h"

namespace Ro3 {

struct D3DXVECTOR3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// A camera at eye looking at at, with up tilted into the view plane. The
// result is also written to out, which it returns; an eye equal to at or an
// up along the line of sight gives a matrix of not-a-number values.
D3DMATRIX* D3DXMatrixLookAtRH(D3DMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                              const D3DXVECTOR3* up);
// Maps x from left to right and y from bottom to top onto -1 to 1, and the
// distances zn to zf in front of the camera (z = -zn to -zf) onto 0 to 1.
D3DMATRIX* D3DXMatrixOrthoOffCenterRH(D3DMATRIX* out, float left, float right, float bottom, float top, float zn,
                                      float zf);

} // namespace Ro3
