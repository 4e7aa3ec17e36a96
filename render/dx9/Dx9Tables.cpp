#include "render/dx9/Dx9Tables.h"

#include "scene/geometry/VertexDeclaration.h"

namespace Ro3 {

namespace {

template <class T, int N> T Dx9Lookup(const T (&table)[N], int32_t index, T fallback)
{
    return index >= 0 && index < N ? table[index] : fallback;
}

uint32_t PackChannel(float value) { return static_cast<uint32_t>(static_cast<int32_t>(value * 255.0f)) & 0xFFu; }

// The Direct3D argument of a combine source with its operand.
uint32_t CombineArgument(int32_t source, int32_t operand)
{
    static const uint32_t kSources[] = {D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TFACTOR, D3DTA_CURRENT};
    static const uint32_t kOperands[] = {0, D3DTA_COMPLEMENT, D3DTA_ALPHAREPLICATE,
                                         D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE};
    return Dx9Lookup(kSources, source, D3DTA_TEXTURE) | Dx9Lookup(kOperands, operand, 0u);
}

// One half from its function, scale, sources and operands; false when
// Direct3D has no operation for that function at that scale.
bool BuildCombineHalf(int32_t function, int32_t scale, const int32_t* sources, const int32_t* operands,
                      Dx9Tables::StageRecord& record)
{
    if (scale != 1 && scale != 2)
        scale = 0;
    uint32_t operation = 0;
    int32_t count = 0;
    switch (function) {
    case 0:
        operation = scale == 0 ? uint32_t{D3DTOP_SELECTARG1} : 0u;
        count = 1;
        break;
    case 1:
        operation = scale == 0 ? D3DTOP_MODULATE : scale == 1 ? D3DTOP_MODULATE2X : D3DTOP_MODULATE4X;
        count = 2;
        break;
    case 2:
        operation = scale == 0 ? uint32_t{D3DTOP_ADD} : 0u;
        count = 2;
        break;
    case 3:
        operation = scale == 0 ? uint32_t{D3DTOP_ADDSIGNED} : scale == 1 ? uint32_t{D3DTOP_ADDSIGNED2X} : 0u;
        count = 2;
        break;
    case 4:
        operation = scale == 0 ? uint32_t{D3DTOP_SUBTRACT} : 0u;
        count = 2;
        break;
    case 5:
        operation = scale == 0 ? uint32_t{D3DTOP_LERP} : 0u;
        count = 3;
        break;
    case 6:
    case 7:
        operation = scale == 0 ? uint32_t{D3DTOP_DOTPRODUCT3} : 0u;
        count = 2;
        break;
    default:
        break;
    }
    if (operation == 0)
        return false;
    record.count = count;
    record.operation = operation;
    record.argument1 = CombineArgument(sources[0], operands[0]);
    record.argument2 = CombineArgument(sources[1], operands[1]);
    record.argument0 = CombineArgument(sources[2], operands[2]);
    return true;
}

} // namespace

bool Dx9Tables::StageRecord::operator==(const StageRecord& other) const
{
    return count == other.count && operation == other.operation && argument0 == other.argument0 &&
           argument1 == other.argument1 && argument2 == other.argument2;
}

uint32_t Dx9Tables::Compare(int32_t value)
{
    return value >= 0 && value <= 7 ? static_cast<uint32_t>(value) + D3DCMP_NEVER : D3DCMP_ALWAYS;
}

uint32_t Dx9Tables::SourceBlend(int32_t value)
{
    static const uint32_t kTable[] = {D3DBLEND_ZERO,         D3DBLEND_ONE,          D3DBLEND_DESTCOLOR,
                                      D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHA,     D3DBLEND_INVSRCALPHA,
                                      D3DBLEND_DESTALPHA,    D3DBLEND_INVDESTALPHA, D3DBLEND_SRCALPHASAT,
                                      D3DBLEND_BLENDFACTOR,  D3DBLEND_INVBLENDFACTOR, 0, 0};
    return Dx9Lookup(kTable, value, 0u);
}

uint32_t Dx9Tables::DestinationBlend(int32_t value)
{
    static const uint32_t kTable[] = {D3DBLEND_ZERO,        D3DBLEND_ONE,          D3DBLEND_SRCCOLOR,
                                      D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCALPHA,     D3DBLEND_INVSRCALPHA,
                                      D3DBLEND_DESTALPHA,   D3DBLEND_INVDESTALPHA, D3DBLEND_BLENDFACTOR,
                                      D3DBLEND_INVBLENDFACTOR, 0, 0};
    return Dx9Lookup(kTable, value, 0u);
}

uint32_t Dx9Tables::Cull(int32_t frontFace, int32_t cullFace)
{
    const bool clockwiseFront = frontFace == 1;
    const bool cullFront = cullFace == 0;
    return clockwiseFront != cullFront ? D3DCULL_CCW : D3DCULL_CW;
}

uint32_t Dx9Tables::Shade(int32_t mode)
{
    static const uint32_t kTable[] = {D3DSHADE_FLAT, D3DSHADE_GOURAUD, D3DSHADE_PHONG};
    return Dx9Lookup(kTable, mode, static_cast<uint32_t>(D3DSHADE_GOURAUD));
}

uint32_t Dx9Tables::Fog(int32_t densityFunction)
{
    static const uint32_t kTable[] = {D3DFOG_LINEAR, D3DFOG_EXP, D3DFOG_EXP2};
    return Dx9Lookup(kTable, densityFunction, static_cast<uint32_t>(D3DFOG_LINEAR));
}

uint32_t Dx9Tables::StencilOperation(int32_t operation)
{
    static const uint32_t kTable[] = {D3DSTENCILOP_KEEP, D3DSTENCILOP_ZERO, D3DSTENCILOP_REPLACE,
                                      D3DSTENCILOP_INCR, D3DSTENCILOP_DECR, D3DSTENCILOP_INVERT};
    return Dx9Lookup(kTable, operation, static_cast<uint32_t>(D3DSTENCILOP_KEEP));
}

uint32_t Dx9Tables::Wrap(int32_t wrap)
{
    static const uint32_t kTable[] = {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP, D3DTADDRESS_BORDER, D3DTADDRESS_CLAMP};
    return Dx9Lookup(kTable, wrap, static_cast<uint32_t>(D3DTADDRESS_WRAP));
}

uint32_t Dx9Tables::MagFilter(int32_t filter) { return filter == 0 ? D3DTEXF_POINT : D3DTEXF_LINEAR; }

uint32_t Dx9Tables::MinFilter(int32_t filter)
{
    static const uint32_t kTable[] = {D3DTEXF_POINT,  D3DTEXF_LINEAR, D3DTEXF_POINT, D3DTEXF_POINT,
                                      D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR};
    return Dx9Lookup(kTable, filter, static_cast<uint32_t>(D3DTEXF_LINEAR));
}

uint32_t Dx9Tables::MipFilter(int32_t filter)
{
    static const uint32_t kTable[] = {D3DTEXF_NONE,  D3DTEXF_NONE,   D3DTEXF_POINT, D3DTEXF_LINEAR,
                                      D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_LINEAR};
    return Dx9Lookup(kTable, filter, static_cast<uint32_t>(D3DTEXF_NONE));
}

float Dx9Tables::AnisotropyFactor(int32_t quality)
{
    static const float kTable[] = {0.2f, 0.5f, 1.0f};
    return Dx9Lookup(kTable, quality, 1.0f);
}

D3DMATRIX Dx9Tables::TextureTransformMatrix(const TextureTransform& transform)
{
    D3DMATRIX m;
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    const float* r = transform.rotation;
    const float* s = transform.scale;
    const float* t = transform.translation;
    switch (transform.dimension) {
    case 2:
        m.m[0][0] = r[0] * s[0];
        m.m[0][1] = r[3] * s[0];
        m.m[1][0] = t[0];
        break;
    case 3:
    case 4:
        for (int column = 0; column < 3; ++column) {
            m.m[0][column] = r[column * 3 + 0] * s[0];
            m.m[1][column] = r[column * 3 + 1] * s[1];
        }
        m.m[2][0] = t[0];
        m.m[2][1] = t[1];
        m.m[2][2] = transform.dimension == 3 ? 1.0f : t[2];
        if (transform.dimension == 4) {
            m.m[0][3] = 0.0f;
            m.m[1][3] = 0.0f;
            m.m[2][3] = 0.0f;
        }
        break;
    default:
        break;
    }
    return m;
}

uint32_t Dx9Tables::TransformFlags(int32_t dimension)
{
    static const uint32_t kTable[] = {D3DTTFF_DISABLE, D3DTTFF_COUNT1, D3DTTFF_COUNT2,
                                      D3DTTFF_COUNT3,  D3DTTFF_COUNT4, D3DTTFF_PROJECTED};
    return Dx9Lookup(kTable, dimension, static_cast<uint32_t>(D3DTTFF_DISABLE));
}

uint32_t Dx9Tables::PackTruncated(const ColorRGBA& color)
{
    return (PackChannel(color.a) << 24) | (PackChannel(color.r) << 16) | (PackChannel(color.g) << 8) |
           PackChannel(color.b);
}

void Dx9Tables::StageRecords(int32_t applyMode, const int32_t combine[16], StageRecord& color, StageRecord& alpha)
{
    color = DefaultRecord();
    alpha = DefaultRecord();
    const auto record = [](int32_t count, uint32_t operation, uint32_t argument1, uint32_t argument2) {
        StageRecord made;
        made.count = count;
        made.operation = operation;
        made.argument1 = argument1;
        made.argument2 = argument2;
        return made;
    };
    switch (applyMode) {
    case 0:
        color = record(1, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0);
        alpha = color;
        break;
    case 1:
        color = record(2, D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_CURRENT);
        alpha = record(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, 0);
        break;
    case 2:
        color = record(2, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
        alpha = color;
        break;
    case 3:
        color = record(3, D3DTOP_LERP, D3DTA_TFACTOR, D3DTA_CURRENT);
        color.argument0 = D3DTA_TEXTURE;
        alpha = record(2, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
        break;
    case 4:
        color = record(2, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT);
        alpha = color;
        break;
    case 5: {
        if (combine == nullptr)
            break;
        StageRecord empty;
        empty.count = 0;
        empty.argument1 = D3DTA_DIFFUSE;
        color = empty;
        alpha = empty;
        const bool colorMade = BuildCombineHalf(combine[0], combine[14], combine + 2, combine + 8, color);
        const bool alphaMade = BuildCombineHalf(combine[1], combine[15], combine + 5, combine + 11, alpha);
        if (colorMade != alphaMade) {
            if (colorMade)
                color = DefaultRecord();
            else
                alpha = DefaultRecord();
        }
        break;
    }
    default:
        break;
    }
}

uint8_t Dx9Tables::DeclType(int32_t type)
{
    static const uint8_t kTable[] = {D3DDECLTYPE_UNUSED, D3DDECLTYPE_FLOAT1,   D3DDECLTYPE_FLOAT2,
                                     D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4,   D3DDECLTYPE_D3DCOLOR,
                                     D3DDECLTYPE_UNUSED, D3DDECLTYPE_SHORT2,   D3DDECLTYPE_UNUSED,
                                     D3DDECLTYPE_SHORT4, D3DDECLTYPE_UBYTE4,   D3DDECLTYPE_UNUSED,
                                     D3DDECLTYPE_UNUSED};
    return Dx9Lookup(kTable, type, static_cast<uint8_t>(D3DDECLTYPE_UNUSED));
}

uint8_t Dx9Tables::DeclUsage(int32_t usage)
{
    // The engine's Binormal goes to TANGENT and its Tangent to BINORMAL on
    // purpose: the stored effects and programs written for this renderer
    // read the data under these usages, so the pairing stays as it is even
    // though a program then sees the engine's binormal as its "tangent".
    static const uint8_t kTable[] = {D3DDECLUSAGE_POSITION, D3DDECLUSAGE_POSITION,    D3DDECLUSAGE_BLENDWEIGHT,
                                     D3DDECLUSAGE_BLENDINDICES, D3DDECLUSAGE_NORMAL,   D3DDECLUSAGE_COLOR,
                                     D3DDECLUSAGE_COLOR,    D3DDECLUSAGE_TEXCOORD,     D3DDECLUSAGE_TANGENT,
                                     D3DDECLUSAGE_BINORMAL};
    return Dx9Lookup(kTable, usage, static_cast<uint8_t>(D3DDECLUSAGE_POSITION));
}

} // namespace Ro3
