// The OpenGL renderer's work while a geometry is drawn: the render states,
// texture units, coordinate generation and transforms, the world
// transformation, binding hardware buffers and drawing.
#include "render/opengl/OpenGLRenderer.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "platform/shaders/GlslShaderRuntime.h"
#include "render/LockableEffect.h"
#include "render/TextureTransform.h"
#include "render/opengl/OpenGLEntryPoints.h"
#include "render/opengl/OpenGLExtensions.h"
#include "render/opengl/OpenGLIndexBuffer.h"
#include "render/opengl/OpenGLTables.h"
#include "render/opengl/OpenGLTexData.h"
#include "render/opengl/OpenGLVertexBuffer.h"
#include "render/shaders/CgContext.h"
#include "render/shaders/CgEffect.h"
#include "render/shaders/CgParameter.h"
#include "render/shaders/CgProgram.h"
#include "render/shaders/ShaderEffectDef.h"
#include "render/shaders/ShaderProgramDef.h"
#include "render/states/AlphaState.h"
#include "render/states/ColorBufferState.h"
#include "render/states/ColorState.h"
#include "render/states/CullState.h"
#include "render/states/DitherState.h"
#include "render/states/FogState.h"
#include "render/states/MaterialState.h"
#include "render/states/ShadeState.h"
#include "render/states/StencilBufferState.h"
#include "render/states/WireframeState.h"
#include "render/states/ZBiasState.h"
#include "render/states/ZBufferState.h"
#include "render/textures/BlendParams.h"
#include "render/textures/LTexture.h"
#include "render/textures/TexParams.h"
#include "render/textures/TextureManager.h"
#include "scene/Camera.h"
#include "scene/CameraProjections.h"
#include "scene/geometry/IndexInterface.h"
#include "scene/geometry/LockableGeometry.h"
#include "scene/geometry/VertexInterface.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

namespace Ro3 {

namespace {

using T = OpenGLTables;
using VD = VertexDeclaration;

// The tries are spaced by sleeps of at least one millisecond on the drawing thread, so a lock that
// stays taken costs a frame about 50 ms before the texture or the draw is given up.
constexpr int32_t kLockTries = 50;

// The semantics whose matrices follow OpenGL's conventions.
constexpr int32_t SEMANTIC_WORLDVIEW = 3;
// These numbers are compared with CgParameter::GetSemanticIndex in SetAutoParameter, so they must
// stay in step with the numbering used there. The base renderer is asked first, and they count
// only for a parameter it declined.
constexpr int32_t SEMANTIC_WORLDVIEWPROJECTION = 5;
constexpr int32_t SEMANTIC_VIEWINVERSE = 6;

void SleepOneMillisecond() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// Accepts null, because the state setters log the current geometry's name even when no geometry is
// current.
const char* NameOf(const Object* object) { return object != nullptr ? object->GetName().GetText() : ""; }

// The vertex-array kind of a usage: 0 none, else the client array.
GLenum ArrayOf(int32_t usage)
{
    // Both colour usages map to the one colour array, but DrawElements2 looks at the generic slot
    // first. A secondary colour with a slot therefore goes to the shader attribute and does not
    // overwrite the primary colour's pointer.
    switch (usage) {
    case VD::USAGE_POSITION:
        return GL_VERTEX_ARRAY;
    case VD::USAGE_NORMAL:
        return GL_NORMAL_ARRAY;
    case VD::USAGE_COLOR:
    case VD::USAGE_SECONDARY_COLOR:
        return GL_COLOR_ARRAY;
    case VD::USAGE_TEXCOORD:
        return GL_TEXTURE_COORD_ARRAY;
    default:
        return 0;
    }
}

// The attribute name shader programs read a usage by; null for usages the
// fixed-function arrays carry.
const char* GenericAttributeOf(int32_t usage)
{
    // These names must match the attribute names in the shader sources and those known to
    // GlslShaderRuntime, since GenericSlotOf turns them into slots by name.
    switch (usage) {
    case VD::USAGE_BLEND_WEIGHT:
        return "blendWeight";
    case VD::USAGE_SECONDARY_COLOR:
        return "secondaryColor";
    case VD::USAGE_BLEND_INDICES:
        return "blendIndices";
    case VD::USAGE_TANGENT:
        return "tangent";
    case VD::USAGE_BINORMAL:
        return "binormal";
    default:
        return nullptr;
    }
}

// The generic attribute slot the shader runtime binds the usage's name to
// before every link; -1 for usages the fixed-function arrays carry.
int32_t GenericSlotOf(int32_t usage)
{
    // The table is filled once, on the first call, by asking the runtime for the slot of each
    // usage from 0 to 15. Later calls are plain lookups, so the runtime's slot numbers have to
    // stay fixed while the program runs. A usage outside the table, such as 16 or -1, gets -1.
    static const auto slots = [] {
        std::array<int32_t, 16> table;
        for (int32_t i = 0; i < static_cast<int32_t>(table.size()); ++i)
            table[i] = GlslShaderRuntime::FindAttributeSlot(GenericAttributeOf(i));
        return table;
    }();
    return usage >= 0 && usage < static_cast<int32_t>(slots.size()) ? slots[usage] : -1;
}

// Turns a declaration's element type into the component type and count that the OpenGL pointer
// calls take. What is neither a float nor a short type is read as four unsigned bytes, as for
// packed colours.
void TypeOf(int32_t elementType, GLenum& type, GLint& components)
{
    if (elementType >= VD::TYPE_FLOAT1 && elementType <= VD::TYPE_FLOAT4) {
        type = GL_FLOAT;
        // The type word itself serves as the count, which holds only while TYPE_FLOAT1 to
        // TYPE_FLOAT4 are numbered 1 to 4. The short types are counted from their first one
        // instead: TYPE_SHORT1 + 2 gives 3 components.
        components = elementType;
    } else if (elementType >= VD::TYPE_SHORT1 && elementType <= VD::TYPE_SHORT4) {
        type = GL_SHORT;
        components = elementType - VD::TYPE_SHORT1 + 1;
    } else {
        type = GL_UNSIGNED_BYTE;
        components = 4;
    }
}

// The definition as an effect definition whose effect can draw, or null.
ShaderEffectDef* UsableEffectDef(ShaderDef* definition)
{
    if (definition == nullptr || !definition->IsDerived(ShaderEffectDef::TYPE))
        return nullptr;
    auto* effectDefinition = static_cast<ShaderEffectDef*>(definition);
    const CgEffect* effect = effectDefinition->GetEffect();
    // A technique of 0 means that none was chosen. Such an effect is passed over, so that
    // DrawIndexed can go on to the geometry's own definition, a program pair or the fixed
    // functions.
    return effect != nullptr && effect->IsValid() && effect->GetTechnique() != 0 ? effectDefinition : nullptr;
}

} // namespace

// ---- Render states

void OpenGLRenderer::SetAlphaState(AlphaState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "AlphaState is NULL on '%s'", NameOf(GetCurrentGeometry()));
        return;
    }
    // The blend factors and the test reference are sent only while their feature is on. OpenGL
    // keeps the old values otherwise, which does no harm because enabling always sends fresh ones.
    if (state->BlendEnabled) {
        glEnable(GL_BLEND);
        glBlendFunc(T::Map(T::SOURCE_BLEND, state->SrcBlend), T::Map(T::DESTINATION_BLEND, state->DstBlend));
    } else {
        glDisable(GL_BLEND);
    }
    if (state->TestEnabled) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(T::Map(T::COMPARE, state->Test), state->Reference);
    } else {
        glDisable(GL_ALPHA_TEST);
    }
    DropStepError();
}

