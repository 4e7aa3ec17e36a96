/*
 * Drives the fixed-function side of OpenGL for the engine's renderer: start-up state and
 * capabilities, camera matrices, clears, frame reads, render targets, lights and error checks.
 * InitializeState fills the capabilities that CheckEffectSupport and the lighting calls read
 * later, so it has to run before them and after the entry points and extension records are loaded.
 * The code works beside a cache of render states and a copy of the light values sent last.
 * Whatever changes OpenGL behind these must put the state back or forget the copy, or a later call
 * will skip work that is needed.
 */
#include "render/opengl/OpenGLRenderer.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "platform/gl/GlInfo.h"
#include "render/LockableEffect.h"
#include "render/opengl/OpenGLEntryPoints.h"
#include "render/opengl/OpenGLExtensions.h"
#include "render/opengl/OpenGLTexData.h"
#include "render/shaders/CgContext.h"
#include "render/shaders/CgEffect.h"
#include "render/shaders/ShaderEffectDef.h"
#include "render/shaders/ShaderManager.h"
#include "render/states/ColorBufferState.h"
#include "render/states/StencilBufferState.h"
#include "render/states/ZBufferState.h"
#include "render/textures/LTexture.h"
#include "render/textures/TextureManager.h"
#include "scene/Camera.h"
#include "scene/CameraProjections.h"
#include "scene/Light.h"
#include "scene/geometry/LockableGeometry.h"
#include "scene/geometry/VertexInterface.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Ro3 {

namespace {

// Turns both a null object and one of another type into null, so callers need a single test.
template <class T> T* As(Object* object)
{
    return object != nullptr && object->IsDerived(T::TYPE) ? static_cast<T*>(object) : nullptr;
}

// Loads a row-major engine matrix into OpenGL's column order.
void ToColumnOrder(const Matrix4f& rowMajor, float columns[16])
{
    // The element at row 1, column 3 lands in columns[3 * 4 + 1], which is columns[13].
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            columns[column * 4 + row] = rowMajor(row, column);
}

float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

// Alpha is scaled and clamped like the colours. An intensity of 2 with a red of 0.75 gives 1.5,
// which is cut to 1.
void ScaledColor(float intensity, const ColorRGBA& color, float out[4])
{
    out[0] = Clamp01(intensity * color.r);
    out[1] = Clamp01(intensity * color.g);
    out[2] = Clamp01(intensity * color.b);
    out[3] = Clamp01(intensity * color.a);
}

} // namespace

OpenGLRenderer::OpenGLRenderer(const FrameBufferDescription& frameBuffer, int32_t width, int32_t height,
                               TextureManager* textureManager, ShaderManager* shaderManager)
    : Renderer(frameBuffer, width, height)
    , mLodBiasSupported(true)
    , mCombineAllowed(true)
    , mMultisampleActive(false)
    , mModelViewPushes(0)
    , mProjectionPushes(0)
    , mTexturePushes(0)
    , mWorldNormalize(false)
    , mWorldRescale(false)
{
    SetKind(KIND_OPENGL);
    std::memset(mWorldMatrix, 0, sizeof(mWorldMatrix));
    for (int32_t& mode : mUnitTexGen)
        mode = 0;
    SetManagers(textureManager, shaderManager);
}

// The renderer owns both managers and the Cg context and deletes them here, so whoever passed the
// managers in must not. Unit textures are released first, while the managers still exist, and the
// shader manager goes before the Cg context.
OpenGLRenderer::~OpenGLRenderer()
{
    for (int32_t unit = 0; unit < MAX_TEXTURE_UNITS; ++unit)
        ReleaseUnitTexture(unit);
    glGetError();
    delete mShaderManager;
    mShaderManager = nullptr;
    // The current context is a shared pointer. It is cleared when it points at this renderer's
    // context, which is about to be deleted, and left alone when another context has taken its
    // place.
    if (mCgContext != nullptr && CgContext::GetCurrent() == mCgContext)
        CgContext::SetCurrent(nullptr);
    delete mCgContext;
    mCgContext = nullptr;
    delete mTextureManager;
    mTextureManager = nullptr;
}

// ---- Initial state and capabilities

