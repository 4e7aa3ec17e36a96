// The Direct3D 9 renderer's device: creation with its fallbacks on machines
// played by a fake caps source, the presentation parameters, the lost-device
// cycle, presenting, grabbing the frame and packing colours.
#include "core/system/LogCategories.h"
#include "platform/d3d9/FakeD3d9CapsSource.h"
#include "platform/d3d9/IDirect3DDevice9.h"
#include "platform/d3d9/IDirect3DSurface9.h"
#include "render/dx9/Dx9TestContext.h"
#include "render/dx9/Dx9TexData2d.h"
#include "render/dx9/Dx9TexDataCube.h"
#include "platform/d3d9/IDirect3DCubeTexture9.h"
#include "render/LockableEffect.h"
#include "render/images/Image.h"
#include "render/states/ColorState.h"
#include "render/states/GlobalState.h"
#include "render/states/ZBiasState.h"
#include "render/textures/BlendParams.h"
#include "render/textures/LTexture.h"
#include "render/textures/TexParams.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <tuple>

namespace Dx9RendererTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

using Pairs = std::vector<std::pair<D3DDEVTYPE, uint32_t>>;

// Drives a Direct3D 9 renderer through short scripted situations and checks what its device, its
// log, its counters and the pixels it drew have to show. Tests about device creation and
// capabilities first shape a FakeD3d9CapsSource and hand it to Dx9TestContext, so the fake must be
// filled in before the context is constructed. The other tests build a plain context, act through
// its renderer, then read state back from the device or pixels from the frame. Messages count only
// if the LogCapture was opened before the call that writes them. Surfaces obtained from the
// device's getters are released by the test that asked for them.
struct CreationCase {
    const char* name;
    // The device type and creation flag pairs the fake adapter will agree to. An empty list does
    // not mean that nothing is accepted: the hardware row leaves it empty and gets its device at
    // the first attempt.
    Pairs accepted;
    const char* logged;
    bool created;
    bool reference;
};

} // namespace

// Each row refuses more of the earlier attempts than the one before, so the logged message shows
// how far down the chain the renderer went.
TEST(Dx9Renderer, DeviceCreationFallsBackInOrder)
{
    // Some rows accept a later choice as well, and that is what proves the order. The mixed row
    // also accepts 0x26 on the HAL device, yet mixed must win; the software row also accepts the
    // reference device, yet the reference flag must stay false. The last row accepts a reference
    // device only with flags the chain does not try, so nothing is created.
    const CreationCase cases[] = {
        {"hardware", {}, "Using HW Vertex processing", true, false},
        {"mixed", {{D3DDEVTYPE_HAL, 0x86}, {D3DDEVTYPE_HAL, 0x26}}, "using mixed vertex processing", true, false},
        {"software", {{D3DDEVTYPE_HAL, 0x26}, {D3DDEVTYPE_REF, 0x26}}, "using software vertex processing", true,
         false},
        {"reference", {{D3DDEVTYPE_REF, 0x26}}, "Using Reference Rasterizer", true, true},
        {"none", {{D3DDEVTYPE_REF, 0x42}}, "No D3D9 Device could be created", false, false},
    };
    for (const CreationCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeD3d9CapsSource caps;
        caps.adapters[0].accepted = c.accepted;
        // Opened before the context, because the device is created, and its messages written,
        // while the context is being constructed.
        LogCapture log(gLogRenderer, LOG_DEBUG);
        Dx9TestContext dx(64, 64, Renderer::FrameBufferDescription(), &caps);
        // The renderer object must exist even in the row where no device can be created. That is
        // why this asks for the pointer and not for IsReady(), which would stop that row here.
        ASSERT_NE(dx.renderer, nullptr);
        EXPECT_EQ(dx.renderer->IsDeviceCreated(), c.created);
        EXPECT_EQ(dx.renderer->UsesReferenceDevice(), c.reference);
        EXPECT_TRUE(log.Contains(std::string(c.logged)));
        // Holds for the failing row too: obtaining the Direct3D object and creating a device on it
        // are separate steps.
        EXPECT_TRUE(log.Contains(std::string("Direct3DCreate9 succeeded")));
    }
}

