#pragma once
// A full-screen picture (a splash picture, the loading screen's background,
// the menu background) drawn as a small scene of square tiles, each a quad
// textured with one square piece of the picture, seen by a parallel camera in
// window pixels (y grows downwards from the top edge). Cutting the picture
// keeps every texture square and at most one tile wide, whatever the
// picture's size. With a picture aspect the picture keeps it, covers the
// whole view and is centred, the excess cut off at both sides. The whole
// picture fades through its vertex colours.
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "scene/CameraProjections.h"
#include "scene/Node.h"

#include <cstdint>

namespace Ro3 {

class FileImageDefinition;
class Renderer;

class ScreenImage {
public:
    // The tile edge the callers use, in pixels.
    static constexpr int32_t kTileSize = 256;

    // The picture definition takes the size the picture is drawn at. The
    // pixel aspect and picture aspect (0 for none) come from the system and
    // the configuration; a tile size below 1 is taken as kTileSize.
    ScreenImage(FileImageDefinition* picture, int32_t windowWidth, int32_t windowHeight, float pixelAspect,
                float pictureAspect, int32_t tileSize = kTileSize);
    virtual ~ScreenImage();
    ScreenImage(const ScreenImage&) = delete;
    ScreenImage& operator=(const ScreenImage&) = delete;

    virtual void Bind(Renderer* renderer);
    // Draws the tiles through the screen image's camera on the renderer it
    // was bound to (nothing when unbound or when the scene cannot begin).
    virtual void Draw();
    // Transforms, bounds and render states of the tiles.
    virtual void Update(double time);
    // Every tile's four vertex colours become (1, 1, 1, alpha).
    virtual void SetAlpha(float alpha);
    virtual const String& GetName() const { return mName; }

    Node* GetRoot() const { return mRoot.Get(); }
    Camera* GetCamera() const { return mCamera.Get(); }
    int32_t GetViewWidth() const { return mViewWidth; }
    int32_t GetViewHeight() const { return mViewHeight; }
    // The group of tiles (the root's first child).
    Node* GetTiles() const { return mTiles.Get(); }

private:
    Ptr<Node> BuildTiles(FileImageDefinition* picture, int32_t offsetX, int32_t offsetY, int32_t tileSize);

    Ptr<Node> mRoot;
    Ptr<ParallelCamera> mCamera;
    String mName;
    int32_t mViewWidth;
    int32_t mViewHeight;
    Ptr<Node> mTiles;
    Renderer* mRenderer;
};

} // namespace Ro3