void OpenGLRenderer::InitializeState()
{
    ApplyStates(nullptr);
    ForgetLightValues();
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    mClientArrays = 0;
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

    Capabilities& caps = EditCapabilities();
    // Set to 0 before each query because a query the driver doesn't know leaves the variable
    // untouched; otherwise the previous answer would be taken for this one.
    GLint value = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    caps.maxTextureSize = value;
    value = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &value);
    // The limit keeps later loops over units within the MAX_TEXTURE_UNITS that this class keeps
    // records for.
    caps.textureUnits = std::clamp<int32_t>(value, 0, MAX_TEXTURE_UNITS);
    glEnable(GL_TEXTURE_2D);
    value = 0;
    glGetIntegerv(GL_MAX_TEXTURE_COORDS_ARB, &value);
    caps.textureCoordinateSets = value;
    value = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS_ARB, &value);
    caps.samplers = value;
    // Drops an error from a query this driver doesn't support, so it isn't blamed on a later step.
    glGetError();

    if (Gl().ActiveTexture == nullptr)
        LogErrorTo(gLogRenderer, "OpenGLRenderer: activetexture not set.");
    if (Gl().ClientActiveTexture == nullptr)
        LogErrorTo(gLogRenderer, "OpenGLRenderer: activetextureARB not set");
    // Texture enables and coordinate arrays belong to the selected unit, so each one has to be
    // selected before it can be switched off. The server side and the client side have separate
    // selections.
    for (int32_t unit = 0; unit < caps.textureUnits; ++unit) {
        if (Gl().ActiveTexture != nullptr)
            Gl().ActiveTexture(GL_TEXTURE0 + unit);
        glDisable(GL_TEXTURE_2D);
        if (Gl().ClientActiveTexture != nullptr)
            Gl().ClientActiveTexture(GL_TEXTURE0 + unit);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        mClientUnit = unit;
    }
    if (Gl().ActiveTexture != nullptr)
        Gl().ActiveTexture(GL_TEXTURE0);
    if (Gl().ClientActiveTexture != nullptr)
        Gl().ClientActiveTexture(GL_TEXTURE0);
    // mClientUnit mirrors the client unit selected in OpenGL and must change together with it.
    // Unit 0 is left selected on both sides.
    mClientUnit = 0;

    // OpenGL guarantees at least 8 fixed-function lights, and EnableLight and DisableLight refuse
    // any index from 8 up.
    caps.maxLights = 8;
    // OpenGL starts with a grey global ambient of 0.2. Black leaves the ambient part to the lights
    // alone.
    const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    // Highlights are added after texturing, so a dark texture doesn't swallow them.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glDisable(GL_LIGHTING);
    glDisable(GL_LINE_STIPPLE);
    caps.occlusionQueries = Gl().GenQueries != nullptr;
    caps.maxPrimitiveCount = 0;
    // Stays 0 when the driver has no anisotropic filtering, and the capability then reads 0.
    GLfloat anisotropy = 0.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    glGetError();
    caps.maxAnisotropy = static_cast<int32_t>(anisotropy);
    caps.lodBias = true;
    caps.shaders = true;
    caps.vertexStreams = 8;
    const GlEntryPoints& t = Gl();
    // One absent entry point turns render targets off altogether, so code that sees the capability
    // can rely on the whole set.
    caps.renderTargets = t.GenFramebuffers && t.DeleteFramebuffers && t.BindFramebuffer &&
                         t.CheckFramebufferStatus && t.GetFramebufferAttachmentParameteriv && t.GenerateMipmap &&
                         t.FramebufferTexture2D && t.FramebufferRenderbuffer && t.GenRenderbuffers &&
                         t.DeleteRenderbuffers && t.BindRenderbuffer && t.RenderbufferStorage &&
                         t.GetRenderbufferParameteriv && t.IsRenderbuffer;
    // Status 2 means present, and it can be seen here only if the extension loader ran first.
    caps.nonPowerOfTwo = OpenGLExtensions::GetStatus(OpenGLExtensions::ARB_TEXTURE_NON_POWER_OF_TWO) == 2;
    SetAnisotropy(1.0f);
    if (mMultisampleActive)
        glEnable(GL_MULTISAMPLE_ARB);
    glGetError();
}

// Starts from 3 and lowers the level for whatever is absent. Four texture units, a texture size of
// 2048 and OpenGL 1.5 give 2, because the 2.0 record is absent. Two units give 1, and a single
// unit gives 0.
int32_t OpenGLRenderer::GetHardwareLevel()
{
    int32_t level = Gl().ActiveTexture != nullptr && Gl().ClientActiveTexture != nullptr ? 3 : 0;
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    if (units < 1)
        LogError("ERROR: glGetIntegerv GL_MAX_TEXTURE_UNITS_ARB returned: %d", units);
    else if (units == 1)
        level = 0;
    else if (units < 3 && level > 1)
        level = 1;
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    // Textures of at least 256 texels a side are required. At 255 or less the level drops to 0
    // whatever else is present.
    if (!(size > 255 && OpenGLExtensions::GetStatus(OpenGLExtensions::OPENGL_1_1) == 2))
        level = 0;
    // Besides lowering the level this clears mCombineAllowed, so calling the method has a lasting
    // effect. The flag is left as it was when the level is already 1 or 0.
    if (OpenGLExtensions::GetStatus(OpenGLExtensions::OPENGL_1_3) != 2 && level > 1) {
        mCombineAllowed = false;
        level = 1;
    }
    if (OpenGLExtensions::GetStatus(OpenGLExtensions::OPENGL_2_0) != 2 && level > 2)
        level = 2;
    return level;
}