// Two adapters with different accepted pairs make it visible which one was used, without asking
// for the adapter's index.
TEST(Dx9Renderer, ThePerformanceAdapterIsTakenOnlyWhenAskedFor)
{
    FakeD3d9CapsSource caps;
    caps.adapters[0].accepted = {{D3DDEVTYPE_REF, 0x26}};
    FakeD3d9CapsSource::Adapter tool = caps.adapters[0];
    tool.description = "NVIDIA PerfHUD";
    // The copy inherits adapter 0's pair, so it is replaced here. With 0x42 the second adapter
    // accepts only a pair that the usual fallbacks do not use on adapter 0, as the last row of the
    // creation test shows.
    tool.accepted = {{D3DDEVTYPE_REF, 0x42}};
    caps.adapters.push_back(tool);
    {
        Dx9TestContext dx(64, 64, Renderer::FrameBufferDescription(), &caps, true);
        ASSERT_TRUE(dx.IsReady());
        // Adapter 0 could only have given a reference device reached by fallback, which sets this
        // flag. A ready renderer with the flag clear must therefore have taken the second adapter,
        // although its accepted pair also names D3DDEVTYPE_REF.
        EXPECT_FALSE(dx.renderer->UsesReferenceDevice());
    }
    {
        // Without the developer flag the usual fallbacks end at the
        // reference device of adapter 0.
        Dx9TestContext dx(64, 64, Renderer::FrameBufferDescription(), &caps, false);
        ASSERT_TRUE(dx.IsReady());
        EXPECT_TRUE(dx.renderer->UsesReferenceDevice());
    }
}

// The fake's caps are set to unusual values so that a record filled from constants or from another
// field would be noticed.
TEST(Dx9Renderer, CapabilitiesComeFromTheDevice)
{
    FakeD3d9CapsSource caps;
    // 0xFFFF is 65535, the largest index that fits in 16 bits; the record takes it as the
    // primitive limit and the log mentions the index size.
    caps.adapters[0].caps.MaxVertexIndex = 0xFFFF;
    // A device reporting no active lights still yields a limit of 8 in the record, so zero is not
    // passed on as it stands.
    caps.adapters[0].caps.MaxActiveLights = 0;
    caps.adapters[0].caps.PixelShaderVersion = D3DPS_VERSION(1, 4);
    caps.adapters[0].caps.MaxSimultaneousTextures = 3;
    LogCapture log(gLogRenderer, LOG_DEBUG);
    Dx9TestContext dx(64, 64, Renderer::FrameBufferDescription(), &caps);
    ASSERT_TRUE(dx.IsReady());
    const Renderer::Capabilities& record = dx.renderer->GetCapabilities();
    EXPECT_EQ(record.maxPrimitiveCount, 0xFFFF);
    EXPECT_TRUE(log.Contains(std::string("MaxPrimitiveCount = 65535, Indices can only use 16 bit")));
    EXPECT_EQ(record.maxLights, 8);
    // Coordinate sets and samplers both come out as 4 while the texture units below are 3, so
    // neither is a copy of MaxSimultaneousTextures.
    EXPECT_EQ(record.textureCoordinateSets, 4);
    EXPECT_EQ(record.samplers, 4);
    EXPECT_EQ(record.textureUnits, 3);
    EXPECT_EQ(record.maxAnisotropy, 16);
    EXPECT_TRUE(record.extra);
}

