// Particles drawn by the OpenGL renderer on llvmpipe under SDL's offscreen
// driver: a system's live particles become camera-facing quads on screen.
#include "effects/particles/ParticleEmitter.h"
#include "effects/particles/ParticleQuadMesh.h"
#include "effects/particles/ParticleSystem.h"
#include "render/opengl/GlTestContext.h"
#include "render/states/ColorState.h"

#include <gtest/gtest.h>

namespace ParticleDrawingTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// The test camera shows [-1, 1] × [-1, 1] on 64 × 64 pixels.
int32_t PixelOf(float coordinate)
{
    // Maps -1 to 0 and 1 to 64, cutting off the fraction: 0.5 gives pixel 48 and -0.25 gives 24. A
    // coordinate of 1 would be one past the last pixel.
    return static_cast<int32_t>((coordinate + 1.0f) * 32.0f);
}

} // namespace

TEST(ParticleDrawing, LiveParticlesShowAsQuadsFacingTheCamera)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    Ptr<ParticleQuadMesh> mesh(new ParticleQuadMesh(4));
    mesh->SetGlobalState(new ColorState(ColorRGBA(1, 1, 1, 1), true));
    // No counted pointer to the system is held here, so it is used only while the mesh it is
    // attached to lives.
    auto* system = new DynamicParticleSystem();
    mesh->AttachController(system);
    struct Place {
        float x, y, size;
    };
    const Place places[] = {{0.5f, 0.5f, 0.2f}, {-0.5f, -0.25f, 0.1f}};
    std::vector<Ptr<SingleEmitter>> emitters;
    for (const Place& place : places) {
        Ptr<SingleEmitter> single(new SingleEmitter());
        single->SetPosition(Vector3d(place.x, place.y, 0.0));
        single->SetSizeFactor(place.size);
        single->SetRemoveWhenExpired(true);
        system->AddEmitter(single.Get());
        emitters.push_back(single);
    }
    // The two calls put 0.05 s between them, time for two steps of 0.02 s, so both emitters have
    // made their particle before the counts are read.
    system->Update(1.0);
    system->Update(1.05);
    ASSERT_EQ(system->GetLiveCount(), 2);
    ASSERT_EQ(mesh->GetActiveInstanceCount(), 2);

    Ptr<Node> root(new Node());
    root->AttachChild(mesh.Get());
    gl.DrawFrame(root.Get());
    for (const Place& place : places) {
        const Rgb centre = gl.Pixel(PixelOf(place.x), PixelOf(place.y));
        EXPECT_GT(centre.r, 200) << place.x;
        EXPECT_GT(centre.g, 200) << place.x;
        // Just outside the quad's half-size on either axis: background.
        const float outside = place.size + 0.08f;
        // The margin of 0.08 is about two and a half pixels. The first quad ends at x = 0.7, pixel
        // 54, and the probe reads pixel 56.
        EXPECT_LT(gl.Pixel(PixelOf(place.x + outside), PixelOf(place.y)).r, 30) << place.x;
        EXPECT_LT(gl.Pixel(PixelOf(place.x), PixelOf(place.y - outside)).r, 30) << place.x;
    }
    EXPECT_LT(gl.Pixel(PixelOf(0.0f), PixelOf(0.9f)).r, 30);
}

TEST(ParticleDrawing, DeadParticlesAreNotDrawn)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    Ptr<ParticleQuadMesh> mesh(new ParticleQuadMesh(2));
    mesh->SetGlobalState(new ColorState(ColorRGBA(1, 1, 1, 1), true));
    auto* system = new DynamicParticleSystem();
    mesh->AttachController(system);
    Ptr<SingleEmitter> single(new SingleEmitter());
    single->SetSizeFactor(0.3);
    // Equal ends fix the lifetime at 0.05 s. The 0.03 s between the next updates leave the
    // particle alive for the first frame, while the later 0.2 s outlast it.
    single->SetLifetimeRange(0.05, 0.05);
    single->SetRemoveWhenExpired(true);
    system->AddEmitter(single.Get());
    system->Update(1.0);
    system->Update(1.03);
    Ptr<Node> root(new Node());
    root->AttachChild(mesh.Get());
    gl.DrawFrame(root.Get());
    // The emitter was given no position, and its particle shows at the middle of the view, pixel
    // (32, 32).
    EXPECT_GT(gl.Pixel(32, 32).r, 200);
    // Drawing updated the scene at time 0, which restarted the system's clock.
    system->Update(2.0);
    system->Update(2.2);
    EXPECT_EQ(system->GetLiveCount(), 0);
    gl.DrawFrame(root.Get());
    // The same pixel was bright before, so the dead particle's quad must have left the drawn part
    // of the mesh.
    EXPECT_LT(gl.Pixel(32, 32).r, 30);
}

} // namespace ParticleDrawingTestLocal
