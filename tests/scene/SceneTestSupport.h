#pragma once
// What the scene-graph tests share: a renderer that records its scenes and
// draws, a leaf with a model bound that records the states and lights the
// render-state update hands it and its draws, and a controller that records
// its hooks in one shared journal.
#include "core/objects/Ptr.h"
#include "core/scene/Controller.h"
#include "render/states/GlobalState.h"
#include "render/Renderer.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Spatial.h"
#include "scene/SphereBV.h"
#include "support/ObjectFileBytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3Test {

// Each entry "<name>.<hook>".
using Journal = std::vector<std::string>;

class TestRenderer : public Ro3::Renderer {
public:
    TestRenderer();
    ~TestRenderer() override;

    bool BeginScene(Ro3::Camera* camera, Ro3::ShaderDef* shaderOverride = nullptr) override;
    void PreDraw() override;
    void PostDraw() override;

    void RecordDraw(Ro3::Spatial* element) { drawn.push_back(element); }

    std::vector<Ro3::Spatial*> drawn;
    int preDraws = 0;
    int postDraws = 0;
};

class TestLeaf : public Ro3::Spatial {
    RO3_DECLARE_RTTI
public:
    explicit TestLeaf(const char* name = "", Journal* journal = nullptr);

    // The model bound mapped by the world transform.
    void UpdateWorldBound() override;
    // Keeps the top state of every type and the lights.
    void UpdateState(Ro3::GlobalStateStack* stacks, Ro3::LightStack* lights) override;
    // Records the draw with a TestRenderer.
    void Draw(Ro3::Renderer* renderer, bool noCull) override;
    void UpdateWorldData(double appTime) override;

    Ro3::Ptr<Ro3::SphereBV> modelBound;
    Ro3::Ptr<Ro3::GlobalState> states[Ro3::GlobalState::MAX_STATE_TYPE];
    Ro3::Array<Ro3::Ptr<Ro3::Light>> lights;
    int stateUpdates = 0;
    int draws = 0;
    // The camera's plane state when the leaf was last drawn.
    uint32_t planeStateAtDraw = 0;
    Journal* journal;
};

class RecordingController : public Ro3::Controller {
    RO3_DECLARE_RTTI
public:
    explicit RecordingController(const char* name = "", Journal* journal = nullptr);

    bool Update(double appTime) override;
    bool PreDraw(Ro3::Camera* camera) override;
    bool OnVisible(Ro3::Camera* camera) override;

    Journal* journal;
    double lastTime = 0.0;
    int updates = 0;
};

// Hand-made node records for layout and hostile-file tests: the identity
// transform's 63 bytes, and a top-level node record of the version's layout
// (version 1.1 has the extra word after the name and no effect list) with
// its own id, its effects and one reference per slot.
void WriteIdentityTransform(ObjectFileBytes& file);
void WriteNodeRecord(ObjectFileBytes& file, int minor, const std::string& name, uint32_t id,
                     const std::vector<uint32_t>& effects, const std::vector<uint32_t>& slots);

} // namespace Ro3Test
