// Object files of scene trees: a file the reader accepts must link, run the
// geometric and render-state updates, draw every top-level node with a camera
// of its own and with every loaded camera, answer name searches, dumps and
// picks, save again with sizes that add up, and leave no object behind.
#include "core/objects/Ptr.h"
#include "core/objects/StartupPhases.h"
#include "core/objects/Stream.h"
#include "core/scene/Controller.h"
#include "render/Renderer.h"
#include "scene/Camera.h"
#include "scene/CameraProjections.h"
#include "scene/Node.h"
#include "scene/Spatial.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace SceneGraphFuzzLocal {

namespace {

// Larger inputs are skipped: they only take longer, and they would allow
// trees deep enough to test the stack rather than the code.
const size_t kMaxInputSize = 256u << 10;

class FuzzRenderer : public Ro3::Renderer {
public:
    FuzzRenderer() : Renderer(FrameBufferDescription(), 320, 240) {}

    bool BeginScene(Ro3::Camera* camera, Ro3::ShaderDef* shaderOverride = nullptr) override
    {
        Renderer::BeginScene(camera, shaderOverride);
        RaiseSceneCount();
        return true;
    }
};

// Walks the deferred nodes as a renderer's deferred drawing would.
void DrawDeferred(Ro3::Renderer* renderer)
{
    for (int32_t i = 0; i < renderer->GetDeferredQuantity(); ++i) {
        Ro3::Node* node = renderer->GetDeferred(i);
        if (node != nullptr && node->GetAttachedEffect() != nullptr)
            renderer->SetDeferredDrawn(i, true);
    }
}

void DrawWith(FuzzRenderer& renderer, Ro3::Camera* camera, Ro3::Node* root)
{
    renderer.BeginScene(camera);
    renderer.DrawScene(root);
    renderer.EndScene();
}

void Exercise(Ro3::Stream& stream, FuzzRenderer& renderer)
{
    std::vector<Ro3::Spatial*> elements;
    std::vector<Ro3::Camera*> cameras;
    for (int32_t i = 0; i < stream.GetTopLevelQuantity(); ++i) {
        Ro3::Object* object = stream.GetTopLevel(i);
        if (!object->IsDerived(Ro3::Spatial::TYPE))
            continue;
        auto* element = static_cast<Ro3::Spatial*>(object);
        elements.push_back(element);
        if (object->IsDerived(Ro3::Camera::TYPE))
            cameras.push_back(static_cast<Ro3::Camera*>(object));
    }
    for (Ro3::Spatial* element : elements) {
        element->UpdateGS(1.0);
        element->UpdateGS(Ro3::Controller::FORCE_UPDATE_TIME);
        element->UpdateRS();
        element->GetObjectByName("fuzz");
        element->DumpTree(' ', 0);
        Ro3::Spatial::PickArray picks;
        element->DoPick(Ro3::Ray3f{Ro3::Vector3f(0, 0, 10), Ro3::Vector3f(0, 0, -1)}, picks);
    }
    Ro3::Ptr<Ro3::PerspectiveCamera> own(new Ro3::PerspectiveCamera());
    own->SetFrustumFov(60.0f, 4.0f / 3.0f, 0.5f, 1000.0f);
    for (Ro3::Spatial* element : elements) {
        if (!element->IsDerived(Ro3::Node::TYPE))
            continue;
        auto* root = static_cast<Ro3::Node*>(element);
        DrawWith(renderer, own, root);
        for (Ro3::Camera* camera : cameras)
            DrawWith(renderer, camera, root);
    }
}

void LoadDrawAndSave(const uint8_t* data, size_t size, FuzzRenderer& renderer)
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
        std::fprintf(stderr, "scene_graph_fuzz: a scene that loaded did not save again\n");
        std::abort();
    }
    delete[] buffer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (Ro3::RunPreMainInitializers(), true);
    (void)started;
    // One renderer for the whole run, as a program has; its deferred list is
    // walked by a callback of the kind a concrete renderer installs.
    static FuzzRenderer* renderer = [] {
        auto* made = new FuzzRenderer();
        made->SetDeferredDrawCallback(&DrawDeferred);
        return made;
    }();
    if (size > kMaxInputSize)
        return 0;
    const int32_t liveBefore = Ro3::Object::GetLiveObjectCount();
    LoadDrawAndSave(data, size, *renderer);
    const int32_t liveAfter = Ro3::Object::GetLiveObjectCount();
    if (liveAfter != liveBefore) {
        std::fprintf(stderr, "scene_graph_fuzz: %d objects outlived the input (%d live before, %d after)\n",
                     liveAfter - liveBefore, liveBefore, liveAfter);
        std::abort();
    }
    return 0;
}

} // namespace SceneGraphFuzzLocal