// Effects without a shader definition are measured against the fixed-function texture units, those
// with one against samplers and coordinate sets, which OpenGL counts separately. Shader effect
// files are then tried for real. A disabled or null effect is refused at once.
bool OpenGLRenderer::CheckEffectSupport(LockableEffect* effect)
{
    if (effect == nullptr || !effect->IsEnabled())
        return false;
    ShaderDef* definition = effect->GetShaderDef();
    const Capabilities& caps = GetCapabilities();
    if (definition == nullptr) {
        if (caps.textureUnits >= effect->GetTextureQuantity())
            return true;
        LogInfo("OpenGLRenderer: lockable effect '%s' not supported (not enough texture units)",
                effect->GetName().GetText());
        return false;
    }
    if (!caps.shaders)
        return false;
    if (caps.samplers < effect->GetTextureQuantity()) {
        LogInfoTo(gLogRenderer, "OpenGLRenderer: effect '%s' not supported (not enough samplers)",
                  effect->GetName().GetText());
        return false;
    }
    // Counts the texture coordinate elements the effect's own vertex layout declares. An effect
    // without its own vertex data or declaration skips this limit.
    if (VertexInterface* own = effect->GetVertexData()) {
        int32_t texCoords = 0;
        if (VertexDeclaration* declaration = own->GetDeclaration())
            for (int32_t i = 0; i < declaration->GetElementQuantity(); ++i)
                if (declaration->GetElementUsage(i) == VertexDeclaration::USAGE_TEXCOORD)
                    ++texCoords;
        if (texCoords > caps.textureCoordinateSets) {
            LogInfoTo(gLogRenderer, "OpenGLRenderer: effect '%s' not supported, too many UV streams",
                      effect->GetName().GetText());
            return false;
        }
    }
    ShaderEffectDef* effectDefinition = As<ShaderEffectDef>(definition);
    if (effectDefinition == nullptr)
        return true;
    // An effect file is supported when it loads with a technique that
    // validates here. One loaded only for this question is let go again (the
    // effect's own bind loads it for drawing); one already loaded and valid
    // stays loaded.
    const CgEffect* before = effectDefinition->GetEffect();
    const bool wasLoaded = before != nullptr && before->IsLoaded();
    // Without a shader manager nothing can be loaded here, so an effect that isn't loaded yet ends
    // up unsupported.
    if (!wasLoaded && mShaderManager != nullptr)
        mShaderManager->LoadShaderDef(effectDefinition);
    const CgEffect* now = effectDefinition->GetEffect();
    const bool usable = now != nullptr && now->IsValid() && now->GetTechnique() != 0;
    if (wasLoaded && usable)
        return true;
    // Reached for an effect loaded just for this test and also for one that was loaded before but
    // turned out unusable; both are unloaded.
    if (mShaderManager != nullptr)
        mShaderManager->UnloadShaderDef(effectDefinition);
    if (!usable) {
        LogInfo("Dx9Renderer: shader not supported, falling back.");
        return false;
    }
    return true;
}

// Judged from the loaded records, whose newest core version is 2.0, so a 2.1 context is reported
// as 2.0.
int32_t OpenGLRenderer::GetVersionMajor() const
{
    return OpenGLExtensions::GetStatus(OpenGLExtensions::OPENGL_2_0) == 2 ? 2 : 1;
}

int32_t OpenGLRenderer::GetVersionMinor() const
{
    if (OpenGLExtensions::GetStatus(OpenGLExtensions::OPENGL_2_0) == 2)
        return 0;
    const int32_t records[] = {OpenGLExtensions::OPENGL_1_5, OpenGLExtensions::OPENGL_1_4,
                               OpenGLExtensions::OPENGL_1_3, OpenGLExtensions::OPENGL_1_2};
    const int32_t minors[] = {5, 4, 3, 2};
    // Goes from the newest record down and takes the first one present. A 1.4 context fails at
    // 1.5, matches at i = 1 and answers 4.
    for (int32_t i = 0; i < 4; ++i)
        if (OpenGLExtensions::GetStatus(records[i]) == 2)
            return minors[i];
    return OpenGLExtensions::GetStatus(OpenGLExtensions::OPENGL_1_1) == 2 ? 1 : 0;
}

std::string OpenGLRenderer::GetExtensionString() const
{
    return GlInfo::GetExtensions();
}

// ---- Camera and frame

