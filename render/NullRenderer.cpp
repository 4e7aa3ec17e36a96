/*
 * Keeps the renderer's scene bookkeeping going without drawing: it owns and deletes both managers,
 * reports its device as created and raises a scene count for the base's EndScene to lower.
 */
#include "render/NullRenderer.h"

#include "render/shaders/ShaderManager.h"
#include "render/textures/TextureManager.h"

namespace Ro3 {

NullRenderer::NullRenderer(TextureManager* textureManager, ShaderManager* shaderManager)
    : Renderer(FrameBufferDescription(), 0, 0)
{
    SetKind(KIND_NULL);
    SetManagers(textureManager, shaderManager);
    // Nothing is drawn, so nothing can fail to be made.
    SetDeviceCreated(true);
}

NullRenderer::~NullRenderer()
{
    // Done here because the base destructor leaves both managers alone.
    delete mShaderManager;
    mShaderManager = nullptr;
    delete mTextureManager;
    mTextureManager = nullptr;
}

bool NullRenderer::CheckEffectSupport(LockableEffect* /*effect*/) { return true; }

bool NullRenderer::BeginScene(Camera* camera, ShaderDef* shaderOverride)
{
    Renderer::BeginScene(camera, shaderOverride);
    RaiseSceneCount();
    return true;
}

} // namespace Ro3