void OpenGLRenderer::SetCullState(CullState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "CullState is NULL on '%s'", NameOf(GetCurrentGeometry()));
        return;
    }
    if (state->Enabled)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    glFrontFace(T::Map(T::FRONT_FACE, state->FrontFace));
    // Reverse culling swaps the side that is dropped and leaves the winding as the state gives it.
    // With GL_BACK in the state and reversal on, GL_FRONT is culled.
    GLenum face = T::Map(T::CULL_FACE, state->CullFace);
    if (GetReverseCulling())
        face = face == GL_FRONT ? GL_BACK : GL_FRONT;
    glCullFace(face);
    DropStepError();
}

void OpenGLRenderer::SetDitherState(DitherState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "DitherState is NULL on '%s'", NameOf(GetCurrentGeometry()));
        return;
    }
    if (state->Enabled)
        glEnable(GL_DITHER);
    else
        glDisable(GL_DITHER);
    DropStepError();
}

void OpenGLRenderer::SetFogState(FogState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "FogState is NULL on '%s'", NameOf(GetCurrentGeometry()));
        return;
    }
    // Every fog value is sent whatever the mode: OpenGL uses start and end for linear fog only and
    // the density for the exponential modes only. No mode can then pick up a value left by an
    // earlier state.
    if (state->Enabled) {
        glEnable(GL_FOG);
        glFogf(GL_FOG_START, state->Start);
        glFogf(GL_FOG_END, state->End);
        const GLfloat color[4] = {state->Color.r, state->Color.g, state->Color.b, state->Color.a};
        glFogfv(GL_FOG_COLOR, color);
        glFogf(GL_FOG_DENSITY, state->Density);
        glFogi(GL_FOG_MODE, static_cast<GLint>(T::Map(T::FOG_MODE, state->DensityFunction)));
        glHint(GL_FOG_HINT, T::Map(T::FOG_HINT, state->ApplyFunction));
    } else {
        glDisable(GL_FOG);
    }
    DropStepError();
}

void OpenGLRenderer::SetMaterialState(MaterialState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "MaterialState is NULL on '%s'", NameOf(GetCurrentGeometry()));
        return;
    }
    // Only the front-face material is written. OpenGL's back-face material keeps whatever it had,
    // which shows only if two-sided lighting is on.
    const auto set = [](GLenum name, const ColorRGBA& c) {
        const GLfloat values[4] = {c.r, c.g, c.b, c.a};
        glMaterialfv(GL_FRONT, name, values);
    };
    set(GL_EMISSION, state->Emissive);
    set(GL_AMBIENT, state->Ambient);
    set(GL_DIFFUSE, state->Diffuse);
    set(GL_SPECULAR, state->Specular);
    glMaterialf(GL_FRONT, GL_SHININESS, state->Shininess);
    DropStepError();
}

void OpenGLRenderer::SetShadeState(ShadeState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "ShadeState is NULL on '%s'", NameOf(GetCurrentGeometry()));
        return;
    }
    glShadeModel(T::Map(T::SHADE_MODEL, state->Shade));
    DropStepError();
}

void OpenGLRenderer::SetWireframeState(WireframeState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "WireframeState is NULL on '%s'", NameOf(GetCurrentGeometry()));
        return;
    }
    glPolygonMode(GL_FRONT_AND_BACK, state->Enabled ? GL_LINE : GL_FILL);
    DropStepError();
}

void OpenGLRenderer::SetZBufferState(ZBufferState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "ZBufferState is NULL on '%s'", NameOf(GetCurrentGeometry()));
        return;
    }
    // Compare words outside 0 to 7 mean "no test" here, not a table fault.
    if (state->Enabled && state->Compare >= 0 && state->Compare <= 7) {
        // Compare is used as an index into the table, so the range check above has to come before
        // this lookup.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(T::Map(T::COMPARE, state->Compare));
    } else {
        glDisable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
    }
    // OpenGL writes no depth while the depth test is disabled, so this mask matters for drawing
    // only when the test is on. It also holds for glClear: a depth clear under a false mask
    // changes nothing.
    glDepthMask(state->Writable ? GL_TRUE : GL_FALSE);
    DropStepError();
}

void OpenGLRenderer::SetColorBufferState(ColorBufferState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "ColorBufferState is NULL on '%s'", NameOf(GetCurrentGeometry()));
        return;
    }
    const GLboolean on = state->Enabled ? GL_TRUE : GL_FALSE;
    // The mask covers glClear as well as drawing, so a colour clear made while this state is
    // disabled leaves the buffer as it was.
    glColorMask(on, on, on, on);
    DropStepError();
}

void OpenGLRenderer::SetStencilBufferState(StencilBufferState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "StencilBufferState is NULL on '%s'", NameOf(GetCurrentGeometry()));
        return;
    }
    if (state->Enabled) {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(T::Map(T::COMPARE, state->Compare), static_cast<GLint>(state->Reference), state->Mask);
        glStencilOp(T::Map(T::STENCIL_OPERATION, state->OnFail), T::Map(T::STENCIL_OPERATION, state->OnZFail),
                    T::Map(T::STENCIL_OPERATION, state->OnZPass));
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    glStencilMask(state->Writable ? 1u : 0u);
    DropStepError();
}

void OpenGLRenderer::SetColorState(ColorState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "ColorState is NULL on '%s'", NameOf(GetCurrentGeometry()));
        return;
    }
    // The current colour lasts for one completed draw, because DrawElements2 sets it back to white
    // at its end. A geometry that needs another colour must have this state applied before each
    // draw.
    glColor4f(state->Color.r, state->Color.g, state->Color.b, state->Color.a);
    DropStepError();
}

void OpenGLRenderer::SetZBiasState(ZBiasState* state)
{
    if (state == nullptr) {
        LogErrorTo(gLogRenderer, "ZBiasState is NULL on '%s'", NameOf(GetCurrentGeometry()));
        return;
    }
    // The offset is enabled for filled polygons only. Geometry drawn as lines through
    // SetWireframeState is not shifted by it.
    if (state->Bias != 0.0f || state->SlopeFactor != 0.0f) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-state->SlopeFactor, state->Bias);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
}

// ---- Texture units

void OpenGLRenderer::SetClientTextureUnit(int32_t unit)
{
    // The client unit decides which texture coordinate pointer and enable flag the next client
    // call touches. It is separate from the active unit that glBindTexture and glTexEnv work on.
    // The cached number saves the call when nothing changes, so code that switches the client unit
    // must also update mClientUnit.
    if (unit == mClientUnit || Gl().ClientActiveTexture == nullptr)
        return;
    Gl().ClientActiveTexture(GL_TEXTURE0 + unit);
    mClientUnit = unit;
}

void OpenGLRenderer::SetClientArray(uint32_t bit, uint32_t array, int32_t unit, bool on)
{
    // mClientArrays has to mirror OpenGL's own enable flags exactly: a direct glEnableClientState
    // or glDisableClientState elsewhere on a tracked array would make this test skip a call that
    // is needed.
    if (((mClientArrays & bit) != 0) == on)
        return;
    // Coordinate arrays are enabled for each client unit separately, so the unit is selected
    // before the flag changes. The other arrays exist once, and their unit argument is ignored.
    if (array == GL_TEXTURE_COORD_ARRAY)
        SetClientTextureUnit(unit);
    if (on) {
        glEnableClientState(array);
        mClientArrays |= bit;
    } else {
        glDisableClientState(array);
        mClientArrays &= ~bit;
    }
}