void OpenGLRenderer::SetCameraState()
{
    // Light positions are taken through the view.
    ForgetLightValues();
    Camera* camera = GetCamera();
    // These defaults cover the whole surface as fractions with the origin at the bottom left, and
    // they stand when there is no camera.
    float left = 0.0f;
    float right = 1.0f;
    float top = 1.0f;
    float bottom = 0.0f;
    const LTextureData* target = GetFrameTargetData();
    bool pixels = false;
    if (camera != nullptr) {
        // A viewport in pixels is meant for the window. While drawing into a texture the camera's
        // fractional viewport is used instead.
        if (target == nullptr && camera->UsesPixelViewport()) {
            camera->GetPixelViewport(left, right, top, bottom);
            pixels = true;
        } else {
            camera->GetViewport(left, right, top, bottom);
        }
    }
    if (target == nullptr) {
        if (!pixels) {
            // Fractions become window pixels: with a width of 800, a left of 0.25 and a right of
            // 0.75 give x = 200 and a viewport 400 wide.
            left *= static_cast<float>(GetWidth());
            right *= static_cast<float>(GetWidth());
            top *= static_cast<float>(GetHeight());
            bottom *= static_cast<float>(GetHeight());
        }
        glViewport(static_cast<GLint>(left), static_cast<GLint>(bottom), static_cast<GLsizei>(right - left),
                   static_cast<GLsizei>(top - bottom));
    } else {
        // Sized by the target texture and not by the window, as the two may differ.
        const float w = static_cast<float>(target->GetWidth());
        const float h = static_cast<float>(target->GetHeight());
        glViewport(static_cast<GLint>(w * left), static_cast<GLint>(h * bottom),
                   static_cast<GLsizei>(w * (right - left)), static_cast<GLsizei>(h * (top - bottom)));
    }
    if (camera != nullptr) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        float columns[16];
        if (As<PerspectiveCamera>(camera) != nullptr) {
            // The depth range is remapped for perspective cameras only. A parallel camera gets its
            // matrix from glOrtho, which already produces OpenGL's range, and a camera of neither
            // kind keeps the identity.
            ToColumnOrder(ToOpenGLDepth(camera->GetProjectionMatrixNegZ()), columns);
            glLoadMatrixf(columns);
        } else if (As<ParallelCamera>(camera) != nullptr) {
            glOrtho(camera->GetRMin(), camera->GetRMax(), camera->GetUMin(), camera->GetUMax(), camera->GetDMin(),
                    camera->GetDMax());
        }
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // OpenGL looks down negative z, so depth changes sign: a point 5 units ahead at z = 5 ends
        // at z = -5. For a texture target x and y are negated as well, which turns the picture by
        // half a turn. The scale is loaded before the view matrix, so it acts on points after the
        // view has moved them.
        const float s = target != nullptr ? -1.0f : 1.0f;
        glScalef(s, s, -1.0f);
        ToColumnOrder(camera->GetViewMatrix(), columns);
        glMultMatrixf(columns);
    }
    CheckStep("OpenGLRenderer::SetCameraState");
}

bool OpenGLRenderer::BeginScene(Camera* camera, ShaderDef* shaderOverride)
{
    // The base call comes first, as SetCameraState then reads the camera back through GetCamera.
    Renderer::BeginScene(camera, shaderOverride);
    SetCameraState();
    RaiseSceneCount();
    return true;
}

void OpenGLRenderer::EndScene()
{
    // Returns to the default states. The colour is set again because drawing with a colour array
    // leaves OpenGL's current colour undefined, and the next geometry without vertex colours would
    // pick it up.
    ApplyStates(nullptr);
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    Renderer::EndScene();
}

void OpenGLRenderer::SetBackgroundColor(const ColorRGB& color)
{
    Renderer::SetBackgroundColor(color);
    glClearColor(color.r, color.g, color.b, 1.0f);
}

// ---- Clears

void OpenGLRenderer::ReapplyCachedState(int32_t type)
{
    // With nothing cached there is no state to restore, and the settings made for the clear
    // remain. The casts rely on each cache slot holding the state class of its own type.
    GlobalState* cached = GetCachedState(type);
    if (cached == nullptr)
        return;
    switch (type) {
    case GlobalState::ZBUFFER:
        SetZBufferState(static_cast<ZBufferState*>(cached));
        break;
    case GlobalState::STENCILBUFFER:
        SetStencilBufferState(static_cast<StencilBufferState*>(cached));
        break;
    case GlobalState::COLORBUFFER:
        SetColorBufferState(static_cast<ColorBufferState*>(cached));
        break;
    default:
        break;
    }
}

void OpenGLRenderer::ClearBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // glClear ignores the viewport but obeys the scissor box and the colour mask. The box limits
    // the clear to the rectangle, and the mask has to be open or the channels closed by an earlier
    // state would keep their old values.
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ReapplyCachedState(GlobalState::COLORBUFFER);
    CheckStep("OpenGLRenderer::ClearBackBuffer");
}

void OpenGLRenderer::ClearBackBuffer()
{
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, GetWidth(), GetHeight());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ReapplyCachedState(GlobalState::COLORBUFFER);
    // Unlike the version with a rectangle, this one throws an error away without logging it.
    DropStepError();
}

// A depth or stencil clear needs the test and the writes on; the state cache
// still holds the objects drawn before, so what they set is put back after
// the clear, or the next geometry with the same state would draw without it.
void OpenGLRenderer::ClearZBuffer(int32_t x, int32_t y, int32_t width, int32_t height)
{
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ReapplyCachedState(GlobalState::ZBUFFER);
    CheckStep("OpenGLRenderer::ClearZBuffer");
}

void OpenGLRenderer::ClearZBuffer() { ClearZBuffer(0, 0, GetWidth(), GetHeight()); }

