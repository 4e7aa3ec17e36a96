#pragma once
// The abstract renderer through which the modes, the GUI and the scene graph
// draw; one exists at a time and is reachable as the current renderer. This
// part holds what does not depend on a graphics interface: the scene brackets
// with the current camera, the scene-drawing entry DrawScene with its
// pre-draw and draw passes, the deferred list for nodes that carry their own
// effect, and the renderer lock held for a whole traversal.
#include "core/containers/Array.h"
#include "core/system/Lockable.h"

#include <cstdint>

namespace Ro3 {

class Camera;
class Node;
class TimerProfiler;

class Renderer {
public:
    // The display the platform system chose, copied at construction.
    struct FrameBufferDescription {
        int32_t colorFormat = 0;   // 0 32-bit colour, 1 16-bit colour
        int32_t depthFormat = 3;   // 0 none, 1 16 bits, 2 24 bits, 3 32 bits
        int32_t stencil = 1;       // 1 8-bit stencil, 0 none
        int32_t buffering = 1;     // 1 double buffered, 0 single
        int32_t multisampling = 0; // above 1 asks for multisampling
        int32_t reserved = 0;
        int32_t fullScreen = 0;
        int32_t refreshRate = 0; // Hz, full screen only
        int32_t width = 0;
        int32_t height = 0;
    };
    // Draws the deferred list at the end of each DrawScene.
    using DeferredDrawCallback = void (*)(Renderer* renderer);
    static constexpr int32_t DEFERRED_CAPACITY = 1024;
    static constexpr int32_t DEFERRED_GROW_STEP = 128;

    virtual ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The renderer constructed last and not yet destroyed, or null.
    static Renderer* GetCurrent();

    // The base parts of the scene brackets. BeginScene sets the current camera
    // (uncounted) and answers true; the concrete renderer calls it first and
    // raises the scene count. EndScene clears the camera and lowers the count,
    // logging when it does not come back to 0.
    virtual bool BeginScene(Camera* camera);
    virtual void EndScene();
    Camera* GetCamera() const { return mCamera; }
    int32_t GetSceneCount() const { return mSceneCount; }

    // Draws one scene graph under the renderer lock: the pre-draw pass from
    // the root with the current camera, then the draw pass, then the deferred
    // list through the callback. The camera is held for the whole pass, so the
    // elements need not hold it one by one. A null root draws nothing.
    void DrawScene(Node* root);

    // Called by a node that carries its own effect: with a callback installed
    // the node joins the deferred list (not yet drawn); without one nothing
    // happens, so its subtree is not drawn.
    void AddDeferredGeometry(Node* node);
    void SetDeferredDrawCallback(DeferredDrawCallback callback) { mDeferredDrawCallback = callback; }
    DeferredDrawCallback GetDeferredDrawCallback() const { return mDeferredDrawCallback; }
    // Entries of the current pass; the callback reads them and marks them drawn.
    int32_t GetDeferredQuantity() const { return mDeferredCount; }
    Node* GetDeferred(int32_t index) const;
    bool IsDeferredDrawn(int32_t index) const;
    void SetDeferredDrawn(int32_t index, bool drawn);

    // Take and release the renderer lock; taking it again from the thread that
    // holds it is quiet.
    virtual void PreDraw();
    virtual void PostDraw();
    Lockable& GetLock() { return mLock; }

    virtual void SetSize(int32_t width, int32_t height);
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    const FrameBufferDescription& GetFrameBufferDescription() const { return mFrameBuffer; }
    // The "Renderer" node of the profiler tree.
    TimerProfiler* GetProfiler() const { return mProfiler; }

protected:
    // Becomes the current renderer; logs "Initializing Renderer".
    Renderer(const FrameBufferDescription& frameBuffer, int32_t width, int32_t height);

    void RaiseSceneCount() { ++mSceneCount; }

private:
    DeferredDrawCallback mDeferredDrawCallback;
    FrameBufferDescription mFrameBuffer;
    int32_t mWidth;
    int32_t mHeight;
    Camera* mCamera;
    int32_t mDeferredCount;
    Array<Node*> mDeferred;
    Array<bool> mDeferredDrawn;
    TimerProfiler* mProfiler;
    Lockable mLock;
    int32_t mSceneCount;
};

} // namespace Ro3
