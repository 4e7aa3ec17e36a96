// A headless box scene: boxes from the mesh builder in groups under a root
// with render states and a light, turned a little every frame and drawn by
// the null renderer inside its scene brackets. Each frame prints how many
// boxes were drawn and how many were culled; the run ends with the totals.
// With --expect, any other total of boxes drawn fails the run (the test
// command runs it so).
//
//   box_scene_demo [--frames N] [--expect TOTAL]
#include "core/objects/Ptr.h"
#include "core/objects/StartupPhases.h"
#include "render/states/AlphaState.h"
#include "render/NullRenderer.h"
#include "render/states/ZBufferState.h"
#include "scene/CameraProjections.h"
#include "scene/Light.h"
#include "scene/MeshBuilder.h"
#include "scene/Node.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int32_t kGroups = 8;
const int32_t kBoxesPerGroup = 12;

// The null renderer, counting the geometry that reaches the draw call.
class CountingRenderer : public Ro3::NullRenderer {
public:
    CountingRenderer() : NullRenderer(nullptr, nullptr) {}
    void DrawElements2() override { ++drawn; }
    int32_t drawn = 0;
};

Ro3::Ptr<Ro3::Node> BuildScene(Ro3::Node*& turntable)
{
    Ro3::Ptr<Ro3::Node> root(new Ro3::Node());
    root->SetName("boxes");
    root->SetGlobalState(new Ro3::ZBufferState(true, true, Ro3::GlobalState::CF_LEQUAL));
    root->AttachLight(new Ro3::Light());
    Ro3::Ptr<Ro3::Node> table(new Ro3::Node());
    table->GetLocal().SetTranslate(Ro3::Vector3f(0.0f, 0.0f, -30.0f));
    Ro3::MeshBuilder builder;
    builder.SetNormals(true);
    builder.SetVertexColors(true);
    for (int32_t g = 0; g < kGroups; ++g) {
        Ro3::Ptr<Ro3::Node> group(new Ro3::Node());
        const float angle = 2.0f * 3.14159265f * static_cast<float>(g) / kGroups;
        group->GetLocal().SetTranslate(Ro3::Vector3f(20.0f * std::cos(angle), 0.0f, 20.0f * std::sin(angle)));
        if (g % 2 == 1)
            group->SetGlobalState(new Ro3::AlphaState(true, 4, 5, false, 0, 0.0f));
        for (int32_t b = 0; b < kBoxesPerGroup; ++b) {
            Ro3::Ptr<Ro3::LMesh> box = builder.Box(0.5f, 0.5f + 0.1f * static_cast<float>(b), 0.5f);
            box->GetLocal().SetTranslate(Ro3::Vector3f(0.0f, 2.0f * static_cast<float>(b) - 11.0f, 0.0f));
            group->AttachChild(box);
        }
        table->AttachChild(group);
    }
    turntable = table.Get();
    root->AttachChild(table);
    return root;
}

} // namespace

int main(int argc, char** argv)
{
    int32_t frames = 10;
    long long expected = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0)
            frames = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--expect") == 0)
            expected = std::atoll(argv[i + 1]);
    }
    Ro3::RunPreMainInitializers();
    CountingRenderer renderer;
    Ro3::Node* turntable = nullptr;
    Ro3::Ptr<Ro3::Node> root = BuildScene(turntable);
    root->UpdateRS();
    Ro3::Ptr<Ro3::PerspectiveCamera> camera(new Ro3::PerspectiveCamera());
    camera->SetFrustumFov(50.0f, 4.0f / 3.0f, 1.0f, 200.0f);
    const int32_t boxes = kGroups * kBoxesPerGroup;
    int64_t total = 0;
    for (int32_t frame = 0; frame < frames; ++frame) {
        const double time = frame / 30.0;
        turntable->GetLocal().SetRotate(
            Ro3::Matrix3f::FromAxisAngle(Ro3::Vector3f(0.0f, 1.0f, 0.0f), static_cast<float>(time)));
        root->UpdateGS(time);
        renderer.SetFrameTime(time, 1.0 / 30.0);
        renderer.drawn = 0;
        renderer.BeginScene(camera);
        renderer.ClearBuffers();
        renderer.DrawScene(root);
        renderer.EndScene();
        renderer.DisplayBackBuffer();
        total += renderer.drawn;
        std::printf("frame %d: %d boxes drawn, %d culled\n", frame, renderer.drawn, boxes - renderer.drawn);
    }
    std::printf("%lld boxes drawn in %d frames, scene count %d\n", static_cast<long long>(total), frames,
                renderer.GetSceneCount());
    if (expected >= 0 && total != expected) {
        std::printf("expected %lld boxes drawn\n", expected);
        return 1;
    }
    return renderer.GetSceneCount() == 0 ? 0 : 1;
}