void OpenGLRenderer::ClearStencilBuffer(int32_t x, int32_t y, int32_t width, int32_t height)
{
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
    // The stencil clear obeys the write mask, so all bits are opened first. The cached stencil
    // state then puts its own mask back.
    glStencilMask(~0u);
    glClear(GL_STENCIL_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ReapplyCachedState(GlobalState::STENCILBUFFER);
    CheckStep("OpenGLRenderer::ClearStencilBuffer");
}

void OpenGLRenderer::ClearStencilBuffer() { ClearStencilBuffer(0, 0, GetWidth(), GetHeight()); }

void OpenGLRenderer::ClearBuffers(int32_t x, int32_t y, int32_t width, int32_t height)
{
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glStencilMask(~0u);
    // One call clears all three buffers, so the write masks of all three must be open beforehand
    // and all three cached states put back afterwards.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ReapplyCachedState(GlobalState::COLORBUFFER);
    ReapplyCachedState(GlobalState::ZBUFFER);
    ReapplyCachedState(GlobalState::STENCILBUFFER);
    CheckStep("OpenGLRenderer::ClearBuffers");
}

void OpenGLRenderer::ClearBuffers() { ClearBuffers(0, 0, GetWidth(), GetHeight()); }

void OpenGLRenderer::GetFrameBuffer(uint8_t* destination, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (destination == nullptr || width <= 0 || height <= 0)
        return;
    // Rows of width × 3 bytes are packed tightly: the default alignment of 4
    // would pad each row and write past a buffer of width × height × 3.
    GLint alignment = 4;
    // The caller's alignment is saved and put back. With a width of 5 a tight row takes 15 bytes,
    // while an alignment of 4 would make it 16.
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, destination);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    CheckGLError("OpenGLRenderer::GetFrameBuffer");
}

void OpenGLRenderer::GetShownFrame(uint8_t* destination, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // After the swap the back buffer's content is undefined: a double
    // buffered window shows its front buffer.
    GLboolean doubleBuffered = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
    // A framebuffer object has no front buffer, so the switch is made only when no texture target
    // is set. Reading is set to the back buffer afterwards, not to whatever was selected before.
    const bool front = doubleBuffered == GL_TRUE && GetFrameTargetData() == nullptr;
    if (front)
        glReadBuffer(GL_FRONT);
    GetFrameBuffer(destination, x, y, width, height);
    if (front)
        glReadBuffer(GL_BACK);
}

void OpenGLRenderer::ReleaseHardwareResources()
{
    ReleaseHWBuffers();
    if (mTextureManager != nullptr)
        mTextureManager->ReleaseAll();
}

// The handle points at the storage of a texture name, which is copied out and in because the
// pointer has no type. Writing 0 back makes a second release of the same handle do nothing.
void OpenGLRenderer::ReleaseTexture(void* handle, LTextureData*)
{
    if (handle == nullptr)
        return;
    GLuint name = 0;
    std::memcpy(&name, handle, sizeof(name));
    if (name > 0) {
        glDeleteTextures(1, &name);
        glGetError();
        name = 0;
        std::memcpy(handle, &name, sizeof(name));
    }
}

// ---- Render targets

const char* OpenGLRenderer::GetFrameBufferStatusText(uint32_t status)
{
    // Null for a status not listed, including the complete one; the caller then logs just its
    // general line.
    switch (status) {
    case 0x8CD6:
        return "INCOMPLETE_ATTACHMENTS";
    case 0x8CD7:
        return "INCOMPLETE_MISSING_ATTACHMENT";
    case 0x8CD8:
        return "INCOMPLETE_DUPLICATE_ATTACHMENT";
    case 0x8CD9:
        return "INCOMPLETE_DIMENSIONS";
    case 0x8CDA:
        return "INCOMPLETE_FORMATS";
    case 0x8CDB:
        return "INCOMPLETE_DRAW_BUFFER";
    case 0x8CDC:
        return "INCOMPLETE_READ_BUFFER";
    case 0x8CDD:
        return "UNSUPPORTED";
    case 0x8CDE:
        return "STATUS_ERROR";
    default:
        return nullptr;
    }
}

bool OpenGLRenderer::CheckFrameBufferStatus()
{
    // Without the entry point the answer is false, the same as for an incomplete framebuffer.
    if (Gl().CheckFramebufferStatus == nullptr)
        return false;
    const GLenum status = Gl().CheckFramebufferStatus(GL_FRAMEBUFFER_EXT);
    if (status == GL_FRAMEBUFFER_COMPLETE_EXT)
        return true;
    LogError("CheckFrameBufferStatus failed:");
    if (const char* text = GetFrameBufferStatusText(status))
        LogError("%s", text);
    return false;
}

// Refuses null, a texture of another class and one without a framebuffer of its own. Success needs
// both a complete framebuffer and no OpenGL error.
bool OpenGLRenderer::BeginRenderTarget(LTextureData* data)
{
    OpenGLTexData2d* target = As<OpenGLTexData2d>(data);
    if (target == nullptr || target->GetFrameBuffer() == 0 || Gl().BindFramebuffer == nullptr)
        return false;
    Gl().BindFramebuffer(GL_FRAMEBUFFER_EXT, target->GetFrameBuffer());
    if (!CheckFrameBufferStatus())
        return false;
    return !CheckGLError("OpenGLRenderer::BeginRenderTarget");
}

