#include "platform/d3d9/IDirect3DVertexDeclaration9.h"

namespace Ro3 {

uint32_t IDirect3DVertexDeclaration9::SizeOfType(uint8_t type)
{
    switch (type) {
    case D3DDECLTYPE_FLOAT1:
        return 4;
    case D3DDECLTYPE_FLOAT2:
        return 8;
    case D3DDECLTYPE_FLOAT3:
        return 12;
    case D3DDECLTYPE_FLOAT4:
        return 16;
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_SHORT2:
        return 4;
    case D3DDECLTYPE_SHORT4:
        return 8;
    default:
        return 0;
    }
}

} // namespace Ro3
