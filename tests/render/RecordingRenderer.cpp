/*
 * Turns calls on a renderer into lines of text in calls, and puts countable fakes where device
 * resources would be. A draw enters at DrawElements2, which has geometry without a hardware vertex
 * buffer bound first, then logs its name in both calls and drawn. Bind gives the geometry's
 * interfaces fake buffers, registers them as bound, and uses the base renderer's shared-buffer map
 * so that geometries over one shared memory buffer meet in one fake. The public switches, such as
 * createTextures and renderTargetReady, choose the answers, and a refused request can still leave
 * its line in the log.
 */
#include "render/RecordingRenderer.h"

#include "render/images/Image.h"
#include "render/states/AlphaState.h"
#include "render/states/ColorBufferState.h"
#include "render/states/ColorState.h"
#include "render/states/CullState.h"
#include "render/states/DitherState.h"
#include "render/states/FogState.h"
#include "render/LockableEffect.h"
#include "render/states/MaterialState.h"
#include "render/states/ShadeState.h"
#include "render/states/StencilBufferState.h"
#include "render/states/WireframeState.h"
#include "render/states/ZBiasState.h"
#include "render/states/ZBufferState.h"
#include "render/textures/LTexture.h"
#include "scene/geometry/LockableGeometry.h"

#include <algorithm>

using namespace Ro3;