// The first context lives in its own block, so its device is gone before the full-screen one is
// created.
TEST(Dx9Renderer, PresentationFollowsTheFrameBufferTables)
{
    {
        Dx9TestContext dx;
        ASSERT_TRUE(dx.IsReady());
        const D3DPRESENT_PARAMETERS& p = dx.renderer->GetPresentParameters();
        EXPECT_TRUE(p.Windowed);
        // In windowed mode D3DFMT_UNKNOWN tells Direct3D to use the desktop's current format, so
        // no colour format is chosen here.
        EXPECT_EQ(p.BackBufferFormat, D3DFMT_UNKNOWN);
        EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D24S8);
        EXPECT_EQ(p.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
        EXPECT_TRUE(dx.renderer->HasStencil());
    }
    // Colour format 1 selects 16-bit colour, and the depth format follows it down to D16. That
    // format has no stencil bits, hence HasStencil() turns false. The refresh rate is checked here
    // because Direct3D 9 accepts a non-zero one only in full-screen mode.
    Renderer::FrameBufferDescription sixteen;
    sixteen.colorFormat = 1;
    sixteen.fullScreen = 1;
    sixteen.refreshRate = 75;
    Dx9TestContext dx(64, 64, sixteen);
    ASSERT_TRUE(dx.IsReady());
    const D3DPRESENT_PARAMETERS& p = dx.renderer->GetPresentParameters();
    EXPECT_FALSE(p.Windowed);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(p.FullScreen_RefreshRateInHz, 75u);
    EXPECT_FALSE(dx.renderer->HasStencil());
}

// Follows the renderer through loss, a refused reset and a successful one, with the scene and
// present counters showing which calls took effect.
TEST(Dx9Renderer, ALostDeviceDrawsNothingUntilItIsReset)
{
    Dx9TestContext dx;
    ASSERT_TRUE(dx.IsReady());
    Dx9Renderer& renderer = *dx.renderer;
    renderer.GetDevice()->ForceLostForTesting(true);
    // This call is where the renderer notices the loss: it returns false, leaves the scene count
    // at 0 and sets the lost flag. No EndScene() follows, since no scene was opened.
    EXPECT_FALSE(renderer.BeginScene(dx.camera.Get()));
    EXPECT_EQ(renderer.GetSceneCount(), 0);
    EXPECT_TRUE(renderer.IsDeviceLost());
    EXPECT_FALSE(renderer.IsDeviceReady());
    renderer.DisplayBackBuffer();
    EXPECT_EQ(renderer.GetPresentCount(), 0);

    // Still lost: the reset is refused and tried again at the next scene.
    LogCapture log(gLogRenderer, LOG_DEBUG);
    // The capture starts after the loss, so a success message found in it could only come from the
    // attempts made from here on.
    EXPECT_FALSE(renderer.BeginScene(dx.camera.Get()));
    EXPECT_FALSE(log.Contains(std::string("Device reset succeeded")));

    renderer.GetDevice()->ForceLostForTesting(false);
    // One call does both jobs: it resets the device and then opens the scene, so the caller does
    // not have to call it again. The count becomes 1, the earlier refused attempts having added
    // nothing.
    ASSERT_TRUE(renderer.BeginScene(dx.camera.Get()));
    EXPECT_TRUE(log.Contains(std::string("Dx9Renderer: Device reset succeeded")));
    EXPECT_FALSE(renderer.IsDeviceLost());
    EXPECT_EQ(renderer.GetSceneCount(), 1);
    renderer.EndScene();
    renderer.DisplayBackBuffer();
    EXPECT_EQ(renderer.GetPresentCount(), 1);
}

// Differs from presenting on a lost device, where the count stays at 0: here the counter goes up
// although the message is logged.
TEST(Dx9Renderer, PresentingInsideASceneIsRefusedButCounted)
{
    Dx9TestContext dx;
    ASSERT_TRUE(dx.IsReady());
    ASSERT_TRUE(dx.renderer->BeginScene(dx.camera.Get()));
    LogCapture log(gLogRenderer, LOG_DEBUG);
    dx.renderer->DisplayBackBuffer();
    EXPECT_TRUE(log.Contains(std::string("EndScene() was not called prior to this command")));
    EXPECT_EQ(dx.renderer->GetPresentCount(), 1);
    dx.renderer->EndScene();
}

