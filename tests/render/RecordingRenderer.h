#pragma once
// A renderer for tests that logs every call it receives as a line of text and
// binds fake hardware buffers: vertex buffers whose static and streaming
// elements cannot be read back, and index buffers of 16-bit indices.
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/MemoryVertexBuffer.h"
#include "render/Renderer.h"
#include "render/textures/LTextureData.h"

#include <set>
#include <string>
#include <vector>

namespace Ro3Test {

// Vertex storage like the memory buffer's, but with write-only streams and
// occlusion queries that answer as told.
class FakeHardwareVertexBuffer : public Ro3::MemoryVertexBuffer {
public:
    FakeHardwareVertexBuffer(Ro3::VertexDeclaration* declaration, int32_t maxQuantity);

    bool QueryFixedFlag() override { return true; }
    bool HasWriteOnlyStreams() override { return true; }
    bool Lock(int32_t usage, int32_t usageIndex, int32_t start, int32_t count) override;
    bool EnableOcclusionQuery(bool enable) override;

    int32_t locks = 0;
    bool occlusionAvailable = true;
};

// 16-bit indices.
class FakeHardwareIndexBuffer : public Ro3::IndexBuffer {
public:
    FakeHardwareIndexBuffer(int32_t hint, int32_t maxQuantity);

    bool QueryFixedFlag() override { return true; }
    bool QueryFixedFlag2() override { return true; }
    bool Lock(int32_t start, int32_t count) override;
    bool Lock() override { return true; }
    void ReleaseLock() override {}
    uint8_t* GetPointer(int32_t start) override;
    int32_t GetStride() override { return 2; }
    int32_t GetIndexSize() override { return 2; }
    bool ReleaseHWResources() override;

    std::vector<uint16_t> indices;
    int32_t releases = 0;
};

// Texture storage that holds nothing: its size, and the frames uploaded into it.
class FakeTextureData : public Ro3::LTextureData {
public:
    FakeTextureData(int32_t width, int32_t height, int32_t depth);

    // Counts the upload; refuses rows wider than the storage.
    bool LoadFromBuffer(const uint8_t* source, int32_t unused, int32_t width, int32_t rows, int32_t unused2,
                        int32_t pitch, bool bottomUp) override;

    int32_t uploads = 0;
};

class RecordingRenderer : public Ro3::Renderer {
public:
    RecordingRenderer();
    // Draws through the texture manager given (owned by the caller).
    explicit RecordingRenderer(Ro3::TextureManager* textureManager);
    ~RecordingRenderer() override;

    // The calls since the last Clear, one line each ("SetAlphaState <name>").
    std::vector<std::string> calls;
    void Clear() { calls.clear(); }
    int Count(const std::string& line) const;
    // With an empty set every effect is supported.
    std::set<const Ro3::LockableEffect*> supported;
    // What the fake vertex buffers made from now on answer to occlusion queries.
    bool occlusionQueries = true;
    // Geometry names in drawing order.
    std::vector<std::string> drawn;

    // What IsDeviceReady answers (a texture's data lock asks it).
    bool deviceReady = true;
    // What CreateTexture answers; false makes no storage.
    bool createTextures = true;

    Capabilities& Caps() { return EditCapabilities(); }

    bool IsDeviceReady() override { return deviceReady; }
    // Fake storage sized from the image (a render target: from the texture),
    // the texture's type from the image; recorded as "CreateTexture <name>".
    bool CreateTexture(Ro3::LTexture* texture, Ro3::Image* image, bool flag) override;

    bool CheckEffectSupport(Ro3::LockableEffect* effect) override;
    bool BeginScene(Ro3::Camera* camera, Ro3::ShaderDef* shaderOverride = nullptr) override;
    // Fake buffers for the geometry's interfaces (and the active effect's own
    // vertex data), listed as bound; shared memory buffers share one.
    void Bind(Ro3::LockableGeometry* geometry) override;
    void SetAlphaState(Ro3::AlphaState* state) override;
    void SetCullState(Ro3::CullState* state) override;
    void SetDitherState(Ro3::DitherState* state) override;
    void SetFogState(Ro3::FogState* state) override;
    void SetMaterialState(Ro3::MaterialState* state) override;
    void SetShadeState(Ro3::ShadeState* state) override;
    void SetWireframeState(Ro3::WireframeState* state) override;
    void SetZBufferState(Ro3::ZBufferState* state) override;
    void SetColorBufferState(Ro3::ColorBufferState* state) override;
    void SetStencilBufferState(Ro3::StencilBufferState* state) override;
    void SetColorState(Ro3::ColorState* state) override;
    void SetZBiasState(Ro3::ZBiasState* state) override;
    void EnableLighting(int32_t parts) override;
    void DisableLighting() override;
    void DisableTexture(int32_t unit, int32_t unused, Ro3::LockableEffect* effect) override;
    // "SwitchTexture <unit> <texture name>"
    void SwitchTexture(int32_t unit, Ro3::LTexture* texture) override;
    // "EnableTexGen <unit> <texture index>"
    void EnableTexGen(int32_t unit, int32_t textureIndex, Ro3::LockableEffect* effect) override;
    void DisableTexGen(int32_t unit, int32_t mode) override;
    // "SetTextureTransform <unit>", "RestoreTextureTransform <unit>"
    void SetTextureTransform(int32_t unit, Ro3::LockableEffect* effect) override;
    void RestoreTextureTransform(int32_t unit) override;
    // "BeginRenderTarget <width>x<height>" (answers renderTargetReady),
    // "EndRenderTarget <width>x<height>"
    bool BeginRenderTarget(Ro3::LTextureData* data) override;
    void EndRenderTarget(Ro3::LTextureData* data) override;
    bool renderTargetReady = true;
    void SetWorldTransformation() override;
    void RestoreWorldTransformation() override;
    // Binds on first use, freezes both interfaces, records the draw.
    void DrawElements2() override;
    void OnBeforeDraw() override;

private:
    void Record(const std::string& call, const Ro3::Object* state);
};

} // namespace Ro3Test