void OpenGLRenderer::EndRenderTarget(LTextureData* data)
{
    if (Gl().BindFramebuffer == nullptr)
        return;
    // Both status checks just log; their answers don't stop the return to the window's
    // framebuffer.
    CheckFrameBufferStatus();
    Gl().BindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
    CheckFrameBufferStatus();
    if (OpenGLTexData2d* target = As<OpenGLTexData2d>(data)) {
        // Drawing filled the top level alone, so the smaller levels are rebuilt from it, once the
        // texture is no longer being drawn into.
        glBindTexture(GL_TEXTURE_2D, target->GetTextureName());
        if (Gl().GenerateMipmap != nullptr)
            Gl().GenerateMipmap(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    CheckStep("OpenGLRenderer::EndRenderTarget");
}

bool OpenGLRenderer::BeginRenderTargets()
{
    const Array<LTextureData*>& targets = GetRenderTargets();
    if (targets.GetQuantity() == 0 || Gl().BindFramebuffer == nullptr || Gl().FramebufferTexture2D == nullptr)
        return false;
    // All targets share the first one's framebuffer: with three targets their textures become
    // colour attachments 0, 1 and 2 of it. An entry of another class leaves its place unattached.
    if (OpenGLTexData2d* first = As<OpenGLTexData2d>(targets[0])) {
        Gl().BindFramebuffer(GL_FRAMEBUFFER_EXT, first->GetFrameBuffer());
        Gl().FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                  first->GetTextureName(), 0);
    }
    for (int32_t i = 1; i < targets.GetQuantity(); ++i)
        if (OpenGLTexData2d* entry = As<OpenGLTexData2d>(targets[i]))
            Gl().FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + i, GL_TEXTURE_2D,
                                      entry->GetTextureName(), 0);
    CheckStep("OpenGLRenderer::BeginRenderTargets");
    return true;
}

void OpenGLRenderer::EndRenderTargets()
{
    if (Gl().BindFramebuffer == nullptr || Gl().FramebufferTexture2D == nullptr)
        return;
    const Array<LTextureData*>& targets = GetRenderTargets();
    // Attaches the texture of each further target to colour attachment 0 of its own framebuffer
    // again, so it can later be used alone through BeginRenderTarget. The first target is skipped,
    // as its texture stayed at attachment 0 of its own framebuffer.
    for (int32_t i = 1; i < targets.GetQuantity(); ++i) {
        OpenGLTexData2d* entry = As<OpenGLTexData2d>(targets[i]);
        if (entry == nullptr || entry->GetFrameBuffer() == 0)
            continue;
        Gl().BindFramebuffer(GL_FRAMEBUFFER_EXT, entry->GetFrameBuffer());
        Gl().FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                  entry->GetTextureName(), 0);
    }
    Gl().BindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
    CheckStep("OpenGLRenderer::EndRenderTargets");
}

// ---- Lights

void OpenGLRenderer::EnableLighting(int32_t lightParts)
{
    LockableGeometry* geometry = GetCurrentGeometry();
    if (geometry == nullptr)
        return;
    const Array<Ptr<Light>>& lights = geometry->GetLights();
    // Lights past the limit are ignored: with 12 lights and a limit of 8, the last four don't
    // shine.
    const int32_t count = std::min(lights.GetQuantity(), GetCapabilities().maxLights);
    if (count >= 1) {
        glEnable(GL_LIGHTING);
        // The slot is the light's place in the list, so a light that is off leaves its slot
        // unused. DisableLighting walks the same list with the same test, so the list and the On
        // flags must stay unchanged between the two calls.
        for (int32_t i = 0; i < count; ++i)
            if (lights[i] && lights[i]->On)
                EnableLight(lightParts, i, lights[i].Get());
    }
    DropStepError();
}

void OpenGLRenderer::DisableLighting()
{
    LockableGeometry* geometry = GetCurrentGeometry();
    if (geometry == nullptr)
        return;
    const Array<Ptr<Light>>& lights = geometry->GetLights();
    const int32_t count = std::min(lights.GetQuantity(), GetCapabilities().maxLights);
    for (int32_t i = 0; i < count; ++i)
        if (lights[i] && lights[i]->On)
            DisableLight(i, lights[i].Get());
    if (count >= 1)
        glDisable(GL_LIGHTING);
}

bool OpenGLRenderer::LightValues::operator==(const LightValues& other) const
{
    // Compares bits and not numbers. 0 and -0 count as different, which costs no more than sending
    // the values again.
    return std::memcmp(values, other.values, sizeof(values)) == 0;
}

void OpenGLRenderer::ForgetLightValues()
{
    // OpenGL transforms a light's position by the model-view matrix at the moment it is sent.
    // Equal values sent under another matrix mean another place, so whoever changes that matrix
    // calls this.
    for (bool& known : mLightValuesKnown)
        known = false;
}