// An 8 by 8 frame split in the middle has rows 0 to 3 red and 4 to 7 green, counted from the
// bottom.
TEST(Dx9Renderer, FrameRectanglesAreReadBottomRowFirst)
{
    Dx9TestContext dx(8, 8);
    ASSERT_TRUE(dx.IsReady());
    // The lower half red, the upper half green (the camera sees -1 to 1).
    Ptr<LMesh> lower = GlTestContext::Quad(-1.0f, -1.0f, 1.0f, 0.0f, 0.0f);
    lower->SetGlobalState(Ptr<ColorState>(new ColorState(ColorRGBA(1, 0, 0, 1), true)));
    Ptr<LMesh> upper = GlTestContext::Quad(-1.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    upper->SetGlobalState(Ptr<ColorState>(new ColorState(ColorRGBA(0, 1, 0, 1), true)));
    Ptr<Node> root(new Node());
    root->AttachChild(lower);
    root->AttachChild(upper);
    dx.DrawFrame(root.Get());
    // Two by two across the middle: the lower row (red) comes first.
    uint8_t rect[12];
    // 7 appears nowhere in the expected bytes, so a call that writes nothing or stops early cannot
    // pass.
    std::memset(rect, 7, sizeof(rect));
    // Starting at column 3, row 3, the rectangle covers rows 3 (red) and 4 (green). Two pixels of
    // three bytes make 6 bytes a row, packed without padding, 12 in all.
    dx.renderer->GetFrameBuffer(rect, 3, 3, 2, 2);
    const uint8_t expected[12] = {255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0};
    EXPECT_EQ(std::memcmp(rect, expected, sizeof(rect)), 0);
}

TEST(Dx9Renderer, ColoursPackAsArgbClampedFirst)
{
    Dx9TestContext dx;
    ASSERT_TRUE(dx.IsReady());
    Dx9Renderer& r = *dx.renderer;
    // Fractions are cut off, not rounded: 0.5 × 255 = 127.5 becomes 0x7F. Alpha sits in the top
    // byte, then red, green and blue.
    EXPECT_EQ(r.PackColor(1.0f, 0.5f, 0.0f, 1.0f), 0xFFFF7F00u);
    EXPECT_EQ(r.PackColor(0.0f, 0.0f, 1.0f, 0.0f), 0x000000FFu);
    // Out of range channels are clamped, not wrapped into another value.
    EXPECT_EQ(r.PackColor(2.0f, -1.0f, 1.5f, 1.0f), 0xFFFF00FFu);
    // Red and blue change places while alpha and green stay: 11 22 33 44 becomes 11 44 33 22.
    EXPECT_EQ(r.ConvertColorOrder(0x11223344u), 0x11443322u);
    const ColorRGBA back = r.UnpackColor(r.PackColor(0.2f, 0.4f, 0.6f, 0.8f));
    // Cutting off can lose up to one step of 1/255, about 0.0039, so the tolerance of 0.005 allows
    // one step but not two.
    EXPECT_NEAR(back.r, 0.2f, 0.005f);
    EXPECT_NEAR(back.g, 0.4f, 0.005f);
    EXPECT_NEAR(back.b, 0.6f, 0.005f);
    EXPECT_NEAR(back.a, 0.8f, 0.005f);
}

// SetRenderState takes 32-bit integers, so a float has to be passed as its bit pattern; a numeric
// conversion would turn these small biases into 0.
TEST(Dx9Renderer, DepthBiasReachesTheDeviceAsFloatBits)
{
    Dx9TestContext dx;
    ASSERT_TRUE(dx.IsReady());
    ZBiasState state;
    state.Bias = 4.0f;
    state.SlopeFactor = 1.5f;
    dx.renderer->SetZBiasState(&state);
    uint32_t slope = 0;
    uint32_t bias = 0;
    dx.renderer->GetDevice()->GetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, slope);
    dx.renderer->GetDevice()->GetRenderState(D3DRS_DEPTHBIAS, bias);
    // The slope factor changes sign on its way to the device, while the constant bias below keeps
    // its sign.
    EXPECT_EQ(slope, Dx9Renderer::FloatBits(-1.5f));
    // The bias is counted in steps of a 24-bit depth buffer: 16777216 is 2 to the power of 24, so
    // a bias of 4 becomes 4/16777216.
    EXPECT_EQ(bias, Dx9Renderer::FloatBits(4.0f / 16777216.0f));
    // The bias is clamped to 16 steps.
    state.Bias = 100.0f;
    dx.renderer->SetZBiasState(&state);
    dx.renderer->GetDevice()->GetRenderState(D3DRS_DEPTHBIAS, bias);
    EXPECT_EQ(bias, Dx9Renderer::FloatBits(16.0f / 16777216.0f));
}

} // namespace Dx9RendererTestLocal

