#include "render/Renderer.h"

#include "app/profiling/TimerProfiler.h"
#include "core/objects/Ptr.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "scene/Camera.h"
#include "scene/Node.h"

namespace Ro3 {

namespace {
Renderer* gCurrentRenderer = nullptr;
} // namespace

Renderer::Renderer(const FrameBufferDescription& frameBuffer, int32_t width, int32_t height)
    : mDeferredDrawCallback(nullptr), mFrameBuffer(frameBuffer), mWidth(width), mHeight(height), mCamera(nullptr),
      mDeferredCount(0), mDeferred(DEFERRED_CAPACITY, DEFERRED_GROW_STEP),
      mDeferredDrawn(DEFERRED_CAPACITY, DEFERRED_GROW_STEP), mProfiler(nullptr), mSceneCount(0)
{
    gCurrentRenderer = this;
    LogDebug("Initializing Renderer");
    mProfiler = new TimerProfiler("Renderer");
    mProfiler->AttachToRoot();
}

Renderer::~Renderer()
{
    if (gCurrentRenderer == this)
        gCurrentRenderer = nullptr;
    mCamera = nullptr;
    delete mProfiler;
    mProfiler = nullptr;
}

Renderer* Renderer::GetCurrent() { return gCurrentRenderer; }

bool Renderer::BeginScene(Camera* camera)
{
    mCamera = camera;
    return true;
}

void Renderer::EndScene()
{
    mCamera = nullptr;
    if (--mSceneCount != 0) {
        LogErrorTo(gLogRenderer, "Renderer::EndScene: scenecount is not 0");
        // A scene ended twice must not leave every later frame unbalanced.
        if (mSceneCount < 0)
            mSceneCount = 0;
    }
}

void Renderer::DrawScene(Node* root)
{
    mProfiler->Start("Renderer::DrawScene");
    PreDraw();
    if (root != nullptr) {
        const Ptr<Camera> camera(mCamera);
        root->PreDraw(mCamera);
        root->OnDraw(this, false);
        if (mDeferredDrawCallback != nullptr) {
            mDeferredDrawCallback(this);
            mDeferredCount = 0;
        }
    }
    PostDraw();
    mProfiler->Stop("Renderer::DrawScene");
}

void Renderer::AddDeferredGeometry(Node* node)
{
    if (mDeferredDrawCallback == nullptr || node == nullptr)
        return;
    if (mDeferredCount < mDeferred.GetQuantity()) {
        mDeferred[mDeferredCount] = node;
        mDeferredDrawn[mDeferredCount] = false;
    } else {
        mDeferred.Append(node);
        mDeferredDrawn.Append(false);
    }
    ++mDeferredCount;
}

Node* Renderer::GetDeferred(int32_t index) const
{
    return index >= 0 && index < mDeferredCount ? mDeferred[index] : nullptr;
}

bool Renderer::IsDeferredDrawn(int32_t index) const
{
    return index >= 0 && index < mDeferredCount && mDeferredDrawn[index];
}

void Renderer::SetDeferredDrawn(int32_t index, bool drawn)
{
    if (index >= 0 && index < mDeferredCount)
        mDeferredDrawn[index] = drawn;
}

void Renderer::PreDraw() { mLock.Lock(-1, true); }

void Renderer::PostDraw() { mLock.Unlock(); }

void Renderer::SetSize(int32_t width, int32_t height)
{
    mWidth = width;
    mHeight = height;
}

} // namespace Ro3