void OpenGLRenderer::EnableLight(int32_t lightParts, int32_t index, Light* light)
{
    if (light == nullptr || index < 0 || index >= 8)
        return;
    const GLenum id = GL_LIGHT0 + index;
    // Done before the comparison below, because a slot with unchanged values may have been
    // disabled since.
    glEnable(id);
    // The values first; they are sent only when they differ from the slot's.
    LightValues next{};
    // The 24 floats lie in this order: ambient 4, diffuse 4, specular 4, attenuation 3, position
    // 4, spot direction 3, spot cutoff and exponent 2. LightValues compares them as one block, so
    // a new value needs its own place in the array.
    GLfloat* const ambient = next.values;
    GLfloat* const diffuse = next.values + 4;
    GLfloat* const specular = next.values + 8;
    GLfloat* const attenuation = next.values + 12;
    GLfloat* const position = next.values + 15;
    GLfloat* const spot = next.values + 19;
    GLfloat* const spotShape = next.values + 22;
    const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // Bit 1 asks for ambient, 2 for diffuse and 4 for specular. With lightParts 5 the diffuse part
    // is sent as black, not left out, so the slot keeps nothing of an earlier light.
    if ((lightParts & 1) != 0)
        ScaledColor(light->Intensity, light->Ambient, ambient);
    else
        std::memcpy(ambient, none, sizeof(none));
    const bool ambientOnly = light->LightType == Light::LT_AMBIENT;
    if ((lightParts & 2) != 0 && !ambientOnly)
        ScaledColor(light->Intensity, light->Diffuse, diffuse);
    else
        std::memcpy(diffuse, none, sizeof(none));
    if ((lightParts & 4) != 0 && !ambientOnly)
        ScaledColor(light->Intensity, light->Specular, specular);
    else
        std::memcpy(specular, none, sizeof(none));
    if (light->Attenuate) {
        attenuation[0] = light->ConstantAttenuation;
        attenuation[1] = light->LinearAttenuation;
        attenuation[2] = light->QuadraticAttenuation;
    } else {
        // These are OpenGL's defaults and mean no loss of strength over distance.
        attenuation[0] = 1.0f;
        attenuation[1] = 0.0f;
        attenuation[2] = 0.0f;
    }
    // The light shines along the first column of its world matrix.
    const Vector3f direction = light->GetWorld().GetMatrix().GetColumn(0);
    const Vector3f location = light->GetWorld().GetTranslate();
    position[0] = 0.0f;
    position[1] = 0.0f;
    position[2] = 1.0f;
    position[3] = 0.0f;
    switch (light->LightType) {
    case Light::LT_DIRECTIONAL:
        // OpenGL wants the vector towards the light, hence the minus signs. The fourth value of 0
        // marks it as a direction, while the 1 for point and spot lights marks a place.
        position[0] = -direction.x;
        position[1] = -direction.y;
        position[2] = -direction.z;
        position[3] = 0.0f;
        break;
    case Light::LT_POINT:
    case Light::LT_SPOT:
        position[0] = location.x;
        position[1] = location.y;
        position[2] = location.z;
        position[3] = 1.0f;
        break;
    default:
        break;
    }
    // Relies on the order of the light kinds: everything from LT_AMBIENT to LT_SPOT counts as
    // known.
    const bool placed = light->LightType >= Light::LT_AMBIENT && light->LightType <= Light::LT_SPOT;
    // A light of no known kind keeps the slot's old position.
    position[3] = placed ? position[3] : -1.0f;
    if (light->LightType == Light::LT_SPOT) {
        spot[0] = direction.x;
        spot[1] = direction.y;
        spot[2] = direction.z;
        spotShape[0] = SpotCutoffDegrees(light->Angle);
        spotShape[1] = light->Exponent;
    } else {
        spot[0] = 0.0f;
        spot[1] = 0.0f;
        spot[2] = -1.0f;
        // A cutoff of 180 is OpenGL's way of saying that there is no cone.
        spotShape[0] = 180.0f;
        spotShape[1] = 0.0f;
    }
    if (mLightValuesKnown[index] && mLightValues[index] == next && placed)
        return;
    glLightfv(id, GL_AMBIENT, ambient);
    glLightfv(id, GL_DIFFUSE, diffuse);
    glLightfv(id, GL_SPECULAR, specular);
    glLightf(id, GL_CONSTANT_ATTENUATION, attenuation[0]);
    glLightf(id, GL_LINEAR_ATTENUATION, attenuation[1]);
    glLightf(id, GL_QUADRATIC_ATTENUATION, attenuation[2]);
    if (placed)
        glLightfv(id, GL_POSITION, position);
    if (light->LightType == Light::LT_SPOT) {
        glLightf(id, GL_SPOT_CUTOFF, spotShape[0]);
        glLightfv(id, GL_SPOT_DIRECTION, spot);
        glLightf(id, GL_SPOT_EXPONENT, spotShape[1]);
    } else {
        glLightfv(id, GL_SPOT_DIRECTION, spot);
        glLightf(id, GL_SPOT_CUTOFF, spotShape[0]);
        glLightf(id, GL_SPOT_EXPONENT, spotShape[1]);
    }
    // Remembered after sending. A light of unknown kind leaves the slot marked as not known, so
    // the next light there is sent in full.
    mLightValues[index] = next;
    mLightValuesKnown[index] = placed;
    CheckStep("OpenGLRenderer::EnableLight");
}

