/*
 * Builds a picture as a grid of textured quads under one root node and draws it through a parallel
 * camera measured in pixels. The constructor fixes the drawn size and the centring, has BuildTiles
 * cut the picture, and sets up blending and the camera. After that Bind must supply a renderer
 * before Draw shows anything, Update refreshes the scene, and SetAlpha rewrites the tiles' vertex
 * colours for fading. Without a picture there are no tiles, but root and camera still exist, so
 * derived screens can attach their own nodes.
 */
#include "gui/screens/ScreenImage.h"

#include "app/system/System.h"
#include "core/scene/Controller.h"
#include "render/LockableEffect.h"
#include "render/Renderer.h"
#include "render/images/FileImageDefinition.h"
#include "render/images/SlicedImageDefinition.h"
#include "render/states/AlphaState.h"
#include "render/states/ZBufferState.h"
#include "render/textures/BlendParams.h"
#include "render/textures/LTexture.h"
#include "scene/geometry/LMesh.h"

#include <cstdio>
#include <cstring>

namespace Ro3 {

namespace {

using VD = VertexDeclaration;

// Clockwise on screen from the top left, as y grows downwards. The same values serve as texture
// coordinates and, times the tile size, as positions.
const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
// Two triangles sharing the diagonal from corner 0 to corner 2, both wound the same way; reversing
// just one would make the two halves face opposite ways.
const int32_t kTriangles[6] = {0, 2, 1, 2, 0, 3};

// Makes one quad of size by size pixels with its top left corner at the origin; BuildTiles moves
// it into place. Positions live in the mesh's buffer, texture coordinates and colours in the
// effect's own, so SetAlpha can rewrite colours without touching the geometry.
Ptr<LMesh> MakeTile(int32_t size, LTexture* texture, bool withRenderer)
{
    Ptr<VD> positions(new VD());
    positions->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_STATIC);
    Ptr<LMesh> mesh(new LMesh(new IndexInterface(IndexBuffer::HINT_STATIC, 6), new VertexInterface(positions, 4)));
    Ptr<VD> own(new VD());
    own->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 0, VD::HINT_STATIC);
    own->AddElement(VD::USAGE_COLOR, VD::TYPE_PACKED_COLOR, 0, VD::HINT_STATIC);
    Ptr<LockableEffect> effect(new LockableEffect(new VertexInterface(own, 4), nullptr));
    effect->AppendTexture(texture);
    mesh->AttachEffect(effect.Get());

    VertexInterface* vertices = mesh->GetVertices();
    // Each access obtained here is released after writing; a buffer that gives none is left
    // unfilled.
    if (VertexAccess* access = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, false)) {
        for (int32_t i = 0; i < 4; ++i) {
            const float point[3] = {kCorners[i][0] * static_cast<float>(size),
                                    kCorners[i][1] * static_cast<float>(size), 0.0f};
            std::memcpy(access->GetElement(i), point, sizeof(point));
        }
        vertices->ReleaseVertexAccess(access);
    }
    VertexInterface* effectVertices = effect->GetVertexData();
    if (VertexAccess* access = effectVertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_TEXCOORD, 0, false)) {
        for (int32_t i = 0; i < 4; ++i)
            std::memcpy(access->GetElement(i), kCorners[i], sizeof(kCorners[i]));
        effectVertices->ReleaseVertexAccess(access);
    }
    // Without a renderer the colours stay as the buffer starts them.
    if (withRenderer) {
        if (VertexAccess* access =
                effectVertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_COLOR, 0, false)) {
            for (int32_t i = 0; i < 4; ++i)
                access->SetColor(i, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
            effectVertices->ReleaseVertexAccess(access);
        }
    }
    IndexInterface* indices = mesh->GetIndices();
    if (VertexAccess* access = indices->GetIndexAccess(IndexInterface::WRITE, false)) {
        for (int32_t i = 0; i < 6; ++i) {
            // Indices may be 16 or 32 bits wide, so the write has to match the buffer's element
            // type.
            if (access->GetType() == VD::TYPE_SHORT1)
                *access->Get<uint16_t>(i) = static_cast<uint16_t>(kTriangles[i]);
            else
                *access->Get<int32_t>(i) = kTriangles[i];
        }
        indices->ReleaseIndexAccess(access);
    }
    mesh->UpdateMS(true);
    return mesh;
}

bool RendererExists()
{
    System* system = GetSystem();
    return system != nullptr && system->GetRenderer() != nullptr;
}

} // namespace