// Selects the unit on both the client and the server side. It makes the calls even when the cached
// client unit already matches, so it also brings mClientUnit back in step when that is unknown
// (-1). Callers check the range of the unit themselves.
void OpenGLRenderer::SetActiveTextureUnit(int32_t unit)
{
    if (Gl().ClientActiveTexture != nullptr) {
        Gl().ClientActiveTexture(GL_TEXTURE0 + unit);
        mClientUnit = unit;
    }
    if (Gl().ActiveTexture != nullptr)
        Gl().ActiveTexture(GL_TEXTURE0 + unit);
    CheckStep("OpenGLRenderer::SetActiveTextureUnit");
}

// On success the lock stays with the caller, who must either store the texture in mUnitTextures,
// from where ReleaseUnitTexture gives the lock back, or release it on the way out. Each failed try
// logs one line, so a stuck texture yields 50 information lines and then one error.
bool OpenGLRenderer::TakeRendererLock(LTexture* texture, const char* waitText, const char* failText)
{
    for (int32_t attempt = 0; attempt < kLockTries; ++attempt) {
        if (texture->AcquireRendererLock())
            return true;
        LogInfoTo(gLogRenderer2, "%s", waitText);
        SleepOneMillisecond();
    }
    LogErrorTo(gLogRenderer2, "%s", failText);
    return false;
}

// Gives back the lock taken when the texture was put on the unit and forgets the texture. It makes
// no OpenGL call, so the binding itself stays until the caller changes it. An empty unit or one
// out of range is accepted.
void OpenGLRenderer::ReleaseUnitTexture(int32_t unit)
{
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS)
        return;
    if (mUnitTextures[unit])
        mUnitTextures[unit]->ReleaseRendererLock();
    mUnitTextures[unit] = nullptr;
}

void OpenGLRenderer::ApplyTextureParameters(LTexture* texture, bool& lodBiasFlag, const char* lodBiasText)
{
    // The caller holds the texture's renderer lock, which keeps every writer
    // of the two parameter blocks out, so they are read (and the fallback
    // apply mode written back) without their own locks.
    const TexParams& sampling = texture->GetTexParams();
    BlendParams& blend = const_cast<BlendParams&>(texture->GetBlendParams());
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, T::Map(T::CORRECTION_HINT, sampling.CorrectionHint));
    const GLfloat color[4] = {blend.BlendColor.r, blend.BlendColor.g, blend.BlendColor.b, blend.BlendColor.a};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color);
    // Once a bias has been accepted, the plain call is enough. Asking glGetError for each texture
    // can force the driver to wait for queued work, so that cost is paid only until the first
    // success or while every step is checked.
    if (lodBiasFlag && mLodBiasConfirmed && !ChecksEveryStep()) {
        glTexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, sampling.LodBias);
    } else if (lodBiasFlag) {
        // Whether the card takes a LOD bias is asked until it has once.
        glGetError();
        // The glGetError just before clears an older error, so the check after this call sees only
        // its own. lodBiasFlag refers to the renderer's mLodBiasSupported at both call sites, so
        // one refusal turns the bias off for all later textures, not just this one.
        glTexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, sampling.LodBias);
        if (glGetError() != GL_NO_ERROR) {
            lodBiasFlag = false;
            LogError("%s", lodBiasText);
        } else {
            mLodBiasConfirmed = true;
        }
    }
    ApplyTextureEnvironment(texture, &blend);
}

void OpenGLRenderer::ApplyTextureEnvironment(LTexture*, BlendParams* blend)
{
    int32_t mode = blend->ApplyMode;
    // Combine falls back to replace when it cannot work; other modes keep
    // their own set-up even after a combine set-up failed.
    if (mode == BlendParams::AM_COMBINE &&
        (OpenGLExtensions::GetStatus(OpenGLExtensions::OPENGL_1_3) != 2 || !mCombineAllowed))
        mode = BlendParams::AM_REPLACE;
    if (mode == BlendParams::AM_ADD && OpenGLExtensions::GetStatus(OpenGLExtensions::ARB_TEXTURE_ENV_ADD) != 2)
        mode = BlendParams::AM_REPLACE;
    // The mode is written back into the texture's own parameters, so a fallback is lasting: a
    // texture changed from combine to replace keeps replace the next time it is bound, even if
    // combine has been allowed again by then.
    blend->ApplyMode = mode;
    if (mode != BlendParams::AM_COMBINE) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(T::Map(T::APPLY_MODE, mode)));
        return;
    }
    glGetError();
    // The steps only gather failures here, and all of them run even after one has failed. The
    // result is judged once at the end, where a failure switches combine off for the whole
    // renderer until SetCombineAllowed turns it on again, and leaves this unit in replace mode.
    bool allowed = mCombineAllowed;
    const auto step = [&allowed](GLenum name, GLint value) {
        glTexEnvi(GL_TEXTURE_ENV, name, value);
        if (glGetError() != GL_NO_ERROR)
            allowed = false;
    };
    step(GL_TEXTURE_ENV_MODE, GL_COMBINE);
    // The 16 words are laid out as two functions (colour, alpha), six sources, six operands and
    // two scales. Within the sources and operands the three colour arguments come before the three
    // alpha ones. For i = 4, GL_SOURCE1_ALPHA is set from c[6] and GL_OPERAND1_ALPHA from c[12].
    const int32_t* c = blend->Combine;
    step(GL_COMBINE_RGB, static_cast<GLint>(T::Map(T::COMBINE_FUNCTION, c[0])));
    step(GL_COMBINE_ALPHA, static_cast<GLint>(T::Map(T::COMBINE_FUNCTION, c[1])));
    const GLenum sources[6] = {GL_SOURCE0_RGB, GL_SOURCE1_RGB, GL_SOURCE2_RGB,
                               GL_SOURCE0_ALPHA, GL_SOURCE1_ALPHA, GL_SOURCE2_ALPHA};
    for (int32_t i = 0; i < 6; ++i)
        step(sources[i], static_cast<GLint>(T::Map(T::COMBINE_SOURCE, c[2 + i])));
    const GLenum operands[6] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB,
                                GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA};
    for (int32_t i = 0; i < 6; ++i)
        step(operands[i], static_cast<GLint>(T::Map(T::COMBINE_OPERAND, c[8 + i])));
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, static_cast<GLfloat>(T::Map(T::COMBINE_SCALE, c[14])));
    if (glGetError() != GL_NO_ERROR)
        allowed = false;
    glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, static_cast<GLfloat>(T::Map(T::COMBINE_SCALE, c[15])));
    if (glGetError() != GL_NO_ERROR)
        allowed = false;
    if (!allowed) {
        mCombineAllowed = false;
        LogError("OpenGLRenderer2: Error on setting up combine mode, falling back");
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        blend->ApplyMode = BlendParams::AM_REPLACE;
    }
}

bool OpenGLRenderer::IsFixedPathTexture(LTexture* texture)
{
    if (texture == nullptr || texture->GetTextureType() != LTexture::TT_CUBE)
        return true;
    if (!mCubeOnFixedPathLogged) {
        mCubeOnFixedPathLogged = true;
        LogErrorTo(gLogRenderer2, "OpenGLRenderer: cube texture '%s' cannot be drawn without a shader, drawn untextured",
                   NameOf(texture));
    }
    return false;
}