namespace Dx9RendererTestLocal {

TEST(Dx9Renderer, ACubeRenderTargetHasASurfaceForEachFaceAndADepthSurface)
{
    Dx9TestContext dx;
    ASSERT_TRUE(dx.IsReady());
    // The third argument is 0, which leaves a flat texture without a depth surface in the
    // render-to-texture test further down; a cube target gets one all the same.
    Ptr<LTexture> target(new LTexture(LTexture::TT_CUBE, Image::RGBA8, 0, 8, 8, 1));
    target->SetName("sky target");
    ASSERT_TRUE(dx.renderer->CreateTexture(target.Get(), nullptr, false));
    Dx9TexDataCube* data = Dx9TexDataCube::Of(target->GetTextureData());
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->GetD3DTexture(), nullptr);
    IDirect3DDevice9* device = dx.renderer->GetDevice();
    IDirect3DSurface9* window = nullptr;
    // Keeps the window's surface so it can be put back after the faces have been bound.
    // GetRenderTarget adds a reference, which the Release() at the end gives back; the surfaces
    // from GetFaceSurface are not released here.
    ASSERT_EQ(device->GetRenderTarget(0, &window), D3D_OK);
    for (int32_t face = 0; face < 6; ++face) {
        IDirect3DSurface9* surface = data->GetFaceSurface(face);
        ASSERT_NE(surface, nullptr) << face;
        EXPECT_EQ(surface->GetCubeTexture(), data->GetD3DTexture()) << face;
        EXPECT_EQ(surface->GetFace(), static_cast<uint32_t>(face));
        D3DSURFACE_DESC description;
        surface->GetDesc(description);
        EXPECT_EQ(description.Width, 8u);
        EXPECT_NE(description.Usage & D3DUSAGE_RENDERTARGET, 0u);
        // Each face can be drawn into.
        EXPECT_EQ(device->SetRenderTarget(0, surface), D3D_OK) << face;
    }
    // Valid faces are 0 to 5; the first index past them gives null.
    EXPECT_EQ(data->GetFaceSurface(6), nullptr);
    ASSERT_NE(data->GetDepthSurface(), nullptr);
    D3DSURFACE_DESC depth;
    data->GetDepthSurface()->GetDesc(depth);
    EXPECT_EQ(depth.Format, D3DFMT_D24S8);
    EXPECT_EQ(depth.Width, 8u);
    EXPECT_EQ(device->SetRenderTarget(0, window), D3D_OK);
    window->Release();
}

TEST(Dx9Renderer, NothingIsCulledUntilACullStateSaysSo)
{
    // Without a default cull state (a program that made none) the renderer
    // culls nothing, as the OpenGL renderer does, where the device's own
    // default would drop counter-clockwise fronts.
    Dx9TestContext dx;
    ASSERT_TRUE(dx.IsReady());
    // The default state is shared by the whole process, so it is held here while the slot is empty
    // and put back before the first check, leaving later tests unaffected.
    Ptr<GlobalState> kept(GlobalState::GetDefault(GlobalState::CULL));
    GlobalState::SetDefault(GlobalState::CULL, nullptr);
    // Puts the device in a culling mode first, so that D3DCULL_NONE afterwards can only be the
    // work of InitializeState().
    dx.renderer->GetDevice()->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    dx.renderer->InitializeState();
    uint32_t cull = 0;
    dx.renderer->GetDevice()->GetRenderState(D3DRS_CULLMODE, cull);
    GlobalState::SetDefault(GlobalState::CULL, kept.Get());
    EXPECT_EQ(cull, static_cast<uint32_t>(D3DCULL_NONE));
    // The next draw sets every state again: the default cull state culls
    // the back faces.
    Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
    Ptr<Node> root(new Node());
    root->AttachChild(quad);
    dx.DrawFrame(root.Get());
    dx.renderer->GetDevice()->GetRenderState(D3DRS_CULLMODE, cull);
    EXPECT_EQ(cull, static_cast<uint32_t>(D3DCULL_CW));
}

