/*
 * Keeps Direct3D render states in mStates and turns them into OpenGL fixed-function calls.
 * SetRenderState checks and stores a value, then ApplyRenderState sends it on, using the small
 * translators at the top to map Direct3D enums to OpenGL ones. Where one OpenGL call covers
 * several Direct3D states, the call is rebuilt from mStates rather than from the value passed in,
 * so a value has to be stored before it is applied. Fog states share one such path, ApplyFog.
 */
#include "platform/d3d9/IDirect3DDevice9.h"

#include <SDL_opengl.h>

#include <cstring>

namespace Ro3 {

namespace {

// Direct3D numbers its comparisons consecutively from D3DCMP_NEVER, so subtracting that gives the
// table index: D3DCMP_LESSEQUAL is 4, index 3, GL_LEQUAL. Values outside the range, zero included,
// compare as GL_ALWAYS, so a bad value lets everything pass instead of reading past the table.
GLenum CompareOf(uint32_t value)
{
    // The entries must stay in the order of the D3DCMP values, as they are found by position
    // alone.
    static const GLenum table[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return value >= D3DCMP_NEVER && value <= D3DCMP_ALWAYS ? table[value - D3DCMP_NEVER] : GL_ALWAYS;
}

// Serves both the source and the destination factor. A factor with no case here becomes GL_ONE.
GLenum BlendOf(uint32_t value)
{
    switch (value) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR:
        return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ONE;
    }
}

// The names cross over: OpenGL's plain GL_INCR and GL_DECR stop at the ends of the range, so they
// match the SAT operations, while Direct3D's plain INCR and DECR wrap and need the _WRAP forms.
// Anything unlisted, D3DSTENCILOP_KEEP included, keeps the stencil value.
GLenum StencilOpOf(uint32_t value)
{
    switch (value) {
    case D3DSTENCILOP_ZERO:
        return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
        return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT:
        return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
        return GL_DECR;
    case D3DSTENCILOP_INVERT:
        return GL_INVERT;
    case D3DSTENCILOP_INCR:
        return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

} // namespace

HRESULT IDirect3DDevice9::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value)
{
    // The state is an index into mStates, so this bound has to come before any access to the
    // array.
    if (state >= D3DRS_COUNT_)
        return D3DERR_INVALIDCALL;
    // The lights' highlights depend on specular lighting.
    if (state == D3DRS_SPECULARENABLE && value != mStates[state])
        mLightsApplied = false;
    // Stored after the comparison above, which needs the old value, and before ApplyRenderState,
    // whose grouped cases read the new one back from mStates.
    mStates[state] = value;
    ApplyRenderState(state, value);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderState(D3DRENDERSTATETYPE state, uint32_t& value) const
{
    // On failure the caller's value is left untouched.
    if (state >= D3DRS_COUNT_)
        return D3DERR_INVALIDCALL;
    value = mStates[state];
    return D3D_OK;
}

// Sends one state to OpenGL. It does not compare with what was sent before, so applying a stored
// state again is a way to restore it in the context.
void IDirect3DDevice9::ApplyRenderState(D3DRENDERSTATETYPE state, uint32_t value)
{
    auto toggle = [this](GLenum cap, bool on) { on ? mGl.Enable(cap) : mGl.Disable(cap); };
    switch (state) {
    case D3DRS_ZENABLE:
        toggle(GL_DEPTH_TEST, value != 0);
        break;
    case D3DRS_ZWRITEENABLE:
        mGl.DepthMask(value != 0 ? 1 : 0);
        break;
    case D3DRS_ZFUNC:
        mGl.DepthFunc(CompareOf(value));
        break;
    case D3DRS_ALPHATESTENABLE:
        toggle(GL_ALPHA_TEST, value != 0);
        break;
    case D3DRS_ALPHAREF:
    case D3DRS_ALPHAFUNC:
        // OpenGL takes function and reference in one call, so a change of either sends both. Only
        // the low byte of the reference counts, scaled to 0..1: 0x80 becomes 128 / 255, about
        // 0.502.
        mGl.AlphaFunc(CompareOf(mStates[D3DRS_ALPHAFUNC]), (mStates[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
        break;
    case D3DRS_ALPHABLENDENABLE:
        toggle(GL_BLEND, value != 0);
        break;
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
        mGl.BlendFunc(BlendOf(mStates[D3DRS_SRCBLEND]), BlendOf(mStates[D3DRS_DESTBLEND]));
        break;
    case D3DRS_CULLMODE:
        // Both interfaces judge the winding as the triangle appears on the
        // screen, so culling clockwise triangles is culling OpenGL's back
        // faces with counter-clockwise fronts.
        if (value == D3DCULL_CW || value == D3DCULL_CCW) {
            mGl.Enable(GL_CULL_FACE);
            // A texture target is drawn turned over, which turns the
            // winding round as well.
            mGl.FrontFace(mFlipped ? GL_CW : GL_CCW);
            mGl.CullFace(value == D3DCULL_CW ? GL_BACK : GL_FRONT);
        } else {
            mGl.Disable(GL_CULL_FACE);
        }
        break;
    case D3DRS_LIGHTING:
        toggle(GL_LIGHTING, value != 0);
        break;
    case D3DRS_NORMALIZENORMALS:
        toggle(GL_NORMALIZE, value != 0);
        break;
    case D3DRS_COLORWRITEENABLE:
        mGl.ColorMask((value & 4) != 0, (value & 2) != 0, (value & 1) != 0, (value & 8) != 0);
        break;
    case D3DRS_STENCILENABLE:
        toggle(GL_STENCIL_TEST, value != 0);
        break;
    case D3DRS_SLOPESCALEDEPTHBIAS:
    case D3DRS_DEPTHBIAS: {
        // Both hold a float's bits. The bias is in depth-buffer units, where
        // OpenGL counts steps of the buffer's resolution (24 bits).
        float slope = 0.0f;
        float bias = 0.0f;
        std::memcpy(&slope, &mStates[D3DRS_SLOPESCALEDEPTHBIAS], 4);
        std::memcpy(&bias, &mStates[D3DRS_DEPTHBIAS], 4);
        // Compared as floats, not as bits, so a negative zero also counts as no bias.
        const bool on = slope != 0.0f || bias != 0.0f;
        // OpenGL has a separate switch for each polygon mode. Setting all three keeps the bias
        // working when D3DRS_FILLMODE turns to lines or points.
        toggle(GL_POLYGON_OFFSET_FILL, on);
        toggle(GL_POLYGON_OFFSET_LINE, on);
        toggle(GL_POLYGON_OFFSET_POINT, on);
        // The factor is 2 to the 24th: a bias of 1/65536 becomes 256 steps. The slope is a plain
        // multiplier in both interfaces and needs no scaling.
        mGl.PolygonOffset(slope, bias * 16777216.0f);
        break;
    }
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
        // Function, reference and mask travel in one call, so a change of one resends the other
        // two from mStates.
        mGl.StencilFunc(CompareOf(mStates[D3DRS_STENCILFUNC]), static_cast<GLint>(mStates[D3DRS_STENCILREF]),
                        mStates[D3DRS_STENCILMASK]);
        break;
    case D3DRS_STENCILWRITEMASK:
        mGl.StencilMask(value);
        break;
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
        mGl.StencilOp(StencilOpOf(mStates[D3DRS_STENCILFAIL]), StencilOpOf(mStates[D3DRS_STENCILZFAIL]),
                      StencilOpOf(mStates[D3DRS_STENCILPASS]));
        break;
    case D3DRS_FILLMODE:
        mGl.PolygonMode(GL_FRONT_AND_BACK,
                        value == D3DFILL_POINT ? GL_POINT : value == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
        break;
    case D3DRS_SHADEMODE:
        mGl.ShadeModel(value == 1 ? GL_FLAT : GL_SMOOTH);
        break;
    case D3DRS_FOGENABLE:
    case D3DRS_FOGCOLOR:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE:
        ApplyFog();
        break;
    case D3DRS_DITHERENABLE:
        toggle(GL_DITHER, value != 0);
        break;
    case D3DRS_AMBIENT: {
        // OpenGL's global ambient starts at 0.2 grey, Direct3D's at black:
        // the state is always handed over so the two agree.
        const float ambient[4] = {((value >> 16) & 0xFF) / 255.0f, ((value >> 8) & 0xFF) / 255.0f,
                                  (value & 0xFF) / 255.0f, ((value >> 24) & 0xFF) / 255.0f};
        // The colour is packed as ARGB while OpenGL wants RGBA floats: 0xFF336699 gives 0.2, 0.4,
        // 0.6 and alpha 1.
        mGl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        break;
    }
    default:
        // Kept for the getter; the fixed-function stages read them later.
        break;
    }
}

// Rebuilds the whole fog setup from mStates, so the fog states may be set in any order.
void IDirect3DDevice9::ApplyFog()
{
    // The table (per-pixel) mode wins over the vertex mode; with neither,
    // nothing fogs, as the vertices carry no fog factor here.
    const uint32_t table = mStates[D3DRS_FOGTABLEMODE];
    const uint32_t mode = table != D3DFOG_NONE ? table : mStates[D3DRS_FOGVERTEXMODE];
    // A table mode past D3DFOG_LINEAR still wins over the vertex mode and then fails this test, so
    // it switches fog off instead of falling back.
    const bool on = mStates[D3DRS_FOGENABLE] != 0 && mode != D3DFOG_NONE && mode <= D3DFOG_LINEAR;
    if (!on) {
        // The parameters are not sent while fog is off. Nothing is lost, since each later call
        // that finds fog on sends them all from mStates.
        mGl.Disable(GL_FOG);
        return;
    }
    mGl.Enable(GL_FOG);
    mGl.Fogi(GL_FOG_MODE, mode == D3DFOG_EXP ? GL_EXP : mode == D3DFOG_EXP2 ? GL_EXP2 : GL_LINEAR);
    float start = 0.0f;
    float end = 0.0f;
    float density = 0.0f;
    // These states carry a float's bits in an integer. Copying the bytes recovers the number,
    // where a cast would convert the integer: 0x3F800000 has to read as 1.0.
    std::memcpy(&start, &mStates[D3DRS_FOGSTART], 4);
    std::memcpy(&end, &mStates[D3DRS_FOGEND], 4);
    std::memcpy(&density, &mStates[D3DRS_FOGDENSITY], 4);
    mGl.Fogf(GL_FOG_START, start);
    mGl.Fogf(GL_FOG_END, end);
    mGl.Fogf(GL_FOG_DENSITY, density);
    const D3DCOLOR color = mStates[D3DRS_FOGCOLOR];
    const float channels[4] = {((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
                               (color & 0xFF) / 255.0f, ((color >> 24) & 0xFF) / 255.0f};
    mGl.Fogfv(GL_FOG_COLOR, channels);
}

} // namespace Ro3