// Puts a texture on a unit and keeps its renderer lock for as long as it stays there. The order is
// to give back the old texture's lock, load the data if it is missing, take the new lock, bind,
// and send the parameters. The texture enters the unit table only when all of that worked, so the
// table lists just the textures whose lock this renderer holds.
void OpenGLRenderer::SwitchTexture(int32_t unit, LTexture* texture)
{
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS)
        return;
    // A texture already on the unit is left alone: nothing is bound and its parameters are not
    // sent again. The active unit does not change either, so callers cannot count on this method
    // to select the unit.
    if (texture != nullptr && mUnitTextures[unit].Get() == texture)
        return;
    SetActiveTextureUnit(unit);
    if (texture == nullptr) {
        // The unit table decides whether there is anything to undo. Clearing a unit that is
        // already empty costs no binding calls.
        if (mUnitTextures[unit]) {
            ReleaseUnitTexture(unit);
            glBindTexture(GL_TEXTURE_2D, 0);
            DropStepError();
            glDisable(GL_TEXTURE_2D);
        }
        return;
    }
    ReleaseUnitTexture(unit);
    // Missing data is loaded on the spot, which stalls the frame until the load is done. The data
    // is tested again afterwards because the load can fail and there may be no texture manager.
    if (texture->GetTextureData() == nullptr) {
        if (mTextureManager != nullptr)
            mTextureManager->Load(texture, true);
        LogErrorTo(gLogRenderer2,
                   "OpenGLRenderer2::SwitchTexture: WARNING, texture '%s' data not resident, loading with blocking flag",
                   NameOf(texture));
        if (texture->GetTextureData() == nullptr) {
            LogInfoTo(gLogRenderer2, "OpenGLRenderer2::SwitchTexture: ERROR, blocked loading of texture '%s' failed",
                      NameOf(texture));
            return;
        }
    }
    if (!TakeRendererLock(texture, "OpenGLRenderer2::SwitchTexture: WARNING, Texture still locked from somewhere else.",
                          "OpenGLRenderer2::SwitchTexture: ERROR, could not obtain texture lock"))
        return;
    // Whether the texture is a cube is asked only after its lock was taken, so this exit must give
    // the lock back. The unit is not entered in the table and ends up with nothing bound.
    if (!IsFixedPathTexture(texture)) {
        texture->ReleaseRendererLock();
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        return;
    }
    glEnable(GL_TEXTURE_2D);
    OpenGLTexData* data = OpenGLTexData::Of(texture->GetTextureData());
    const GLuint name = data != nullptr ? data->GetTextureName() : 0;
    if (name == 0) {
        LogErrorTo(gLogRenderer2, "OpenGLRenderer2::SwitchTexture: no OpenGL Texture ID found for texture '%s'",
                   NameOf(texture));
        texture->ReleaseRendererLock();
        return;
    }
    texture->SetUsedThisFrame(true);
    glBindTexture(GL_TEXTURE_2D, name);
    DropStepError();
    ApplyTextureParameters(texture, mLodBiasSupported, "OpenGLRenderer2: card does not support GL_TEXTURE_LOD_BIAS");
    // From here the table owns the lock taken above. Storing the texture any earlier would make a
    // failed attempt release a lock twice or keep it for a texture that was never bound.
    mUnitTextures[unit] = texture;
}

// Puts one of the effect's textures on the unit. Unlike SwitchTexture it never loads: a texture
// without an OpenGL name is skipped. It also has no shortcut for a texture that is already there,
// so the parameters are sent on each call.
void OpenGLRenderer::EnableTexture(int32_t unit, int32_t textureIndex, LockableEffect* effect)
{
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS || effect == nullptr || effect->GetTextureQuantity() == 0)
        return;
    ReleaseUnitTexture(unit);
    // An index past the end takes the last texture and a negative one the first: with three
    // textures, 5 becomes 2. The upper bound would be -1 for an effect without textures, which the
    // check at the top rules out.
    textureIndex = std::clamp(textureIndex, 0, effect->GetTextureQuantity() - 1);
    LTexture* texture = effect->GetTexture(textureIndex);
    if (texture == nullptr)
        return;
    if (!TakeRendererLock(texture, "OpenGLRenderer2::EnableTexture: WARNING, Texture still locked from somewhere else.",
                          "OpenGLRenderer2::EnableTexture: ERROR, could not obtain texture lock"))
        return;
    OpenGLTexData* data = OpenGLTexData::Of(texture->GetTextureData());
    const GLuint name = data != nullptr ? data->GetTextureName() : 0;
    if (name == 0) {
        texture->ReleaseRendererLock();
        return;
    }
    SetActiveTextureUnit(unit);
    if (!IsFixedPathTexture(texture)) {
        texture->ReleaseRendererLock();
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        return;
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    ApplyTextureParameters(texture, mLodBiasSupported, "OpenGLRenderer2: card does not support GL_TEXTURE_LOD_BIAS");
    // Only the two plane modes are switched on along with the texture. Sphere mapping and the
    // projector need a separate call to EnableTexGen. The unit is already active at this point,
    // which EnableTexGen relies on.
    const TexParams& sampling = texture->GetTexParams();
    if (sampling.TexGenMode == TexParams::TG_GROUND_PLANE || sampling.TexGenMode == TexParams::TG_OBJECT_PLANES)
        EnableTexGen(unit, textureIndex, effect);
    mUnitTextures[unit] = texture;
}

// The unit is unbound and disabled first and the texture's lock is given back last, so whoever
// waits for that lock gets it only once this unit no longer uses the texture.
void OpenGLRenderer::DisableTexture(int32_t unit, int32_t, LockableEffect*)
{
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS)
        return;
    if (Gl().ActiveTexture != nullptr)
        Gl().ActiveTexture(GL_TEXTURE0 + unit);
    SetClientTextureUnit(unit);
    glBindTexture(GL_TEXTURE_2D, 0);
    DropStepError();
    glDisable(GL_TEXTURE_2D);
    ReleaseUnitTexture(unit);
    DropStepError();
}