// Presents between the frames, so state that is wrongly remembered from one frame to the next
// would show in the second or third.
TEST(Dx9Renderer, LaterFramesDrawLikeTheFirst)
{
    Dx9TestContext dx;
    ASSERT_TRUE(dx.IsReady());
    Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
    quad->SetGlobalState(Ptr<ColorState>(new ColorState(ColorRGBA(1, 0, 0, 1), true)));
    Ptr<Node> root(new Node());
    root->AttachChild(quad);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        dx.DrawFrame(root.Get());
        EXPECT_EQ(dx.Pixel(32, 32).r, 255);
        // A point outside the quad, which shows that the red has not spread over the frame.
        EXPECT_EQ(dx.Pixel(2, 2).r, 0);
        dx.renderer->DisplayBackBuffer();
    }
}

// Every GetRenderTarget and GetDepthStencilSurface call adds a reference, so each use of current
// is followed by a Release() before the pointer is used again.
TEST(Dx9Renderer, TexturesWithADepthBufferAreDrawnIntoAndTheWindowComesBack)
{
    Dx9TestContext dx;
    ASSERT_TRUE(dx.IsReady());
    ASSERT_TRUE(dx.renderer->GetCapabilities().renderTargets);
    IDirect3DDevice9* device = dx.renderer->GetDevice();
    IDirect3DSurface9* window = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &window), D3D_OK);

    // Without a depth buffer the texture has no depth surface: refused, and
    // the window stays the target.
    Ptr<LTexture> flat(new LTexture(LTexture::TT_2D, Image::RGBA8, 0, 16, 16, 1));
    ASSERT_TRUE(dx.renderer->CreateTexture(flat.Get(), nullptr, false));
    const Dx9TexData2d* flatData = Dx9TexData2d::Of(flat->GetTextureData());
    ASSERT_NE(flatData, nullptr);
    EXPECT_NE(flatData->GetColorSurface(), nullptr);
    EXPECT_EQ(flatData->GetDepthSurface(), nullptr);
    EXPECT_FALSE(dx.renderer->BeginFrame(flat.Get()));
    IDirect3DSurface9* current = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &current), D3D_OK);
    EXPECT_EQ(current, window);
    current->Release();

    // The 1 in place of 0 asks for the depth buffer. Width and height differ so that swapping them
    // would be noticed.
    Ptr<LTexture> deep(new LTexture(LTexture::TT_2D, Image::RGBA8, 1, 16, 8, 1));
    ASSERT_TRUE(dx.renderer->CreateTexture(deep.Get(), nullptr, false));
    const Dx9TexData2d* deepData = Dx9TexData2d::Of(deep->GetTextureData());
    ASSERT_NE(deepData, nullptr);
    ASSERT_NE(deepData->GetDepthSurface(), nullptr);
    EXPECT_EQ(deepData->GetWidth(), 16);
    EXPECT_EQ(deepData->GetHeight(), 8);
    ASSERT_TRUE(dx.renderer->BeginFrame(deep.Get()));
    ASSERT_EQ(device->GetRenderTarget(0, &current), D3D_OK);
    EXPECT_EQ(current, deepData->GetColorSurface());
    current->Release();
    // The depth surface has to change together with the colour surface; otherwise drawing would
    // test against the window's depth values.
    ASSERT_EQ(device->GetDepthStencilSurface(&current), D3D_OK);
    EXPECT_EQ(current, deepData->GetDepthSurface());
    current->Release();
    dx.renderer->EndFrame();
    ASSERT_EQ(device->GetRenderTarget(0, &current), D3D_OK);
    EXPECT_EQ(current, window);
    current->Release();
    window->Release();
}

