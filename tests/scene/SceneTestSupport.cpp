/*
 * Supplies the recording doubles and hand-written node bytes that the scene tests compare against.
 * The renderer, leaf and controller each note a call and also run their base class's version,
 * except the leaf's bound, state and draw overrides, which do their own work. Leaf and controller
 * append to a journal owned by the caller, so one vector shows the order of hooks across objects;
 * a null journal turns the entries off but leaves the counters running. The record writers emit
 * fields in sequence, so their statement order is the layout.
 */
#include "scene/SceneTestSupport.h"

#include "scene/Transform.h"

using namespace Ro3;

namespace Ro3Test {

RO3_IMPLEMENT_RTTI(TestLeaf, "Test.Leaf", Spatial);
RO3_REGISTER_FACTORY(TestLeaf);
RO3_IMPLEMENT_RTTI(RecordingController, "Test.RecordingController", Controller);
RO3_REGISTER_FACTORY(RecordingController);

TestRenderer::TestRenderer() : Renderer(FrameBufferDescription(), 640, 480) {}

TestRenderer::~TestRenderer() = default;

bool TestRenderer::BeginScene(Camera* camera, ShaderDef* shaderOverride)
{
    Renderer::BeginScene(camera, shaderOverride);
    RaiseSceneCount();
    // Reports success whatever the base call returned.
    return true;
}

void TestRenderer::PreDraw()
{
    ++preDraws;
    Renderer::PreDraw();
}

void TestRenderer::PostDraw()
{
    ++postDraws;
    Renderer::PostDraw();
}

TestLeaf::TestLeaf(const char* name, Journal* journal_) : modelBound(new SphereBV()), lights(0, 1), journal(journal_)
{
    SetName(name);
}

void TestLeaf::UpdateWorldBound() { modelBound->TransformBy(GetWorld(), *GetWorldBound()); }

void TestLeaf::UpdateState(GlobalStateStack* stacks, LightStack* lightStack)
{
    ++stateUpdates;
    // The tops are kept in Ptr members, so a test can still compare them after the update has
    // finished with its stacks.
    for (int32_t type = 0; type < GlobalState::MAX_STATE_TYPE; ++type)
        states[type] = stacks[type].GetTop();
    CopyLights(*lightStack, lights);
}

void TestLeaf::Draw(Renderer* renderer, bool /*noCull*/)
{
    ++draws;
    if (renderer->GetCamera() != nullptr)
        planeStateAtDraw = renderer->GetCamera()->GetPlaneState();
    if (journal != nullptr)
        journal->push_back(std::string(GetName().GetText()) + ".draw");
    // With another kind of renderer the leaf still counts the draw but leaves no entry in a drawn
    // list.
    if (auto* recorder = dynamic_cast<TestRenderer*>(renderer))
        recorder->RecordDraw(this);
}

void TestLeaf::UpdateWorldData(double appTime)
{
    // Written before the base call, so the leaf's ".world" entry precedes the ".update" entries of
    // controllers run inside it.
    if (journal != nullptr)
        journal->push_back(std::string(GetName().GetText()) + ".world");
    Spatial::UpdateWorldData(appTime);
}

RecordingController::RecordingController(const char* name, Journal* journal_) : journal(journal_) { SetName(name); }

bool RecordingController::Update(double appTime)
{
    // An update the base turns down leaves the count, the time and the journal untouched.
    if (!Controller::Update(appTime))
        return false;
    ++updates;
    lastTime = appTime;
    if (journal != nullptr)
        journal->push_back(std::string(GetName().GetText()) + ".update");
    return true;
}

bool RecordingController::PreDraw(Camera* camera)
{
    if (journal != nullptr)
        journal->push_back(std::string(GetName().GetText()) + ".predraw");
    return Controller::PreDraw(camera);
}

bool RecordingController::OnVisible(Camera* camera)
{
    if (journal != nullptr)
        journal->push_back(std::string(GetName().GetText()) + ".visible");
    return Controller::OnVisible(camera);
}

void WriteIdentityTransform(ObjectFileBytes& file)
{
    // Nine rotation values row by row, three of translation and three of scale: 15 floats make 60
    // bytes, and the three flag bytes bring it to 63.
    const float values[15] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1};
    for (float value : values)
        file.F32(value);
    file.U8(1);
    file.U8(1);
    file.U8(1);
}

void WriteNodeRecord(ObjectFileBytes& file, int minor, const std::string& name, uint32_t id,
                     const std::vector<uint32_t>& effects, const std::vector<uint32_t>& slots)
{
    file.Str("Top Level");
    file.Str("Ro3.Node");
    file.U32(id);
    file.Str(name);
    if (minor < 2)
        file.I32(0);
    file.I32(0); // controllers
    WriteIdentityTransform(file);
    WriteIdentityTransform(file);
    file.U8(0);
    file.U8(0);
    file.U8(0);
    file.U32(0); // world bound
    file.I32(0); // states
    file.I32(0); // lights
    if (minor > 1) {
        // For minor 1 the effects argument is ignored, since that layout has no list to hold it.
        file.I32(static_cast<int32_t>(effects.size()));
        for (uint32_t effect : effects)
            file.U32(effect);
    }
    file.U32(0); // attached effect
    file.I32(static_cast<int32_t>(slots.size())); // capacity
    file.I32(1); // grow step
    file.I32(0); // count, read and ignored
    for (uint32_t slot : slots)
        file.U32(slot);
    if (minor >= 4)
        file.I32(0); // instance attributes
}

} // namespace Ro3Test