ScreenImage::ScreenImage(FileImageDefinition* picture, int32_t windowWidth, int32_t windowHeight, float pixelAspect,
                         float pictureAspect, int32_t tileSize)
    : mRoot(new Node()), mCamera(new ParallelCamera()), mViewWidth(windowWidth), mViewHeight(windowHeight),
      mRenderer(nullptr)
{
    if (tileSize < 1)
        tileSize = kTileSize;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    if (picture != nullptr) {
        mName = picture->GetName();
        // Without both aspects this size stays, and the picture is stretched to the window.
        picture->SetSize(windowWidth, windowHeight);
        if (pictureAspect > 0.0f && pixelAspect > 0.0f) {
            mViewWidth = static_cast<int32_t>(static_cast<float>(windowWidth) / pixelAspect);
            const float d = pictureAspect * static_cast<float>(windowHeight);
            // The scale that makes the picture fill the view's width, at least 1 so that the
            // height stays filled too. At pixel aspect 1, a picture of aspect 1.5 in a 1200 by 400
            // window has d = 600 and s = 2: it is drawn at 1200 by 800 with offsetY 200. Aspect 2
            // in 600 by 400 gives 0.75, raised to 1: 800 by 400 with offsetX 100.
            float s = static_cast<float>(mViewWidth) / d;
            if (s < 1.0f)
                s = 1.0f;
            picture->SetSize(static_cast<int32_t>(d * s), static_cast<int32_t>(s * static_cast<float>(windowHeight)));
            offsetX = (picture->GetWidth() - mViewWidth) / 2;
            offsetY = (picture->GetHeight() - windowHeight) / 2;
        }
        // The negated offsets push the excess half out at the left and top, leaving the other half
        // beyond the right and bottom edges.
        mTiles = BuildTiles(picture, -offsetX, -offsetY, tileSize);
        mRoot->AttachChild(mTiles.Get());
    }
    // Set on the root, so blending by source alpha covers the tiles and whatever a derived screen
    // attaches.
    mRoot->SetGlobalState(new AlphaState(true, AlphaState::SBF_SRC_ALPHA, AlphaState::DBF_ONE_MINUS_SRC_ALPHA, false,
                                         GlobalState::CF_ALWAYS, 0.0f));

    // One unit is one pixel, y downwards from the top edge, looking into +z.
    mCamera->SetFrame(Vector3f(0.0f, 0.0f, -5.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f),
                      Vector3f(0.0f, 0.0f, 1.0f));
    // The camera's up axis is -y, so the view's bottom edge at y = height is -height in camera
    // terms. The tiles at z = 0 are 5 units away, within the range 0.1 to 20.
    mCamera->SetFrustum(0.0f, static_cast<float>(mViewWidth), -static_cast<float>(mViewHeight), 0.0f, 0.1f, 20.0f);
    mRoot->AttachChild(mCamera.Get());
    // Done once the children and states are in place, so the scene is ready before the first
    // Update.
    mRoot->UpdateGS(0.0);
    mRoot->UpdateRS();
}

ScreenImage::~ScreenImage() = default;

Ptr<Node> ScreenImage::BuildTiles(FileImageDefinition* picture, int32_t offsetX, int32_t offsetY, int32_t tileSize)
{
    Ptr<Node> group(new Node());
    // Rounded up so that a partly filled tile covers the rest: a width of 1000 with tiles of 256
    // gives 4 columns, the last reaching 24 pixels past the picture.
    const int32_t columns = (picture->GetWidth() + tileSize - 1) / tileSize;
    const int32_t rows = (picture->GetHeight() + tileSize - 1) / tileSize;
    const bool withRenderer = RendererExists();
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < columns; ++j) {
            Ptr<SlicedImageDefinition> slice(
                new SlicedImageDefinition(j * tileSize, i * tileSize, tileSize, tileSize, picture));
            Ptr<LTexture> texture(new LTexture(slice.Get()));
            texture->SetShared(false);
            // The texture is multiplied by the vertex colour, which is what lets SetAlpha fade the
            // picture.
            texture->SetApplyMode(BlendParams::AM_MODULATE);
            char place[32];
            // Column first, then row: the fourth tile of the top row ends in "3_0".
            std::snprintf(place, sizeof(place), "%i_%i", j, i);
            const String name = String("screenimage_") + picture->GetName() + "_" + place;
            texture->SetName(name);
            Ptr<LMesh> tile = MakeTile(tileSize, texture.Get(), withRenderer);
            tile->SetName(name);
            tile->GetLocal().SetTranslate(
                Vector3f(static_cast<float>(j * tileSize), static_cast<float>(i * tileSize), 0.0f));
            group->AttachChild(tile.Get());
        }
    }
    // No half-pixel shift for the Direct3D 9 renderer: its layer draws on
    // OpenGL and keeps OpenGL's pixel centres, where a shift only blurs the
    // picture and leaves the screen's last column and row unfilled.
    group->GetLocal().SetTranslate(Vector3f(static_cast<float>(offsetX), static_cast<float>(offsetY), 0.0f));
    group->SetGlobalState(new ZBufferState(false, false, GlobalState::CF_LEQUAL));
    return group;
}

void ScreenImage::Bind(Renderer* renderer)
{
    // Kept as a plain pointer for Draw, without ownership; binding null turns drawing off.
    mRenderer = renderer;
    if (mRoot)
        mRoot->Bind(renderer, nullptr);
}

void ScreenImage::Draw()
{
    if (mRenderer == nullptr)
        return;
    // EndScene is called only for a scene that did begin.
    if (mRenderer->BeginScene(mCamera.Get())) {
        mRenderer->DrawScene(mRoot.Get());
        mRenderer->EndScene();
    }
}

void ScreenImage::Update(double time)
{
    mRoot->UpdateGS(time);
    mRoot->UpdateRS();
}

void ScreenImage::SetAlpha(float alpha)
{
    // The fade reaches the tile group alone; other nodes under the root keep their look. White
    // leaves the texture's colours as they are, so only the opacity changes: 0 is invisible, 1
    // full.
    if (!mTiles)
        return;
    for (int32_t i = 0; i < mTiles->GetQuantity(); ++i) {
        Spatial* child = mTiles->GetChild(i);
        if (child == nullptr || !child->IsDerived(LMesh::TYPE))
            continue;
        LockableEffect* effect = static_cast<LMesh*>(child)->GetEffect(0);
        VertexInterface* vertices = effect != nullptr ? effect->GetVertexData() : nullptr;
        if (vertices == nullptr)
            continue;
        if (VertexAccess* access = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_COLOR, 0, false)) {
            // A tile has four vertices; a smaller buffer limits the loop so that no write goes
            // past its end.
            const int32_t count = access->GetQuantity() < 4 ? access->GetQuantity() : 4;
            for (int32_t k = 0; k < count; ++k)
                access->SetColor(k, ColorRGBA(1.0f, 1.0f, 1.0f, alpha));
            vertices->ReleaseVertexAccess(access);
        }
    }
}

} // namespace Ro3
