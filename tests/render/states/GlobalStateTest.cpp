/*
 * Runs the same checks over the render state classes from one table, whose rows hold a type name,
 * a type number, a record size and a function that changes the fields. Make creates a fresh state
 * from the name, which serves both as the object to change and as the default to compare with. One
 * test saves and loads a changed state, and another compares the shared defaults with fresh
 * objects. The last looks at equality and at the constructors with arguments.
 */
#include "render/states/GlobalState.h"

#include "core/objects/Stream.h"
#include "render/states/AlphaState.h"
#include "render/states/ColorBufferState.h"
#include "render/states/ColorState.h"
#include "render/states/CullState.h"
#include "render/states/DitherState.h"
#include "render/states/FogState.h"
#include "render/states/MaterialState.h"
#include "render/states/ShadeState.h"
#include "render/states/ShadowState.h"
#include "render/states/StencilBufferState.h"
#include "render/states/WireframeState.h"
#include "render/states/ZBiasState.h"
#include "render/states/ZBufferState.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <functional>

namespace GlobalStateTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// One row per state class. A new class needs a row here to be covered by the table-driven tests,
// and its change function must cast to the class that typeName creates.
struct StateCase {
    const char* typeName;
    int32_t type;
    int32_t recordBytes;
    // Changes every field away from its default.
    std::function<void(GlobalState&)> change;
};

// Record sizes count one byte for a bool and four for an int, an enum or a float. AlphaState has
// two bools and four words, 2 + 16 = 18; FogState has a bool, three floats, a 16-byte colour and
// two words, 1 + 12 + 16 + 8 = 37.
const StateCase kCases[] = {
    {"Ro3.AlphaState", GlobalState::ALPHA, 18,
     [](GlobalState& s) {
         auto& a = static_cast<AlphaState&>(s);
         a.BlendEnabled = true;
         a.SrcBlend = AlphaState::SBF_ONE;
         a.DstBlend = AlphaState::DBF_ZERO;
         a.TestEnabled = true;
         a.Test = GlobalState::CF_GREATER;
         a.Reference = 0.5f;
     }},
    {"Ro3.CullState", GlobalState::CULL, 9,
     [](GlobalState& s) {
         auto& c = static_cast<CullState&>(s);
         c.Enabled = false;
         c.FrontFace = CullState::FT_CW;
         c.CullFace = CullState::CT_FRONT;
     }},
    {"Ro3.DitherState", GlobalState::DITHER, 1, [](GlobalState& s) { static_cast<DitherState&>(s).Enabled = true; }},
    {"Ro3.FogState", GlobalState::FOG, 37,
     [](GlobalState& s) {
         auto& f = static_cast<FogState&>(s);
         f.Enabled = true;
         f.Start = 10.0f;
         f.End = 200.0f;
         f.Density = 0.25f;
         f.Color = ColorRGBA(0.5f, 0.6f, 0.7f, 0.8f);
         f.DensityFunction = FogState::DF_EXPSQR;
         f.ApplyFunction = FogState::AF_PER_PIXEL;
     }},
    {"Ro3.MaterialState", GlobalState::MATERIAL, 68,
     [](GlobalState& s) {
         auto& m = static_cast<MaterialState&>(s);
         m.Emissive = ColorRGBA(0.1f, 0.1f, 0.1f, 1.0f);
         m.Ambient = ColorRGBA(0.3f, 0.3f, 0.3f, 1.0f);
         m.Diffuse = ColorRGBA(0.9f, 0.5f, 0.1f, 1.0f);
         m.Specular = ColorRGBA(1.0f, 1.0f, 1.0f, 0.5f);
         m.Shininess = 32.0f;
     }},
    {"Ro3.ShadeState", GlobalState::SHADE, 4, [](GlobalState& s) { static_cast<ShadeState&>(s).Shade = 0; }},
    {"Ro3.WireframeState", GlobalState::WIREFRAME, 1,
     [](GlobalState& s) { static_cast<WireframeState&>(s).Enabled = true; }},
    {"Ro3.ZBufferState", GlobalState::ZBUFFER, 6,
     [](GlobalState& s) {
         auto& z = static_cast<ZBufferState&>(s);
         z.Enabled = false;
         z.Writable = false;
         z.Compare = 8;
     }},
    {"Ro3.StencilBufferState", GlobalState::STENCILBUFFER, 26,
     [](GlobalState& s) {
         // Two bools and six words give the 26 bytes: 2 + 6 * 4.
         auto& st = static_cast<StencilBufferState&>(s);
         st.Enabled = false;
         st.Writable = false;
         st.Compare = GlobalState::CF_EQUAL;
         st.Reference = 3;
         st.Mask = 0x0F0F0F0Fu;
         st.OnFail = StencilBufferState::OT_ZERO;
         st.OnZFail = StencilBufferState::OT_INCREMENT;
         st.OnZPass = StencilBufferState::OT_INVERT;
     }},
    {"Ro3.ColorState", GlobalState::COLOR, 17,
     [](GlobalState& s) {
         auto& c = static_cast<ColorState&>(s);
         c.Color = ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f);
         c.Enabled = true;
     }},
    {"Ro3.ShadowState", GlobalState::SHADOW, 2,
     [](GlobalState& s) {
         auto& sh = static_cast<ShadowState&>(s);
         sh.FirstFlag = true;
         sh.SecondFlag = true;
     }},
    {"Ro3.ZBiasState", GlobalState::ZBIAS, 8,
     [](GlobalState& s) {
         auto& z = static_cast<ZBiasState&>(s);
         z.Bias = 2.0f;
         z.SlopeFactor = -1.5f;
     }},
    {"Ro3.ColorBufferState", GlobalState::COLORBUFFER, 1,
     [](GlobalState& s) { static_cast<ColorBufferState&>(s).Enabled = false; }},
};