// Works on whichever unit is active and does not select one, so the caller must have made the unit
// active first. The mode is read from the texture, and mUnitTexGen remembers it so that
// DisableTexGen can undo exactly this set-up. The projector and the plane modes also push a
// texture matrix, which is counted at the end.
void OpenGLRenderer::EnableTexGen(int32_t unit, int32_t textureIndex, LockableEffect* effect)
{
    if (effect == nullptr || unit < 0 || unit >= MAX_TEXTURE_UNITS || textureIndex >= effect->GetTextureQuantity())
        return;
    LTexture* texture = effect->GetTexture(std::max(textureIndex, 0));
    if (texture == nullptr)
        return;
    const int32_t mode = texture->GetTexParams().TexGenMode;
    switch (mode) {
    case TexParams::TG_SPHERE_MAP:
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        // The sphere map needs no texture matrix, so it returns here and skips the push counter at
        // the end. DisableTexGen likewise pops nothing for this mode.
        mUnitTexGen[unit] = mode;
        return;
    case TexParams::TG_PROJECTOR: {
        // The four identity planes hand the position on unchanged as s, t, r and q. All four are
        // needed because the projection below puts its divisor into q.
        const GLfloat planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
        const GLenum gens[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
        for (int32_t i = 0; i < 4; ++i) {
            glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
            glTexGenfv(coords[i], GL_EYE_PLANE, planes[i]);
            glEnable(gens[i]);
        }
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
        glLoadIdentity();
        // OpenGL applies the matrix multiplied last first, so a point goes through the look-at and
        // the frustum, then the scale, then this shift. The last two turn the range -1 to 1 into 0
        // to 1: -1 gives -0.5 + 0.5 = 0, and 1 gives 0.5 + 0.5 = 1.
        glTranslatef(0.5f, 0.5f, 0.0f);
        glScalef(0.5f, 0.5f, 1.0f);
        // A parallel camera's default frustum and frame, looked at through our
        // own look-at (eye at the origin along -z, up +y).
        glFrustum(-0.5, 0.5, -0.5, 0.5, 1.0, 2.0);
        const GLfloat lookAt[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        glMultMatrixf(lookAt);
        break;
    }
    case TexParams::TG_GROUND_PLANE: {
        // The coordinates come from x and z, so the texture lies flat on the ground and height
        // plays no part. OpenGL transforms an eye plane by the inverse of the model-view matrix in
        // force when the plane is set, so that matrix decides in which space x and z are measured.
        const GLfloat s[4] = {1, 0, 0, 0};
        const GLfloat t[4] = {0, 0, 1, 0};
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        glTexGenfv(GL_S, GL_EYE_PLANE, s);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        glTexGenfv(GL_T, GL_EYE_PLANE, t);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
        glLoadIdentity();
        glTranslatef(0.5f, 0.5f, 0.0f);
        glScalef(1.0f, 1.0f, 1.0f);
        Vector3f location;
        if (GetCamera() != nullptr)
            location = GetCamera()->GetWorldLocation();
        // Moves the texture along with the camera so that the point below it gets the middle of
        // the image. With the camera at x = 10 and z = 4, a point at x = 10.25 and z = 4 gets s =
        // 10.25 - 10 + 0.5 = 0.75 and t = 0.5.
        glTranslatef(-location.x, -location.z, 0.0f);
        break;
    }
    case TexParams::TG_OBJECT_PLANES: {
        // The object planes take x and z from the geometry's own coordinates, before its world
        // transformation, so the texture sticks to the object when it moves. After the scale
        // below, a distance of 10 units spans 3 repeats of the image.
        const GLfloat s[4] = {1, 0, 0, 0};
        const GLfloat t[4] = {0, 0, 1, 0};
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glTexGenfv(GL_S, GL_OBJECT_PLANE, s);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
        glLoadIdentity();
        glScalef(0.3f, 0.3f, 0.3f);
        break;
    }
    default:
        return;
    }
    DropStepError();
    ++mTexturePushes;
    mUnitTexGen[unit] = mode;
}

void OpenGLRenderer::DisableTexGen(int32_t unit, int32_t)
{
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS)
        return;
    // Only what this unit enabled is undone, so a mode that disagrees with
    // the unit's never pops a matrix it did not push.
    const int32_t mode = mUnitTexGen[unit];
    // The entry is cleared before anything is undone, so a second call for the same unit finds 0
    // and returns without popping again.
    mUnitTexGen[unit] = 0;
    if (mode == 0)
        return;
    // These are the three modes for which EnableTexGen pushed a texture matrix. A new mode that
    // pushes one has to be added here too, or the stack and mTexturePushes would grow with each
    // use.
    if (mode == TexParams::TG_PROJECTOR || mode == TexParams::TG_GROUND_PLANE ||
        mode == TexParams::TG_OBJECT_PLANES) {
        SetActiveTextureUnit(unit);
        glMatrixMode(GL_TEXTURE);
        glPopMatrix();
        --mTexturePushes;
        glMatrixMode(GL_MODELVIEW);
    }
    if (mode == TexParams::TG_PROJECTOR || mode == TexParams::TG_RESERVED) {
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_GEN_Q);
    } else {
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
    }
}

// Pushes a texture matrix that scales first, then rotates, then translates. When the effect has no
// transform nothing is pushed, so the caller must pair RestoreTextureTransform only with a call
// that did push.
void OpenGLRenderer::SetTextureTransform(int32_t unit, LockableEffect* effect)
{
    if (effect == nullptr || effect->GetTextureTransformQuantity() == 0)
        return;
    // Units beyond the effect's transforms share the last one: with two transforms, unit 3 uses
    // index 1.
    const int32_t index = std::clamp(unit, 0, effect->GetTextureTransformQuantity() - 1);
    const TextureTransform* transform = effect->GetTextureTransform(index);
    if (transform == nullptr)
        return;
    // OpenGL stores matrices column by column, while the rotation is stored row by row, hence the
    // swapped indices. For column 1 and row 0, matrix[4] becomes rotation[1] * scale[1].
    GLfloat matrix[16] = {};
    for (int32_t column = 0; column < 3; ++column)
        for (int32_t row = 0; row < 3; ++row)
            matrix[column * 4 + row] = transform->rotation[row * 3 + column] * transform->scale[column];
    matrix[12] = transform->translation[0];
    matrix[13] = transform->translation[1];
    matrix[14] = transform->translation[2];
    matrix[15] = 1.0f;
    SetActiveTextureUnit(unit);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    ++mTexturePushes;
    glLoadIdentity();
    glMultMatrixf(matrix);
    glMatrixMode(GL_MODELVIEW);
}

// Pops one matrix without asking whether this unit pushed any, so SetTextureTransform must have
// pushed one on the same unit before. Each unit has its own texture matrix stack, which is why the
// unit is selected first.
void OpenGLRenderer::RestoreTextureTransform(int32_t unit)
{
    SetActiveTextureUnit(unit);
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    --mTexturePushes;
    glMatrixMode(GL_MODELVIEW);
}

void OpenGLRenderer::ReplaceTextureTransform(int32_t unit, int32_t, LockableEffect* effect)
{
    // The old matrix is popped before the new one is pushed, so the unit's stack stays at the same
    // depth however often a transform is replaced in a row.
    RestoreTextureTransform(unit);
    SetTextureTransform(unit, effect);
}

// ---- World transformation

void OpenGLRenderer::BuildWorldMatrix()
{
    const Transform& world = GetCurrentGeometry()->GetWorld();
    const Matrix3f& m = world.GetMatrix();
    const Vector3f& scale = world.GetScale();
    const float scales[3] = {scale.x, scale.y, scale.z};
    for (int32_t column = 0; column < 3; ++column) {
        // When the transform keeps rotation and scale apart, the scale is multiplied in here, one
        // factor to a column, so it acts along the object's own axes before the rotation. A scale
        // of (2, 1, 1) doubles only entries 0 to 2. Otherwise the matrix already holds everything
        // and is copied as it is.
        const float s = world.IsRSMatrix() ? scales[column] : 1.0f;
        for (int32_t row = 0; row < 3; ++row)
            mWorldMatrix[column * 4 + row] = m(row, column) * s;
        mWorldMatrix[column * 4 + 3] = 0.0f;
    }
    const Vector3f& t = world.GetTranslate();
    mWorldMatrix[12] = t.x;
    mWorldMatrix[13] = t.y;
    mWorldMatrix[14] = t.z;
    mWorldMatrix[15] = 1.0f;
}

// Puts the geometry's world matrix on top of the view matrix and prepares OpenGL for scaled
// normals. With no current geometry it pushes nothing. After a push, RestoreWorldTransformation
// has to follow before the next geometry.
void OpenGLRenderer::SetWorldTransformation()
{
    if (GetCurrentGeometry() == nullptr)
        return;
    BuildWorldMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    ++mModelViewPushes;
    glMultMatrixf(mWorldMatrix);
    const Transform& world = GetCurrentGeometry()->GetWorld();
    // A scaled model-view matrix changes the length of normals, which would falsify the lighting.
    // Rescaling by one factor is enough for a uniform scale; a non-uniform scale or a general
    // matrix needs each normal normalized, which costs more. With a uniform scale of 1 neither is
    // switched on.
    mWorldNormalize = !world.IsRSMatrix() || !world.IsUniformScale();
    mWorldRescale = !mWorldNormalize && world.GetScale().x != 1.0f;
    if (mWorldNormalize)
        glEnable(GL_NORMALIZE);
    else if (mWorldRescale)
        glEnable(GL_RESCALE_NORMAL);
}

// Undoes what the flags say was enabled, not what the current geometry would need now, so a change
// of geometry in between cannot leave normalization on. The pop relies on SetWorldTransformation
// having pushed.
void OpenGLRenderer::RestoreWorldTransformation()
{
    if (mWorldNormalize)
        glDisable(GL_NORMALIZE);
    else if (mWorldRescale)
        glDisable(GL_RESCALE_NORMAL);
    mWorldNormalize = false;
    mWorldRescale = false;
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    --mModelViewPushes;
}

