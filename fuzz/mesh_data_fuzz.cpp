// Object files of mesh data: a file the reader accepts must link, fit its
// meshes' bounds, lock every vertex element and the indices for reading and
// writing (through the memory copy and the routed one), run the render-state
// update, draw through the null renderer, save again and leave no object
// behind.
#include "ObjectFileFuzzing.h"

#include "core/objects/Ptr.h"
#include "render/NullRenderer.h"
#include "scene/CameraProjections.h"
#include "scene/Node.h"
#include "scene/geometry/LockableGeometry.h"

#include <cstddef>
#include <cstdint>

namespace MeshDataFuzzLocal {

namespace {

// 256 shifted left by 10 is 262144 bytes; the entry function hands it to the shared object-file
// helper as the input size limit.
const size_t kMaxInputSize = 256u << 10;

// Takes whatever a lock returned: a null or empty access is skipped, so callers need no check of
// their own.
void TouchAccess(Ro3::VertexAccess* access)
{
    if (access == nullptr || access->GetQuantity() == 0)
        return;
    const int32_t size = Ro3::VertexDeclaration::GetTypeSize(access->GetType());
    // The first and the last element reachable must be inside the buffer.
    volatile uint8_t sink = 0;
    for (int32_t i = 0; i < size; ++i) {
        // The volatile sink makes each read count as a visible effect, so the compiler cannot drop
        // it.
        sink = sink + access->GetElement(0)[i];
        // Changes the buffer itself: each byte of the last element goes up by one, and 255 wraps
        // to 0. With a single element, first and last are the same bytes.
        access->GetLastElement()[i] = static_cast<uint8_t>(access->GetLastElement()[i] + 1);
    }
}

void LockVertices(Ro3::VertexInterface* vertices)
{
    if (vertices == nullptr)
        return;
    const Ro3::VertexDeclaration* declaration = vertices->GetDeclaration();
    // Without a declaration the count is 0, so nothing is locked.
    const int32_t elements = declaration != nullptr ? declaration->GetElementQuantity() : 0;
    for (int32_t i = 0; i < elements; ++i) {
        const int32_t usage = declaration->GetElementUsage(i);
        const int32_t usageIndex = declaration->GetElementUsageIndex(i);
        for (int32_t mode = Ro3::VertexInterface::READ; mode <= Ro3::VertexInterface::READ_WRITE; ++mode) {
            // Each access mode is tried both ways, and each access is released before the next
            // lock is taken.
            for (bool forceMemory : {true, false}) {
                Ro3::VertexAccess* access = vertices->GetVertexAccess(mode, usage, usageIndex, forceMemory);
                TouchAccess(access);
                vertices->ReleaseVertexAccess(access);
            }
        }
        // A partial lock of one vertex from the middle: 9 vertices give start 4, while 0 or 1 give
        // start 0.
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

// The type checks are separate ifs, so an object gets the steps of each type it derives from; one
// that is not a Spatial leaves before the camera and drawing.
void Exercise(Ro3::Object* object, Ro3::Renderer& renderer)
{
    if (object->IsDerived(Ro3::VertexInterface::TYPE))
        LockVertices(static_cast<Ro3::VertexInterface*>(object));
    if (object->IsDerived(Ro3::IndexInterface::TYPE))
        LockIndices(static_cast<Ro3::IndexInterface*>(object));
    if (object->IsDerived(Ro3::LockableGeometry::TYPE)) {
        auto* geometry = static_cast<Ro3::LockableGeometry*>(object);
        // Comes before the locks below because those alter vertex bytes.
        geometry->UpdateMS(true);
        LockVertices(geometry->GetVertices());
        LockIndices(geometry->GetIndices());
        // Effect slots can be null, and an effect without vertex data is turned away by
        // LockVertices.
        for (int32_t e = 0; e < geometry->GetEffects().GetQuantity(); ++e)
            if (geometry->GetEffect(e) != nullptr)
                LockVertices(geometry->GetEffect(e)->GetVertexData());
        geometry->Bind(&renderer, nullptr);
    }
    if (!object->IsDerived(Ro3::Spatial::TYPE))
        return;
    Ro3::Ptr<Ro3::PerspectiveCamera> camera(new Ro3::PerspectiveCamera());
    camera->SetFrustumFov(60.0f, 4.0f / 3.0f, 0.5f, 1000.0f);
    auto* element = static_cast<Ro3::Spatial*>(object);
    element->UpdateGS(1.0);
    element->UpdateRS();
    // A Node is drawn as a whole scene; any other Spatial is drawn directly, so PreDraw and
    // PostDraw are called around it here.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ro3Fuzz::StartUpOnce();
    // Made at the first input and kept for the whole run; being static, it is usable in the lambda
    // below without a capture.
    static Ro3::NullRenderer* renderer = new Ro3::NullRenderer(nullptr, nullptr);
    Ro3Fuzz::ObjectFileFuzzing how;
    how.maxSize = kMaxInputSize;
    how.linkMustSucceed = true;
    how.saveMustSucceed = true;
    how.checkTopLevel = [](Ro3::Object& object) { Exercise(&object, *renderer); };
    return Ro3Fuzz::FuzzObjectFile(data, size, how);
}

} // namespace MeshDataFuzzLocal