TEST(Dx9Renderer, ASphereMapReadsTheTextureByTheCameraSpaceNormal)
{
    Dx9TestContext dx;
    ASSERT_TRUE(dx.IsReady());
    // Red, green / blue, white; every level.
    Ptr<Image> image(new Image(Image::RGB8, 2, 2, 1, 1, Image::ALL_LEVELS, nullptr, false));
    const uint8_t texels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    for (int32_t level = 0; level < image->GetLevelCount(); ++level) {
        uint8_t* data = new uint8_t[static_cast<size_t>(image->GetLevelSize(level))];
        // Copies only as many bytes as the level holds: all 12 for the 2 by 2 level, and the first
        // 3, the red texel, for the 1 by 1 level. Each level gets its own allocation, which is not
        // freed here after being handed over.
        std::memcpy(data, texels, static_cast<size_t>(image->GetLevelSize(level)));
        image->SetLevelData(level, 0, data);
    }
    // Builds the same textured quad for both modes; only the coordinate generation differs, so a
    // difference between the pictures comes from that alone.
    const auto quad = [&](int32_t texGenMode) {
        Ptr<LTexture> texture(new LTexture());
        texture->SetName(texGenMode == 0 ? "plain" : "sphere map");
        BlendParams* blend = texture->AcquireBlendParamsLock();
        // Replacing, together with the nearest filters below, keeps the texels' exact colours on
        // screen; blending or filtering would add shades and upset the colour counts.
        blend->ApplyMode = BlendParams::AM_REPLACE;
        texture->ReleaseBlendParamsLock();
        TexParams* sampling = texture->AcquireTexParamsLock();
        sampling->MinFilter = TexParams::MN_NEAREST;
        sampling->MagFilter = TexParams::MG_NEAREST;
        sampling->TexGenMode = texGenMode;
        texture->ReleaseTexParamsLock();
        EXPECT_TRUE(dx.renderer->CreateTexture(texture.Get(), image.Get(), false));
        Ptr<LMesh> mesh = GlTestContext::Quad(-0.75f, -0.75f, 0.75f, 0.75f, 0.0f, true, true);
        Ptr<LockableEffect> effect(new LockableEffect());
        effect->AppendTexture(texture);
        mesh->AttachEffect(effect);
        mesh->SetActiveEffect(effect);
        Ptr<Node> root(new Node());
        root->AttachChild(mesh);
        return root;
    };
    // Collects the distinct colours at 10 by 10 points, four pixels apart from 12 to 48 in both
    // directions. A set keeps each colour once, so its size tells how many texels were seen.
    const auto colours = [&]() {
        std::set<std::tuple<int, int, int>> seen;
        for (int32_t y = 12; y < 52; y += 4)
            for (int32_t x = 12; x < 52; x += 4) {
                const Rgb pixel = dx.Pixel(x, y);
                seen.insert({pixel.r, pixel.g, pixel.b});
            }
        return seen;
    };
    Ptr<Node> plain = quad(TexParams::TG_NONE);
    dx.DrawFrame(plain.Get());
    // With the mesh's own coordinates the quad shows the whole texture, hence all four colours.
    EXPECT_EQ(colours().size(), 4u);
    dx.renderer->DisplayBackBuffer();
    // Every normal faces the viewer: the middle of the texture (half a
    // texel inwards) everywhere, the white texel.
    Ptr<Node> sphere = quad(TexParams::TG_SPHERE_MAP);
    dx.DrawFrame(sphere.Get());
    const std::set<std::tuple<int, int, int>> white = {{255, 255, 255}};
    EXPECT_EQ(colours(), white);
    dx.renderer->DisplayBackBuffer();
    // The unit goes back to the vertices' coordinates for the next texture.
    dx.DrawFrame(plain.Get());
    EXPECT_EQ(colours().size(), 4u);
}

} // namespace Dx9RendererTestLocal