// ---- Binding

void OpenGLRenderer::Bind(LockableGeometry* geometry)
{
    if (geometry == nullptr)
        return;
    LockableEffect* effect = geometry->GetActiveEffect();
    // An effect can carry vertex data of its own. It shares one hardware buffer with the
    // geometry's vertices, so the declaration has to cover both, and both interfaces are pointed
    // at the same buffer.
    VertexInterface* own = effect != nullptr ? effect->GetVertexData() : nullptr;
    VertexInterface* vertices = geometry->GetVertices();
    if (vertices != nullptr && vertices->GetHardwareBuffer() == nullptr) {
        Ptr<VertexDeclaration> declaration = BufferDeclarationOf(vertices, own);
        VertexBuffer* memory = vertices->GetMemoryBuffer();
        // Geometries that share a memory block also share the hardware buffer made for it,
        // provided one fitting this declaration was already created. That saves a second buffer
        // and upload.
        if (VertexBuffer* shared = FindSharedVertexBuffer(vertices, declaration.Get())) {
            vertices->SetHardwareBuffer(shared, false);
            if (own != nullptr)
                own->SetHardwareBuffer(shared, false);
        } else {
            LogInfoTo(gLogRenderer2, "OpenGLRenderer2: Creating new hardware VBO");
            Ptr<OpenGLVertexBuffer> buffer(
                new OpenGLVertexBuffer(vertices->GetMaxVertexQuantity(), declaration.Get()));
            // Giving up here leaves the vertices without a hardware buffer and skips the indices
            // and the effect. DrawElements2 looks for the buffers again after its own attempt to
            // bind and leaves the geometry out if they are missing.
            if (!buffer->IsValid()) {
                LogErrorTo(gLogRenderer2, "OpenGLRenderer2::Bind: Creation of VB failed");
                return;
            }
            // The buffer is created for the maximum number of vertices, but its quantity is the
            // number in use. The memory block's figure is preferred, and the interface's own is
            // the fallback when there is no block.
            buffer->SetQuantity(memory != nullptr ? memory->GetQuantity() : vertices->GetVertexQuantity());
            if (vertices->IsShared() && memory != nullptr)
                GetSharedVertexBuffers().Insert(memory, buffer.Get());
            // The buffer must be attached before the synchronization that follows, which works on
            // the interface's current pair of memory and hardware buffers. The effect's own data
            // is then handled in the same order.
            vertices->SetHardwareBuffer(buffer, false);
            vertices->SynchronizeBuffers(true, false);
            if (own != nullptr) {
                own->SetHardwareBuffer(buffer, false);
                own->SynchronizeBuffers(true, false);
                AddBoundEffect(effect);
                AddBoundVertexInterface(own);
            }
            buffer->EnableOcclusionQuery(memory != nullptr && memory->IsOcclusionQueryEnabled());
            buffer->SetName(geometry->GetName() + "-GlVB");
            AddBoundVertexInterface(vertices);
        }
    }
    IndexInterface* indices = geometry->GetIndices();
    // Indices are handled apart from the vertices, so a geometry that has only one of the two
    // hardware buffers gets just the missing one.
    if (indices != nullptr && indices->GetHardwareBuffer() == nullptr) {
        IndexBuffer* memory = indices->GetMemoryBuffer();
        if (IndexBuffer* shared = FindSharedIndexBuffer(indices)) {
            indices->SetHardwareBuffer(shared, false);
            indices->SynchronizeBuffers(true);
        } else {
            LogInfoTo(gLogRenderer2, "OpenGLRenderer2: Creating new hardware IB");
            Ptr<OpenGLIndexBuffer> buffer(new OpenGLIndexBuffer(memory != nullptr ? memory->GetHint() : 0,
                                                                indices->GetMaxIndexQuantity()));
            if (!buffer->IsValid()) {
                LogErrorTo(gLogRenderer2, "OpenGLRenderer2::Bind: Creation of hw IB failed");
                return;
            }
            buffer->SetQuantity(memory != nullptr ? memory->GetQuantity() : indices->GetIndexQuantity());
            if (indices->IsShared() && memory != nullptr)
                GetSharedIndexBuffers().Insert(memory, buffer.Get());
            AddBoundIndexInterface(indices);
            buffer->SetName(geometry->GetName() + "-GlIB");
            indices->SetHardwareBuffer(buffer, false);
            indices->SynchronizeBuffers(true);
        }
    }
    if (effect != nullptr)
        effect->Bind(this);
}

// ---- Drawing

// A geometry is bound before its effect's textures are set up
// (BindUnreadyGeometry).
void OpenGLRenderer::OnBeforeDraw() { BindUnreadyGeometry(); }

void OpenGLRenderer::ReportUnboundGeometry(LockableGeometry* geometry, bool inconsistent)
{
    if (inconsistent)
        LogErrorTo(gLogRenderer2, "OpenGLRenderer2:DrawElements2: WARNING: inconsistent buffers '%s'",
                   NameOf(geometry));
    LogInfoTo(gLogRenderer2, "OpenGLRenderer2::DrawElements2: WARNING: '%s' was not bound, binding now...",
              NameOf(geometry));
}