float OpenGLRenderer::SpotCutoffDegrees(float angle)
{
    // The input is in radians: 0.785398 gives about 45 degrees. OpenGL measures the cutoff from
    // the axis to the edge of the cone.
    return angle * (180.0f / 3.14159265358979f);
}

void OpenGLRenderer::DisableLight(int32_t index, Light*)
{
    if (index < 0 || index >= 8)
        return;
    glDisable(GL_LIGHT0 + index);
    CheckStep("OpenGLRenderer::DisableLight");
}

// ---- Screen transformation

void OpenGLRenderer::SetScreenTransformation()
{
    // Saves both matrices and sets up a unit square with (0, 0) at the bottom left. The near value
    // 0 and far value -1 map z from 0 to 1 onto -1 to 1. Each call needs one
    // RestoreScreenTransformation, as OpenGL's projection stack may be only two deep.
    ForgetLightValues();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    ++mModelViewPushes;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, 1.0, 0.0, 1.0, 0.0, -1.0);
    ++mProjectionPushes;
}

void OpenGLRenderer::RestoreScreenTransformation()
{
    // Pops in reverse order and ends in model-view mode. The light values are forgotten again
    // because the model-view matrix changes back.
    ForgetLightValues();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    --mProjectionPushes;
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    --mModelViewPushes;
}

// ---- Colours and errors

uint32_t OpenGLRenderer::PackColor(float r, float g, float b, float a)
{
    // Fractions are cut, not rounded, and red takes the lowest byte: (1, 0.5, 0, 1) packs to
    // 0xFF007FFF. Channels are expected within 0 to 1; a larger one wraps, so 1.5 becomes 382 and
    // then 126.
    const auto channel = [](float value) { return static_cast<uint32_t>(static_cast<int32_t>(value * 255.0f)) & 0xFFu; };
    return channel(r) | (channel(g) << 8) | (channel(b) << 16) | (channel(a) << 24);
}

ColorRGBA OpenGLRenderer::UnpackColor(uint32_t color)
{
    ColorRGBA unpacked;
    UnpackColorDefault(unpacked, color);
    return unpacked;
}

const char* OpenGLRenderer::GetErrorText(uint32_t code)
{
    // Gives a text for every code, so the result can go straight into a log format, unlike that of
    // GetFrameBufferStatusText.
    switch (code) {
    case 0x0500:
        return "GL_INVALID_ENUM";
    case 0x0501:
        return "GL_INVALID_VALUE";
    case 0x0502:
        return "GL_INVALID_OPERATION";
    case 0x0503:
        return "GL_STACK_OVERFLOW";
    case 0x0504:
        return "GL_STACK_UNDERFLOW";
    case 0x0505:
        return "GL_OUT_OF_MEMORY";
    case 0x0506:
        return "GL_INVALID_FRAMEBUFFER_OPERATION_EXT";
    default:
        return "unknown error";
    }
}

Matrix4f OpenGLRenderer::ToOpenGLDepth(const Matrix4f& zeroToOne)
{
    // The new depth row is twice the old one minus the w row. After the division by w, a depth of
    // 0 becomes -1, 0.5 becomes 0 and 1 stays 1. The other rows are kept.
    Matrix4f result = zeroToOne;
    for (int column = 0; column < 4; ++column)
        result(2, column) = 2.0f * zeroToOne(2, column) - zeroToOne(3, column);
    return result;
}

namespace {
bool EveryStepFromEnvironment()
{
    // Read once, when the program's static data is set up. Only the first character counts, so a
    // later change of the variable has no effect and SetCheckEveryStep is the way to switch.
    const char* value = std::getenv("RO3_GL_DEBUG");
    return value != nullptr && value[0] == '1';
}
std::atomic<bool> gCheckEveryStep{EveryStepFromEnvironment()};
} // namespace

void OpenGLRenderer::SetCheckEveryStep(bool everyStep) { gCheckEveryStep.store(everyStep); }

// Relaxed order is enough, as no other data depends on this flag.
bool OpenGLRenderer::ChecksEveryStep() { return gCheckEveryStep.load(std::memory_order_relaxed); }

// With the switch off glGetError isn't called at all, which spares its cost. An error then stays
// pending and may be reported by a later unconditional check under that check's label.
bool OpenGLRenderer::CheckStep(const char* label) { return ChecksEveryStep() && CheckGLError(label); }

// For steps whose errors are expected or unimportant: clears the error so that the next checked
// step isn't blamed for it.
void OpenGLRenderer::DropStepError()
{
    if (ChecksEveryStep())
        glGetError();
}

bool OpenGLRenderer::CheckGLError(const char* label)
{
    // Reading the error also clears it. True means that there was an error, so callers that report
    // success negate the answer.
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return false;
    LogErrorTo(gLogRenderer, "%s, %s", label, GetErrorText(error));
    return true;
}

} // namespace Ro3
