// Object files of mesh data: a file the reader accepts must link, fit its
// meshes' bounds, lock every vertex element and the indices for reading and
// writing (through the memory copy and the routed one), run the render-state
// update, draw through the null renderer, save again and leave no object
// behind.
#include "core/objects/Ptr.h"
#include "core/objects/StartupPhases.h"
#include "core/objects/Stream.h"
#include "render/NullRenderer.h"
#include "scene/CameraProjections.h"
#include "scene/Node.h"
#include "scene/geometry/LockableGeometry.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const size_t kMaxInputSize = 256u << 10;

void TouchAccess(Ro3::VertexAccess* access)
{
    if (access == nullptr || access->GetQuantity() == 0)
        return;
    const int32_t size = Ro3::VertexDeclaration::GetTypeSize(access->GetType());
    // The first and the last element reachable must be inside the buffer.
    volatile uint8_t sink = 0;
    for (int32_t i = 0; i < size; ++i) {
        sink = sink + access->GetElement(0)[i];
        access->GetLastElement()[i] = static_cast<uint8_t>(access->GetLastElement()[i] + 1);
    }
}

void LockVertices(Ro3::VertexInterface* vertices)
{
    if (vertices == nullptr)
        return;
    const Ro3::VertexDeclaration* declaration = vertices->GetDeclaration();
    const int32_t elements = declaration != nullptr ? declaration->GetElementQuantity() : 0;
    for (int32_t i = 0; i < elements; ++i) {
        const int32_t usage = declaration->GetElementUsage(i);
        const int32_t usageIndex = declaration->GetElementUsageIndex(i);
        for (int32_t mode = Ro3::VertexInterface::READ; mode <= Ro3::VertexInterface::READ_WRITE; ++mode) {
            for (bool forceMemory : {true, false}) {
                Ro3::VertexAccess* access = vertices->GetVertexAccess(mode, usage, usageIndex, forceMemory);
                TouchAccess(access);
                vertices->ReleaseVertexAccess(access);
            }
        }
        Ro3::VertexAccess* part = vertices->GetVertexAccess(Ro3::VertexInterface::WRITE, usage, usageIndex,
                                                            vertices->GetMaxVertexQuantity() / 2, 1, false);
        TouchAccess(part);
        vertices->ReleaseVertexAccess(part);
    }
}

void LockIndices(Ro3::IndexInterface* indices)
{
    if (indices == nullptr)
        return;
    for (int32_t mode = Ro3::IndexInterface::READ; mode <= Ro3::IndexInterface::READ_WRITE; ++mode) {
        Ro3::VertexAccess* access = indices->GetIndexAccess(mode, false);
        TouchAccess(access);
        indices->ReleaseIndexAccess(access);
    }
}

void Exercise(Ro3::Stream& stream, Ro3::Renderer& renderer)
{
    Ro3::Ptr<Ro3::PerspectiveCamera> camera(new Ro3::PerspectiveCamera());
    camera->SetFrustumFov(60.0f, 4.0f / 3.0f, 0.5f, 1000.0f);
    for (int32_t i = 0; i < stream.GetTopLevelQuantity(); ++i) {
        Ro3::Object* object = stream.GetTopLevel(i);
        if (object->IsDerived(Ro3::VertexInterface::TYPE))
            LockVertices(static_cast<Ro3::VertexInterface*>(object));
        if (object->IsDerived(Ro3::IndexInterface::TYPE))
            LockIndices(static_cast<Ro3::IndexInterface*>(object));
        if (object->IsDerived(Ro3::LockableGeometry::TYPE)) {
            auto* geometry = static_cast<Ro3::LockableGeometry*>(object);
            geometry->UpdateMS(true);
            LockVertices(geometry->GetVertices());
            LockIndices(geometry->GetIndices());
            for (int32_t e = 0; e < geometry->GetEffects().GetQuantity(); ++e)
                if (geometry->GetEffect(e) != nullptr)
                    LockVertices(geometry->GetEffect(e)->GetVertexData());
            geometry->Bind(&renderer, nullptr);
        }
        if (!object->IsDerived(Ro3::Spatial::TYPE))
            continue;
        auto* element = static_cast<Ro3::Spatial*>(object);
        element->UpdateGS(1.0);
        element->UpdateRS();
        if (object->IsDerived(Ro3::Node::TYPE)) {
            renderer.BeginScene(camera);
            renderer.DrawScene(static_cast<Ro3::Node*>(object));
            renderer.EndScene();
        } else {
            renderer.BeginScene(camera);
            renderer.PreDraw();
            element->OnDraw(&renderer, true);
            renderer.PostDraw();
            renderer.EndScene();
        }
        element->Unbind();
    }
}

void LoadDrawAndSave(const uint8_t* data, size_t size, Ro3::Renderer& renderer)
{
    Ro3::Stream stream;
    if (!stream.Load(data, static_cast<int32_t>(size)))
        return;
    if (!stream.LinkOnly())
        return;
    stream.NotifyLinked();
    Exercise(stream, renderer);
    Ro3::Stream out;
    for (int32_t i = 0; i < stream.GetTopLevelQuantity(); ++i)
        out.Insert(stream.GetTopLevel(i));
    out.RemoveAll();
    uint8_t* buffer = nullptr;
    int32_t saved = 0;
    if (!out.Save(buffer, saved)) {
        std::fprintf(stderr, "mesh_data_fuzz: mesh data that loaded did not save again\n");
        std::abort();
    }
    delete[] buffer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (Ro3::RunPreMainInitializers(), true);
    (void)started;
    static Ro3::NullRenderer* renderer = new Ro3::NullRenderer(nullptr, nullptr);
    if (size > kMaxInputSize)
        return 0;
    const int32_t liveBefore = Ro3::Object::GetLiveObjectCount();
    LoadDrawAndSave(data, size, *renderer);
    const int32_t liveAfter = Ro3::Object::GetLiveObjectCount();
    if (liveAfter != liveBefore) {
        std::fprintf(stderr, "mesh_data_fuzz: %d objects outlived the input (%d live before, %d after)\n",
                     liveAfter - liveBefore, liveBefore, liveAfter);
        std::abort();
    }
    return 0;
}