// Draws the current geometry from its hardware buffers. It binds late if necessary, freezes both
// buffers, points the arrays at the vertex data, draws through DrawIndexed and then releases
// everything. Each early exit after a freeze has to unfreeze what was frozen so far, or the
// buffers would stay locked for the other users.
void OpenGLRenderer::DrawElements2()
{
    LockableGeometry* geometry = GetCurrentGeometry();
    if (geometry == nullptr) {
        LogErrorTo(gLogRenderer2, "OpenGLRenderer2::DrawElements2: ERROR, geometry is NULL");
        return;
    }
    VertexInterface* vertices = geometry->GetVertices();
    IndexInterface* indices = geometry->GetIndices();
    if (vertices == nullptr || indices == nullptr)
        return;
    const bool hasVertexBuffer = vertices->GetHardwareBuffer() != nullptr;
    const bool hasIndexBuffer = indices->GetHardwareBuffer() != nullptr;
    if (hasVertexBuffer != hasIndexBuffer)
        LogErrorTo(gLogRenderer2, "OpenGLRenderer2:DrawElements2: WARNING: inconsistent buffers '%s'",
                   NameOf(geometry));
    if (!hasVertexBuffer || !hasIndexBuffer) {
        LogInfoTo(gLogRenderer2, "OpenGLRenderer2::DrawElements2: WARNING: '%s' was not bound, binding now...",
                  NameOf(geometry));
        // This is the last chance for a geometry that was not bound in time. Binding may fail, so
        // both buffers are checked again, and a geometry still lacking one is skipped.
        geometry->Bind(this, nullptr);
        if (vertices->GetHardwareBuffer() == nullptr || indices->GetHardwareBuffer() == nullptr) {
            LogInfoTo(gLogRenderer2, "OpenGLRenderer2::DrawElements2: WARNING: hw buffers could not be created for %s",
                      NameOf(geometry));
            return;
        }
    }
    int32_t attempt = 0;
    while (!vertices->Freeze()) {
        LogErrorTo(gLogRenderer2, "OpenGLRenderer2::DrawElements2: WARNING, VB still locked from somewhere else.");
        // The limit is tested before the sleep, so 50 failed tries mean 49 waits. The vertices are
        // always frozen before the indices and released after them; a timeout on the indices below
        // therefore also has to release the vertices.
        if (++attempt >= kLockTries) {
            LogErrorTo(gLogRenderer2, "OpenGLRenderer2::DrawElements2: ERROR, VB lock timeout");
            return;
        }
        SleepOneMillisecond();
    }
    attempt = 0;
    while (!indices->Freeze()) {
        LogErrorTo(gLogRenderer2, "OpenGLRenderer2::DrawElements2: WARNING, IB still locked from somewhere else.");
        if (++attempt >= kLockTries) {
            LogErrorTo(gLogRenderer2, "OpenGLRenderer2::DrawElements2: ERROR, IB lock timeout");
            vertices->Unfreeze();
            return;
        }
        SleepOneMillisecond();
    }
    OpenGLVertexBuffer* vertexBuffer = OpenGLVertexBuffer::Of(vertices->GetHardwareBuffer());
    OpenGLIndexBuffer* indexBuffer = OpenGLIndexBuffer::Of(indices->GetHardwareBuffer());
    // The count is read after the freeze, so it belongs to the contents that will be drawn. A
    // missing index buffer counts as 0 and leaves through the exit below.
    const int32_t count = indexBuffer != nullptr ? indexBuffer->GetQuantity() : 0;
    if (count == 0 || vertexBuffer == nullptr || Gl().BindBuffer == nullptr) {
        if (Gl().BindBuffer != nullptr) {
            Gl().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            Gl().BindBuffer(GL_ARRAY_BUFFER, 0);
        }
        indices->Unfreeze();
        vertices->Unfreeze();
        return;
    }
    // Indices are drawn from the buffer object only: the client block is
    // never filled, and OpenGL would read past a vertex buffer that an index
    // reaches beyond.
    if (indexBuffer->GetBufferName() <= 0 ||
        !indexBuffer->FitsVertexCount(vertexBuffer->GetMaxQuantity(), NameOf(geometry))) {
        if (indexBuffer->GetBufferName() <= 0)
            indexBuffer->LogNotDrawnOnce("OpenGLRenderer2::DrawElements2: index buffer of '%s' has no buffer object, "
                                         "not drawn",
                                         NameOf(geometry));
        indices->Unfreeze();
        vertices->Unfreeze();
        return;
    }

    VertexDeclaration* declaration = vertexBuffer->GetDeclaration();
    const int32_t elements = declaration != nullptr ? declaration->GetElementQuantity() : 0;
    // Arrays stay enabled between draws; each draw enables what it needs
    // and turns off what the one before left on and this one lacks.
    uint32_t needed = 0;
    for (int32_t i = 0; i < elements; ++i) {
        int32_t usage = 0, type = 0, usageIndex = 0, hint = 0;
        declaration->GetElement(i, usage, type, usageIndex, hint);
        const GLenum array = ArrayOf(usage);
        const int32_t slot = GenericSlotOf(usage);
        // An element with neither a fixed array nor a generic slot has nowhere to go and is
        // skipped, without binding its buffer.
        if (array == 0 && slot < 0)
            continue;
        // Each element has a buffer object of its own. It must be bound before the pointer call,
        // because OpenGL records the buffer bound at that moment. The null pointers below then
        // mean offset 0 in that buffer, and the stride of 0 means tightly packed values.
        Gl().BindBuffer(GL_ARRAY_BUFFER, vertexBuffer->GetElementBuffer(i));
        DropStepError();
        GLenum glType = GL_FLOAT;
        GLint components = 4;
        TypeOf(type, glType, components);
        if (slot >= 0) {
            if (Gl().VertexAttribPointer != nullptr && Gl().EnableVertexAttribArray != nullptr) {
                // GL_FALSE keeps integer types at their plain value: a byte of 3 reaches the
                // shader as 3.0, not as 3 / 255. Blend indices depend on this.
                Gl().VertexAttribPointer(static_cast<GLuint>(slot), components, glType, GL_FALSE, 0, nullptr);
                Gl().EnableVertexAttribArray(static_cast<GLuint>(slot));
            }
            continue;
        }
        switch (array) {
        case GL_VERTEX_ARRAY:
            // Only the pointer is set for positions. mClientArrays does not track the position
            // array, so this code counts on it being enabled already.
            glVertexPointer(components, glType, 0, nullptr);
            break;
        case GL_NORMAL_ARRAY:
            glNormalPointer(glType, 0, nullptr);
            SetClientArray(1u, array, 0, true);
            needed |= 1u;
            break;
        case GL_COLOR_ARRAY:
            glColorPointer(components, glType, 0, nullptr);
            SetClientArray(2u, array, 0, true);
            needed |= 2u;
            break;
        default:
            if (usageIndex < 0 || usageIndex >= MAX_TEXTURE_UNITS)
                break;
            SetClientTextureUnit(usageIndex);
            glTexCoordPointer(components, glType, 0, nullptr);
            // Unit u uses bit 2 + u, so unit 2 has 4 << 2 = 16. With two bits taken by normals and
            // colours, the 32-bit mask has room for at most 30 units.
            SetClientArray(4u << usageIndex, array, usageIndex, true);
            needed |= 4u << usageIndex;
            break;
        }
        DropStepError();
    }
    // These are the arrays left on by an earlier draw that this geometry does not supply. If
    // normals, colours and unit 0 were on (1 + 2 + 4 = 7) and only normals and unit 0 are needed
    // (5), the rest is 2 and the colour array goes off. Left on, it would still read from the
    // other geometry's buffer.
    const uint32_t stale = mClientArrays & ~needed;
    if ((stale & 1u) != 0)
        SetClientArray(1u, GL_NORMAL_ARRAY, 0, false);
    if ((stale & 2u) != 0)
        SetClientArray(2u, GL_COLOR_ARRAY, 0, false);
    for (int32_t unit = 0; unit < MAX_TEXTURE_UNITS; ++unit)
        if ((stale & (4u << unit)) != 0)
            SetClientArray(4u << unit, GL_TEXTURE_COORD_ARRAY, unit, false);
    Gl().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(indexBuffer->GetBufferName()));
    bool query = false;
    // The query counts the samples that pass the depth and stencil tests. It encloses the whole of
    // DrawIndexed, so for an effect with several passes the samples of all passes add up.
    if (vertexBuffer->IsOcclusionQueryEnabled() && vertexBuffer->GetQueryName() != 0 && Gl().BeginQuery != nullptr) {
        Gl().BeginQuery(GL_SAMPLES_PASSED, vertexBuffer->GetQueryName());
        query = true;
    }
    DropStepError();
    DrawIndexed(count);
    if (query)
        Gl().EndQuery(GL_SAMPLES_PASSED);
    // The generic attributes are turned off again; the fixed arrays stay on
    // for the next draw.
    for (int32_t i = 0; i < elements; ++i) {
        int32_t usage = 0, type = 0, usageIndex = 0, hint = 0;
        declaration->GetElement(i, usage, type, usageIndex, hint);
        const int32_t slot = GenericSlotOf(usage);
        // A slot left enabled would make the next draw fetch from this geometry's buffer, even
        // when that draw has no such element or more vertices than the buffer holds.
        if (slot >= 0 && Gl().DisableVertexAttribArray != nullptr)
            Gl().DisableVertexAttribArray(static_cast<GLuint>(slot));
    }
    Gl().BindBuffer(GL_ARRAY_BUFFER, 0);
    indices->Unfreeze();
    vertices->Unfreeze();
    // Drawing with a colour array enabled leaves OpenGL's current colour undefined. Setting white
    // here gives the next geometry without vertex colours a known starting value.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    CheckStep("OpenGLRenderer::DrawElements2");
}

