#include "platform/d3d9/IDirect3DDevice9.h"

#include "platform/d3d9/IDirect3DVertexDeclaration9.h"

#include <SDL_opengl.h>

#include <algorithm>
#include <cstring>

namespace Ro3 {

namespace {

GLint CombineSourceOf(uint32_t argument)
{
    switch (argument & D3DTA_SELECTMASK) {
    case D3DTA_CURRENT:
        return GL_PREVIOUS;
    case D3DTA_TEXTURE:
        return GL_TEXTURE;
    case D3DTA_TFACTOR:
        return GL_CONSTANT;
    default:
        return GL_PRIMARY_COLOR;
    }
}

GLint CombineOperandOf(uint32_t argument, bool alpha)
{
    const bool complement = (argument & D3DTA_COMPLEMENT) != 0;
    if (alpha || (argument & D3DTA_ALPHAREPLICATE) != 0)
        return complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    return complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

} // namespace

void IDirect3DDevice9::ApplyCombiner(uint32_t stage)
{
    const auto& states = mStages[stage];
    const D3DCOLOR factor = mStates[D3DRS_TEXTUREFACTOR];
    // The unit keeps its combiner until the stage's operations, its
    // arguments or the factor change (or SetTexture writes the unit's mode).
    CombinerState& applied = mAppliedCombiners[stage];
    if (applied.valid && applied.factor == factor &&
        std::equal(applied.states.begin(), applied.states.end(), states.begin() + D3DTSS_COLOROP))
        return;
    applied.valid = true;
    applied.factor = factor;
    std::copy(states.begin() + D3DTSS_COLOROP, states.begin() + D3DTSS_COLOROP + applied.states.size(),
              applied.states.begin());
    mGl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    const float constant[4] = {((factor >> 16) & 0xFF) / 255.0f, ((factor >> 8) & 0xFF) / 255.0f,
                               (factor & 0xFF) / 255.0f, ((factor >> 24) & 0xFF) / 255.0f};
    mGl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
    struct Half {
        uint32_t op, arg0, arg1, arg2;
        GLenum combine, scale;
        GLenum source[3];
        GLenum operand[3];
        bool alpha;
    };
    Half halves[2] = {
        {states[D3DTSS_COLOROP], states[D3DTSS_COLORARG0], states[D3DTSS_COLORARG1], states[D3DTSS_COLORARG2],
         GL_COMBINE_RGB, GL_RGB_SCALE, {GL_SOURCE0_RGB, GL_SOURCE1_RGB, GL_SOURCE2_RGB},
         {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB}, false},
        {states[D3DTSS_ALPHAOP], states[D3DTSS_ALPHAARG0], states[D3DTSS_ALPHAARG1], states[D3DTSS_ALPHAARG2],
         GL_COMBINE_ALPHA, GL_ALPHA_SCALE, {GL_SOURCE0_ALPHA, GL_SOURCE1_ALPHA, GL_SOURCE2_ALPHA},
         {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA}, true},
    };
    for (const Half& half : halves) {
        // OpenGL's arguments in order, and its function and scale.
        uint32_t args[3] = {half.arg1, half.arg2, half.arg0};
        GLint function = GL_MODULATE;
        float scale = 1.0f;
        switch (half.op) {
        case D3DTOP_SELECTARG1:
            function = GL_REPLACE;
            break;
        case D3DTOP_SELECTARG2:
            function = GL_REPLACE;
            args[0] = half.arg2;
            break;
        case D3DTOP_MODULATE4X:
            scale = 2.0f; // twice below
            [[fallthrough]];
        case D3DTOP_MODULATE2X:
            scale *= 2.0f;
            break;
        case D3DTOP_ADD:
            function = GL_ADD;
            break;
        case D3DTOP_ADDSIGNED2X:
            scale = 2.0f;
            [[fallthrough]];
        case D3DTOP_ADDSIGNED:
            function = GL_ADD_SIGNED;
            break;
        case D3DTOP_SUBTRACT:
            function = GL_SUBTRACT;
            break;
        case D3DTOP_BLENDTEXTUREALPHA:
            // arg1 × texture alpha + arg2 × (1 − texture alpha).
            function = GL_INTERPOLATE;
            args[2] = D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE;
            break;
        case D3DTOP_LERP:
            // arg0 weighs arg1 against arg2.
            function = GL_INTERPOLATE;
            break;
        case D3DTOP_DOTPRODUCT3:
            function = half.alpha ? GL_REPLACE : GL_DOT3_RGBA;
            break;
        case D3DTOP_DISABLE:
            // An alpha half switched off passes the alpha on.
            function = GL_REPLACE;
            args[0] = D3DTA_CURRENT;
            break;
        default:
            break;
        }
        mGl.TexEnvi(GL_TEXTURE_ENV, half.combine, function);
        for (int i = 0; i < 3; ++i) {
            mGl.TexEnvi(GL_TEXTURE_ENV, half.source[i], CombineSourceOf(args[i]));
            mGl.TexEnvi(GL_TEXTURE_ENV, half.operand[i], CombineOperandOf(args[i], half.alpha));
        }
        mGl.TexEnvi(GL_TEXTURE_ENV, half.scale, static_cast<GLint>(scale));
    }
}

int32_t IDirect3DDevice9::TexCoordComponents(uint32_t set) const
{
    if (mDeclaration == nullptr)
        return 0;
    for (const D3DVERTEXELEMENT9& element : mDeclaration->GetElements())
        if (element.Usage == D3DDECLUSAGE_TEXCOORD && element.UsageIndex == set) {
            switch (element.Type) {
            case D3DDECLTYPE_FLOAT1:
            case D3DDECLTYPE_FLOAT2:
            case D3DDECLTYPE_FLOAT3:
            case D3DDECLTYPE_FLOAT4:
                return static_cast<int32_t>(element.Type - D3DDECLTYPE_FLOAT1) + 1;
            case D3DDECLTYPE_SHORT2:
                return 2;
            case D3DDECLTYPE_SHORT4:
                return 4;
            default:
                return 0;
            }
        }
    return 0;
}

void IDirect3DDevice9::ApplyTexCoords(uint32_t stage)
{
    const uint32_t index = mStages[stage][D3DTSS_TEXCOORDINDEX];
    const uint32_t generation = index & 0xFFFF0000u;
    // The unit keeps what it was given: only changes are handed over, as
    // most draws repeat the last draw's coordinates.
    TexCoordState& applied = mAppliedTexCoords[stage];
    if (!applied.valid || applied.generation != generation) {
        ApplyTexGen(generation);
        applied.generation = generation;
    }
    const float* result = TextureMatrixOf(stage, index, generation);
    if (!applied.valid || std::memcmp(applied.matrix, result, sizeof(applied.matrix)) != 0) {
        mGl.MatrixMode(GL_TEXTURE);
        mGl.LoadMatrixf(result);
        mGl.MatrixMode(GL_MODELVIEW);
        std::memcpy(applied.matrix, result, sizeof(applied.matrix));
    }
    applied.valid = true;
}

void IDirect3DDevice9::ApplyTexGen(uint32_t generation)
{
    static const GLenum coordinates[4] = {GL_S, GL_T, GL_R, GL_Q};
    static const GLenum switches[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
    // Generated coordinates are (x, y, z, 1) in camera space. Eye planes
    // are taken through the modelview of the moment: with the identity
    // loaded they read the eye coordinates unchanged.
    if (generation == D3DTSS_TCI_CAMERASPACEPOSITION || generation == D3DTSS_TCI_CAMERASPACENORMAL) {
        static const float planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        mGl.MatrixMode(GL_MODELVIEW);
        mGl.LoadMatrixf(&planes[0][0]);
        mModelviewApplied = false;
        for (int i = 0; i < 4; ++i) {
            const bool normal = generation == D3DTSS_TCI_CAMERASPACENORMAL && i < 3;
            mGl.TexGeni(coordinates[i], GL_TEXTURE_GEN_MODE, normal ? GL_NORMAL_MAP : GL_EYE_LINEAR);
            if (!normal)
                mGl.TexGenfv(coordinates[i], GL_EYE_PLANE, planes[i]);
            mGl.Enable(switches[i]);
        }
    } else {
        for (GLenum on : switches)
            mGl.Disable(on);
    }
}

const float* IDirect3DDevice9::TextureMatrixOf(uint32_t stage, uint32_t index, uint32_t generation)
{
    // Direct3D pads the coordinates it reads with a 1 after the last one
    // and zeros after that, so a translation of two coordinates sits in the
    // third row; OpenGL pads with (0, 0, 1) in r, q. `pad` moves OpenGL's
    // q to where Direct3D's 1 stands.
    float pad[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}; // [row][column]
    const int32_t read = generation == 0 ? TexCoordComponents(index & 0xFFFFu) : 4;
    if (read >= 1 && read <= 2) {
        pad[read][read] = 0.0f;
        pad[read][3] = 1.0f;
        pad[3][3] = 0.0f;
    }
    const uint32_t flags = mStages[stage][D3DTSS_TEXTURETRANSFORMFLAGS];
    const uint32_t count = flags & 0xFFu;
    const bool projected = (flags & D3DTTFF_PROJECTED) != 0;
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float* result = mTextureMatrix; // OpenGL's column-major
    std::memcpy(result, identity, sizeof(identity));
    if (count != 0 || projected) {
        // The transform for column vectors: the row-vector matrix read by
        // columns, then after the padding.
        const D3DMATRIX& matrix = mTextureTransforms[stage];
        float full[4][4] = {};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                for (int k = 0; k < 4; ++k)
                    full[row][column] += matrix.m[k][row] * pad[k][column];
        // Only the counted coordinates go on; without the projection the
        // last is 1 so OpenGL divides by nothing, with it the last counted
        // coordinate divides the others.
        const uint32_t kept = count == 0 || count > 4 ? 4 : count;
        float rows[4][4] = {};
        for (uint32_t row = 0; row < 3 && row < kept; ++row)
            std::copy(full[row], full[row] + 4, rows[row]);
        if (projected) {
            std::copy(full[kept - 1], full[kept - 1] + 4, rows[3]);
            if (kept - 1 < 3)
                std::fill(rows[kept - 1], rows[kept - 1] + 4, 0.0f);
        } else {
            rows[3][3] = 1.0f;
        }
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                result[column * 4 + row] = rows[row][column];
    }
    return result;
}

HRESULT IDirect3DDevice9::SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE state, uint32_t value)
{
    if (stage >= mStages.size() || state == 0 || state >= D3DTSS_COUNT_)
        return D3DERR_INVALIDCALL;
    mStages[stage][state] = value;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE state,
                                               uint32_t& value) const
{
    if (stage >= mStages.size() || state == 0 || state >= D3DTSS_COUNT_)
        return D3DERR_INVALIDCALL;
    value = mStages[stage][state];
    return D3D_OK;
}

} // namespace Ro3