// Goes through the factory by name, as a load does, so it also proves that the class is
// registered. The cast is unchecked, so the name must belong to a state class. An unknown name is
// reported and gives an empty pointer, which the caller has to test.
Ptr<GlobalState> Make(const char* typeName)
{
    Object* made = Object::New(typeName);
    EXPECT_NE(made, nullptr) << typeName;
    return Ptr<GlobalState>(static_cast<GlobalState*>(made));
}

} // namespace

TEST(GlobalState, EveryStateRoundTripsWithItsRecordSize)
{
    for (const StateCase& c : kCases) {
        SCOPED_TRACE(c.typeName);
        Ptr<GlobalState> state = Make(c.typeName);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->GetStateType(), c.type);
        Stream sizing;
        // Only the state's own part is measured, without the SceneObject part. The size is taken
        // before the change, which is fine because none of the fields varies in length.
        EXPECT_EQ(state->GetDiskUsed(sizing) - state->SceneObject::GetDiskUsed(sizing), c.recordBytes);
        c.change(*state);
        state->SetName("changed");
        Ptr<Object> loaded = LoadOne(SaveOne(state));
        GlobalState* copy = As<GlobalState>(loaded);
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->IsExactly(state->GetType()));
        // Equality with the original shows that the values survived. Inequality with a fresh state
        // shows that the change took effect, so the test is not just comparing two sets of
        // defaults.
        EXPECT_TRUE(copy->IsEqual(state));
        EXPECT_FALSE(copy->IsEqual(Make(c.typeName))) << "every field came back changed";
        // Saved again, the same bytes.
        EXPECT_EQ(SaveOne(copy), SaveOne(state));
    }
}

TEST(GlobalState, DefaultTableHoldsOneDefaultStatePerType)
{
    for (const StateCase& c : kCases) {
        SCOPED_TRACE(c.typeName);
        // The pointer is borrowed and no reference is taken here, so the count of at least one
        // checked below must be held elsewhere.
        GlobalState* fallback = GlobalState::GetDefault(c.type);
        ASSERT_NE(fallback, nullptr);
        EXPECT_STREQ(fallback->GetType().GetName(), c.typeName);
        EXPECT_TRUE(fallback->IsEqual(Make(c.typeName)));
        EXPECT_GE(fallback->GetReferenceCount(), 1);
    }
    // The table above has 13 rows. One below the first index and the index 13 must both give null
    // rather than read outside the defaults.
    EXPECT_EQ(GlobalState::GetDefault(-1), nullptr);
    EXPECT_EQ(GlobalState::GetDefault(13), nullptr);
}

TEST(GlobalState, EqualityNeedsTheSameTypeAndFields)
{
    Ptr<AlphaState> alpha(new AlphaState());
    Ptr<CullState> cull(new CullState());
    // A different type and a null argument both compare unequal; neither may be cast and read as
    // an AlphaState.
    EXPECT_FALSE(alpha->IsEqual(cull));
    EXPECT_FALSE(alpha->IsEqual(nullptr));
    Ptr<FogState> fog(new FogState());
    Ptr<FogState> otherFog(new FogState());
    EXPECT_TRUE(fog->IsEqual(otherFog));
    // The comparison has no tolerance: a small difference in one colour component is enough to
    // make two states unequal.
    otherFog->Color.a = 0.999f;
    EXPECT_FALSE(fog->IsEqual(otherFog));

    // The constructors with arguments fill the fields in order.
    Ptr<ZBufferState> depth(new ZBufferState(true, false, GlobalState::CF_ALWAYS));
    EXPECT_FALSE(depth->Writable);
    EXPECT_EQ(depth->Compare, GlobalState::CF_ALWAYS);
    // Start, end and density get 1, 2 and 3 so that a mix-up between neighbours shows; End has to
    // be 2.
    FogState::Description description{true, 1.0f, 2.0f, 3.0f, ColorRGBA(1, 0, 0, 1), 1, 1};
    Ptr<FogState> described(new FogState(description));
    EXPECT_EQ(described->End, 2.0f);
    EXPECT_EQ(described->ApplyFunction, 1);
    Ptr<AlphaState> blend(new AlphaState(true, AlphaState::SBF_ONE, AlphaState::DBF_ONE, false, 7, 0.0f));
    EXPECT_TRUE(blend->BlendEnabled);
    EXPECT_EQ(blend->DstBlend, AlphaState::DBF_ONE);
}

} // namespace GlobalStateTestLocal