// The shader paths own the texture units while they draw: units the fixed
// path filled are emptied first (their renderer locks would refuse the
// shader's data locks) and again afterwards, since the runtime binds its
// samplers' textures behind the unit table's back.
void OpenGLRenderer::DrawIndexed(int32_t count)
{
    LockableGeometry* geometry = GetCurrentGeometry();
    LockableEffect* effect = GetCurrentEffect();
    ShaderDef* definition = effect != nullptr ? effect->GetShaderDef() : nullptr;
    CgContext* shaders = GetCgContext();
    // The scene's override comes first, but only as an effect that can draw. An override of
    // another kind, or one without a valid technique, falls back to the geometry's own definition.
    ShaderEffectDef* effectDefinition = UsableEffectDef(GetSceneShaderOverride());
    if (effectDefinition == nullptr)
        effectDefinition = UsableEffectDef(definition);
    if (shaders != nullptr && effectDefinition != nullptr) {
        CgEffect* cgEffect = effectDefinition->GetEffect();
        ResetTextureUnits();
        shaders->EnableEffect(cgEffect, effect);
        // An effect always draws triangles, whatever the geometry holds.
        while (shaders->NextPass(cgEffect))
            glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
        shaders->DisableEffect(cgEffect, effect);
        Gl().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        ResetTextureUnits();
        return;
    }
    auto* programs = definition != nullptr && definition->IsDerived(ShaderProgramDef::TYPE)
                         ? static_cast<ShaderProgramDef*>(definition)
                         : nullptr;
    CgProgram* vertexProgram = programs != nullptr ? programs->GetVertexProgram() : nullptr;
    CgProgram* pixelProgram = programs != nullptr ? programs->GetPixelProgram() : nullptr;
    // Both programs must be present and compiled. With just one of them usable the geometry is
    // drawn by the fixed functions, with the texture units left as they were set up.
    const bool pair = shaders != nullptr && vertexProgram != nullptr && pixelProgram != nullptr &&
                      vertexProgram->IsCompiled() && pixelProgram->IsCompiled();
    if (pair) {
        ResetTextureUnits();
        shaders->EnableProgram(vertexProgram, effect);
        shaders->EnableProgram(pixelProgram, effect);
    }
    // The null pointer is offset 0 in the element buffer that DrawElements2 has bound, so that
    // binding must still be in place here. Unlike the effect path, this one uses the geometry's
    // own primitive type.
    glDrawElements(T::Map(T::PRIMITIVE, geometry->GetPrimitiveType()), count, GL_UNSIGNED_INT, nullptr);
    Gl().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (pair) {
        shaders->DisableProgram(vertexProgram, effect);
        shaders->DisableProgram(pixelProgram, effect);
        ResetTextureUnits();
    }
}

// ---- Automatic parameters

namespace {

// a × b of row-major 4 × 4 matrices.
Matrix4f Product(const Matrix4f& a, const Matrix4f& b)
{
    // The result acts on column vectors, so b is applied first and a second.
    Matrix4f product;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a(row, k) * b(k, column);
            product(row, column) = sum;
        }
    return product;
}

// The projection the fixed path loads for the camera: a parallel camera's
// own matrix is the identity, while the frame is drawn through the
// orthographic box of its frustum.
Matrix4f ProjectionOf(const Camera& camera)
{
    if (!camera.IsDerived(ParallelCamera::TYPE))
        return OpenGLRenderer::ToOpenGLDepth(camera.GetProjectionMatrixNegZ());
    const float l = camera.GetRMin(), r = camera.GetRMax();
    const float b = camera.GetUMin(), t = camera.GetUMax();
    const float n = camera.GetDMin(), f = camera.GetDMax();
    Matrix4f ortho;
    // A box without width, height or depth would divide by zero below, so such a camera gets the
    // matrix as constructed.
    if (r == l || t == b || f == n)
        return ortho;
    ortho(0, 0) = 2.0f / (r - l);
    ortho(0, 3) = -(r + l) / (r - l);
    ortho(1, 1) = 2.0f / (t - b);
    ortho(1, 3) = -(t + b) / (t - b);
    // Maps the near distance to -1 and the far one to 1 for a view along -z. With n = 1 and f = 5
    // the two entries are -0.5 and -1.5: z = -1 gives 0.5 - 1.5 = -1, and z = -5 gives 2.5 - 1.5 =
    // 1.
    ortho(2, 2) = -2.0f / (f - n);
    ortho(2, 3) = -(f + n) / (f - n);
    ortho(3, 3) = 1.0f;
    return ortho;
}

} // namespace

// Fills the matrix parameters that depend on OpenGL's conventions, after the base renderer had its
// turn. False means the parameter was not set: its semantic is not one of the three, or there is
// no camera, or no geometry for the two that need one.
bool OpenGLRenderer::SetAutoParameter(CgParameter* parameter)
{
    if (Renderer::SetAutoParameter(parameter))
        return true;
    if (parameter == nullptr)
        return false;
    const int32_t semantic = parameter->GetSemanticIndex();
    if (semantic != SEMANTIC_WORLDVIEW && semantic != SEMANTIC_WORLDVIEWPROJECTION &&
        semantic != SEMANTIC_VIEWINVERSE)
        return false;
    Camera* camera = GetCamera();
    if (camera == nullptr)
        return false;
    // Frames drawn into a texture are flipped in x and y, as SetCameraState does.
    const float s = GetFrameTargetData() != nullptr ? -1.0f : 1.0f;
    // The camera's third axis points forward, while OpenGL looks along -z, so the third row is
    // always negated. Into a texture the factors are (-1, -1, -1), otherwise (1, 1, -1).
    const float flip[3] = {s, s, -1.0f};
    const Matrix3f cameraAxes = camera->GetWorld().GetMatrix();
    // The camera's axes are perpendicular and of unit length, so the transpose is the inverse and
    // turns world directions into camera directions.
    const Matrix3f viewRotation = cameraAxes.Transpose();
    if (semantic == SEMANTIC_VIEWINVERSE) {
        // This matrix holds the world-to-camera rotation with its rows flipped. The camera's
        // position is not put into it, so it suits directions rather than points.
        Matrix4f matrix;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                matrix(row, column) = flip[row] * viewRotation(row, column);
        matrix(3, 3) = 1.0f;
        return parameter->SetMatrix4(matrix);
    }
    LockableGeometry* geometry = GetCurrentGeometry();
    if (geometry == nullptr)
        return false;
    const Transform& world = geometry->GetWorld();
    const Matrix3f rotation = world.GetScaledMatrix();
    const Matrix3f upper = viewRotation * rotation;
    // The camera's position is subtracted before the rotation, which keeps precision when both lie
    // far from the origin. With an unrotated camera at x = 100 and a geometry at x = 103, the
    // offset is 3.
    const Vector3f offset = viewRotation * (world.GetTranslate() - camera->GetWorldLocation());
    Matrix4f worldView;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            worldView(row, column) = upper(row, column);
    worldView(0, 3) = offset.x;
    worldView(1, 3) = offset.y;
    worldView(2, 3) = offset.z;
    worldView(3, 3) = 1.0f;
    // The world-view matrix is handed out without the flips, so its z grows in front of the
    // camera. The flips enter only through the combined matrix below.
    if (semantic == SEMANTIC_WORLDVIEW)
        return parameter->SetMatrix4(worldView);
    Matrix4f flipMatrix;
    flipMatrix(0, 0) = flip[0];
    flipMatrix(1, 1) = flip[1];
    flipMatrix(2, 2) = flip[2];
    flipMatrix(3, 3) = 1.0f;
    // Read from the right, a point goes into camera space, is flipped to OpenGL's axes and is then
    // projected. The flip has to stand between the two, because ProjectionOf expects a view along
    // -z.
    return parameter->SetMatrix4(Product(ProjectionOf(*camera), Product(flipMatrix, worldView)));
}

} // namespace Ro3