namespace Ro3Test {

FakeHardwareVertexBuffer::FakeHardwareVertexBuffer(VertexDeclaration* declaration, int32_t maxQuantity)
    : MemoryVertexBuffer(declaration, maxQuantity)
{
}

bool FakeHardwareVertexBuffer::Lock(int32_t usage, int32_t usageIndex, int32_t start, int32_t count)
{
    // Counted before the base class decides, so a refused lock counts too.
    ++locks;
    return MemoryVertexBuffer::Lock(usage, usageIndex, start, count);
}

bool FakeHardwareVertexBuffer::EnableOcclusionQuery(bool enable)
{
    // The request takes effect when queries are available, but the return value reports
    // availability and not the new state: switching off with queries available returns true.
    mOcclusionQueryEnabled = enable && occlusionAvailable;
    return occlusionAvailable;
}

// A negative quantity is raised to 0 before the cast, since size_t would turn -1 into an enormous
// element count.
FakeHardwareIndexBuffer::FakeHardwareIndexBuffer(int32_t hint, int32_t maxQuantity)
    : IndexBuffer(hint, maxQuantity), indices(static_cast<size_t>(std::max(maxQuantity, 0)), 0)
{
}

bool FakeHardwareIndexBuffer::Lock(int32_t start, int32_t count)
{
    // An empty range at the very end passes: with a maximum of 6, start 6 and count 0 is accepted,
    // while start 4 and count 3 is refused because 7 exceeds 6.
    return start >= 0 && count >= 0 && start + count <= GetMaxQuantity();
}

uint8_t* FakeHardwareIndexBuffer::GetPointer(int32_t start)
{
    // A start equal to the maximum is allowed and gives the one-past-the-end pointer, which
    // matches the empty range Lock accepts. It must not be read through.
    if (start < 0 || start > GetMaxQuantity())
        return nullptr;
    // The start is added while the pointer is still 16-bit, so it counts indices and not bytes:
    // start 3 is 6 bytes in.
    return reinterpret_cast<uint8_t*>(indices.data() + start);
}

bool FakeHardwareIndexBuffer::ReleaseHWResources()
{
    // The release is counted, but the indices stay in memory.
    ++releases;
    return true;
}

FakeTextureData::FakeTextureData(int32_t width, int32_t height, int32_t depth)
{
    mWidth = width;
    mHeight = height;
    mDepth = depth;
    mIsCreated = true;
}

bool FakeTextureData::LoadFromBuffer(const uint8_t* source, int32_t, int32_t width, int32_t rows, int32_t, int32_t,
                                     bool)
{
    // Sizes equal to the storage pass. The source is tested for null but its bytes are not read,
    // and a refused upload leaves the counter unchanged.
    if (source == nullptr || width > mWidth || rows > mHeight)
        return false;
    ++uploads;
    return true;
}

RecordingRenderer::RecordingRenderer() : Renderer(FrameBufferDescription(), 640, 480) {}

RecordingRenderer::RecordingRenderer(Ro3::TextureManager* textureManager) : RecordingRenderer()
{
    // The managers are set in the body because a delegating constructor cannot initialize anything
    // else in its list; the base renderer is complete by then.
    SetManagers(textureManager, nullptr);
}

RecordingRenderer::~RecordingRenderer() = default;

int RecordingRenderer::Count(const std::string& line) const
{
    // Whole lines are compared, so "SetFogState" does not count "SetFogState fog".
    return static_cast<int>(std::count(calls.begin(), calls.end(), line));
}

void RecordingRenderer::Record(const std::string& call, const Object* state)
{
    // A null state is written as the word null, which reads the same as a state whose name is
    // "null".
    calls.push_back(state != nullptr ? call + " " + state->GetName().GetText() : call + " null");
}

bool RecordingRenderer::CheckEffectSupport(LockableEffect* effect)
{
    // Once the set holds an entry, effects outside it are refused. They are matched by pointer,
    // not by name.
    return supported.empty() || supported.count(effect) > 0;
}

bool RecordingRenderer::CreateTexture(LTexture* texture, Image* image, bool)
{
    if (texture == nullptr)
        return false;
    // Logged before createTextures is consulted, so a test can see the request even when it is
    // refused. A null texture has no name to log and leaves no line.
    calls.push_back(std::string("CreateTexture ") + texture->GetName().GetText());
    if (!createTextures)
        return false;
    int32_t width = texture->GetWidth();
    int32_t height = texture->GetHeight();
    int32_t depth = texture->GetDepth();
    // An image overrides the texture's own size, and its depth is raised to at least 1: a depth of
    // 0 becomes 1. Without an image the texture's size is used as it is.
    if (image != nullptr) {
        texture->SetTypeFromImage(image);
        width = image->GetWidth();
        height = image->GetHeight();
        depth = std::max(image->GetDepth(), 1);
    }
    texture->SetTextureData(new FakeTextureData(width, height, depth));
    return true;
}

bool RecordingRenderer::BeginScene(Camera* camera, ShaderDef* shaderOverride)
{
    // The base class's result is dropped, so the answer is true whatever it returns.
    Renderer::BeginScene(camera, shaderOverride);
    RaiseSceneCount();
    return true;
}

void RecordingRenderer::Bind(LockableGeometry* geometry)
{
    calls.push_back(std::string("Bind ") + geometry->GetName().GetText());
    if (VertexInterface* vertices = geometry->GetVertices()) {
        VertexBuffer* memory = vertices->GetMemoryBuffer();
        // The map is keyed by the memory buffer, and Find yields a pointer to the stored entry, so
        // null means that no fake has been made for this memory yet.
        VertexBuffer** shared = memory != nullptr ? GetSharedVertexBuffers().Find(memory) : nullptr;
        if (shared != nullptr) {
            // This buffer was synchronized when it was made, so it is attached without another
            // synchronization.
            vertices->SetHardwareBuffer(*shared, true);
        } else {
            Ptr<FakeHardwareVertexBuffer> buffer(
                new FakeHardwareVertexBuffer(vertices->GetDeclaration(), vertices->GetMaxVertexQuantity()));
            buffer->occlusionAvailable = occlusionQueries;
            vertices->SetHardwareBuffer(buffer, false);
            // The hardware buffer has to be attached first, or there would be nothing to
            // synchronize with.
            vertices->SynchronizeBuffers(true, false);
            if (memory != nullptr && memory->IsShared())
                GetSharedVertexBuffers().Insert(memory, buffer.Get());
        }
        // Both paths arrive here, so an interface using a shared buffer is registered as well.
        AddBoundVertexInterface(vertices);
    }
    if (IndexInterface* indices = geometry->GetIndices()) {
        // Index buffers are made anew on each Bind and do not go through the shared map. The hint
        // falls back to 0 when there is no memory buffer to ask.
        Ptr<FakeHardwareIndexBuffer> buffer(new FakeHardwareIndexBuffer(
            indices->GetMemoryBuffer() != nullptr ? indices->GetMemoryBuffer()->GetHint() : 0,
            indices->GetMaxIndexQuantity()));
        indices->SetHardwareBuffer(buffer, false);
        indices->SynchronizeBuffers(true);
        AddBoundIndexInterface(indices);
    }
    LockableEffect* effect = geometry->GetActiveEffect();
    // The effect's vertex data is separate from the geometry's and gets its own buffer, without a
    // look in the shared map.
    if (effect != nullptr && effect->GetVertexData() != nullptr) {
        VertexInterface* own = effect->GetVertexData();
        own->SetHardwareBuffer(new FakeHardwareVertexBuffer(own->GetDeclaration(), own->GetMaxVertexQuantity()),
                               false);
        own->SynchronizeBuffers(true, false);
        AddBoundEffect(effect);
    }
}

void RecordingRenderer::SetAlphaState(AlphaState* state) { Record("SetAlphaState", state); }
void RecordingRenderer::SetCullState(CullState* state) { Record("SetCullState", state); }
void RecordingRenderer::SetDitherState(DitherState* state) { Record("SetDitherState", state); }
void RecordingRenderer::SetFogState(FogState* state) { Record("SetFogState", state); }
void RecordingRenderer::SetMaterialState(MaterialState* state) { Record("SetMaterialState", state); }
void RecordingRenderer::SetShadeState(ShadeState* state) { Record("SetShadeState", state); }
void RecordingRenderer::SetWireframeState(WireframeState* state) { Record("SetWireframeState", state); }
void RecordingRenderer::SetZBufferState(ZBufferState* state) { Record("SetZBufferState", state); }
void RecordingRenderer::SetColorBufferState(ColorBufferState* state) { Record("SetColorBufferState", state); }
void RecordingRenderer::SetStencilBufferState(StencilBufferState* state) { Record("SetStencilBufferState", state); }
void RecordingRenderer::SetColorState(ColorState* state) { Record("SetColorState", state); }
void RecordingRenderer::SetZBiasState(ZBiasState* state) { Record("SetZBiasState", state); }
void RecordingRenderer::EnableLighting(int32_t parts) { calls.push_back("EnableLighting " + std::to_string(parts)); }
void RecordingRenderer::DisableLighting() { calls.push_back("DisableLighting"); }

void RecordingRenderer::DisableTexture(int32_t unit, int32_t, LockableEffect*)
{
    calls.push_back("DisableTexture " + std::to_string(unit));
}

void RecordingRenderer::SwitchTexture(int32_t unit, LTexture* texture)
{
    calls.push_back("SwitchTexture " + std::to_string(unit) + " " +
                    (texture != nullptr ? texture->GetName().GetText() : "null"));
}

void RecordingRenderer::EnableTexGen(int32_t unit, int32_t textureIndex, LockableEffect*)
{
    calls.push_back("EnableTexGen " + std::to_string(unit) + " " + std::to_string(textureIndex));
}

void RecordingRenderer::SetTextureTransform(int32_t unit, LockableEffect*)
{
    calls.push_back("SetTextureTransform " + std::to_string(unit));
}

void RecordingRenderer::RestoreTextureTransform(int32_t unit)
{
    calls.push_back("RestoreTextureTransform " + std::to_string(unit));
}

namespace {
std::string DataSize(const LTextureData* data)
{
    // The size identifies the target in the log, for example "64x32"; depth is left out.
    return data != nullptr ? std::to_string(data->GetWidth()) + "x" + std::to_string(data->GetHeight()) : "null";
}
} // namespace

bool RecordingRenderer::BeginRenderTarget(LTextureData* data)
{
    // Logged ahead of the answer, so a refused target still leaves its line.
    calls.push_back("BeginRenderTarget " + DataSize(data));
    return renderTargetReady;
}

void RecordingRenderer::EndRenderTarget(LTextureData* data) { calls.push_back("EndRenderTarget " + DataSize(data)); }

void RecordingRenderer::DisableTexGen(int32_t unit, int32_t mode)
{
    calls.push_back("DisableTexGen " + std::to_string(unit) + " " + std::to_string(mode));
}

void RecordingRenderer::SetWorldTransformation() { calls.push_back("SetWorldTransformation"); }
void RecordingRenderer::RestoreWorldTransformation() { calls.push_back("RestoreWorldTransformation"); }
void RecordingRenderer::OnBeforeDraw() { calls.push_back("OnBeforeDraw"); }

void RecordingRenderer::DrawElements2()
{
    LockableGeometry* geometry = GetCurrentGeometry();
    if (geometry == nullptr)
        return;
    VertexInterface* vertices = geometry->GetVertices();
    // Geometry that already has a hardware vertex buffer is not bound again, so repeated draws do
    // not repeat the binding.
    if (vertices != nullptr && vertices->GetHardwareBuffer() == nullptr)
        geometry->Bind(this, nullptr);
    // Geometry without vertices counts as frozen, and a failed Freeze does not stop the draw from
    // being logged. Unfreeze below runs just for a Freeze that succeeded.
    const bool frozen = vertices == nullptr || vertices->Freeze();
    calls.push_back(std::string("DrawElements2 ") + geometry->GetName().GetText());
    // Clear empties calls but not drawn, so the drawing order keeps growing across it.
    drawn.push_back(geometry->GetName().GetText());
    if (vertices != nullptr && frozen)
        vertices->Unfreeze();
}

} // namespace Ro3Test
