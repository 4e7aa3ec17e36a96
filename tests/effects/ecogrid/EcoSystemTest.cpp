/*
 * Checks how EcoSystem scatters typed instances over a density map and turns them into scene
 * objects. Populate draws points from the feature map, refuses those in an occupied cell or
 * without ground, gives each instance a type by likeliness, lets types infect their neighbours for
 * a number of passes and collects the spawned objects under a result node. The tests supply a flat
 * ground that counts its rays, types built in code and small maps held in memory. Seeds make runs
 * repeatable, and captured log lines tell apart the reasons for placing nothing.
 */
#include "effects/ecogrid/EcoSystem.h"

#include "effects/eco/EcoType.h"
#include "effects/ecomaps/FeatureMap.h"
#include "effects/ecomaps/MemoryPicture.h"
#include "physics/RayQueryP2.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace EcoSystemTestLocal {

using namespace Ro3;

// Ground at height 2 over x, z in [minimum, maximum); no ground elsewhere.
class Ground : public RayQueryP2 {
public:
    explicit Ground(float minimum = -1.0e6f, float maximum = 1.0e6f) : minimum(minimum), maximum(maximum) {}
    // The ray is counted before the bounds are tested, so misses count too. That lets a test tell
    // an attempt without ground from one that never asked for a height. On a miss, out is left
    // unchanged.
    bool CastRay(RayHitP2& out, const Vector3f& origin, const Vector3f&, float, int32_t) const override
    {
        ++casts;
        if (origin.x < minimum || origin.x >= maximum || origin.z < minimum || origin.z >= maximum)
            return false;
        out.point = Vector3f(origin.x, 2.0f, origin.z);
        return true;
    }
    float minimum;
    float maximum;
    mutable int casts = 0;
};

// Types are built in code; they read only their attributes.
class PlainType : public EcoType {
protected:
    // Nothing is created here, since MakeType passes no child elements and adds its incarnation
    // through AddIncarnation.
    EcoIncarnation* CreateIncarnation(TiXmlElement*, Node*, MwcRandom&) override { return nullptr; }
};

// A type with one incarnation of `models` named nodes (none: no incarnation).
EcoType* MakeType(const char* name, double likeliness, double rate = 0.0, double radius = 0.0, int models = 1)
{
    // Returned as a raw pointer: the tests either hand it to AddType or hold it in a unique_ptr.
    auto* type = new PlainType();
    TiXmlElement element("type");
    element.SetAttribute("name", name);
    element.SetDoubleAttribute("likeliness", likeliness);
    element.SetDoubleAttribute("infectionrate", rate);
    element.SetDoubleAttribute("infectionradius", radius);
    MwcRandom random(1);
    type->ReadXml(&element, nullptr, random);
    if (models > 0) {
        auto* incarnation = new EcoIncarnation();
        incarnation->SetLikeliness(1.0f);
        for (int m = 0; m < models; ++m) {
            Ptr<Node> model(new Node());
            // The number makes a spawned model recognisable: a type "fir" with two models has
            // "fir0" and "fir1".
            model->SetName((std::string(name) + std::to_string(m)).c_str());
            incarnation->AppendModel(model.Get());
        }
        type->AddIncarnation(incarnation);
    }
    return type;
}

// A density over [0, 100) x [0, 100), pixels of the given size.
std::unique_ptr<FeatureMap> MakeMap(int32_t size, const std::vector<uint8_t>& density)
{
    // The map spans 100 units whatever its size, so 50 pixels a side are 2 units wide each and 4
    // pixels are 25.
    auto map = std::make_unique<FeatureMap>(std::make_unique<MemoryPicture>(size, size, 1, density), 0.0f, 0.0f,
                                            100.0f, 100.0f);
    // The distribution has to be built before positions can be drawn from the map.
    map->BuildDistribution();
    return map;
}

std::vector<uint8_t> Uniform(int32_t size)
{
    return std::vector<uint8_t>(static_cast<size_t>(size * size), 1);
}

// Holds copies of the position and names, because the system that owns the instances is gone once
// PopulateForest returns. Equality is exact, without a tolerance, since one seed has to give the
// very same values.
struct Placed {
    Vector3f position;
    std::string type;
    std::string object;
    bool operator==(const Placed& other) const
    {
        return position == other.position && type == other.type && object == other.object;
    }
};

std::vector<Placed> PopulateForest(uint32_t seed, uint32_t count, uint32_t passes = 2)
{
    EcoSystem system("forest");
    system.AddType(MakeType("fir", 1.0, 0.3, 5.0, 2));
    system.AddType(MakeType("larch", 2.0, 0.1, 5.0, 3));
    // Seeded before Populate makes its first draw, so that the whole placement follows from the
    // seed.
    system.GetRandom().Seed(seed);
    auto map = MakeMap(50, Uniform(50));
    Ground ground;
    Ptr<Node> result = system.Populate(count, *map, &ground, 1.0f, passes);
    std::vector<Placed> placed;
    for (int32_t i = 0; i < system.GetInstanceCount(); ++i) {
        const EcoInstance* instance = system.GetInstance(i);
        const Spatial* object = instance->GetSpawned();
        placed.push_back({instance->GetPosition(), instance->GetType()->GetName().GetText(),
                          object != nullptr ? object->GetName().GetText() : ""});
    }
    EXPECT_EQ(result->GetUsedQuantity(), system.GetInstanceCount());
    return placed;
}

TEST(EcoSystem, PopulateRepeatsForOneSeed)
{
    const std::vector<Placed> first = PopulateForest(7, 200);
    ASSERT_EQ(first.size(), 200u);
    EXPECT_EQ(PopulateForest(7, 200), first);
    // Another seed has to give another forest, or the equality above would also hold for a
    // generator that ignores its seed.
    EXPECT_NE(PopulateForest(8, 200), first);
    for (const Placed& placed : first) {
        EXPECT_EQ(placed.position.y, 2.0f);
        EXPECT_GE(placed.position.x, 0.0f);
        EXPECT_LE(placed.position.x, 100.0f);
        EXPECT_FALSE(placed.object.empty());
    }
}

TEST(EcoSystem, ResultNodeHoldsTheObjectsAtTheirPlaces)
{
    EcoSystem system("crowd");
    system.AddType(MakeType("fan", 1.0));
    auto map = MakeMap(10, Uniform(10));
    Ground ground;
    Ptr<Node> result = system.Populate(20, *map, &ground, 1.0f, 2);
    EXPECT_EQ(result->GetName(), String("crowd"));
    EXPECT_EQ(system.GetResultNode(), result.Get());
    ASSERT_EQ(result->GetUsedQuantity(), 20);
    for (int32_t i = 0; i < 20; ++i) {
        // Children are attached in instance order, so one index finds both an object and its
        // instance.
        EXPECT_EQ(result->GetChild(i), system.GetInstance(i)->GetSpawned());
        EXPECT_EQ(result->GetChild(i)->GetLocal().GetTranslate(), system.GetInstance(i)->GetPosition());
    }
}

TEST(EcoSystem, NoInstancesAsked)
{
    EcoSystem system("empty");
    system.AddType(MakeType("fir", 1.0));
    auto map = MakeMap(10, Uniform(10));
    Ground ground;
    LogCapture log;
    Ptr<Node> result = system.Populate(0, *map, &ground, 1.0f, 2);
    EXPECT_TRUE(log.Contains("EcoSystem::Populate: created 0/0 instances"));
    // Asking for nothing ends without a single attempt and must not be reported as a full map.
    EXPECT_FALSE(log.Contains("map full"));
    EXPECT_EQ(result->GetUsedQuantity(), 0);
    EXPECT_EQ(ground.casts, 0);
}

TEST(EcoSystem, SpacingOfAPixelFillsTheMap)
{
    // Cells as wide as the pixels: a retry tests the same point again, so the
    // first occupied draw uses up all ten attempts.
    EcoSystem system("dense");
    system.AddType(MakeType("fir", 1.0));
    auto map = MakeMap(4, Uniform(4));
    Ground ground;
    LogCapture log;
    // A spacing of 25 over 100 units gives 4 by 4 cells with at most one instance each, hence the
    // limit of 16 out of the 100 asked for. Zero passes leave infection out.
    system.Populate(100, *map, &ground, 25.0f, 0);
    EXPECT_EQ(system.GetColumnCount(), 4u);
    EXPECT_EQ(system.GetRowCount(), 4u);
    EXPECT_TRUE(system.WasMapFull());
    EXPECT_TRUE(log.Contains("EcoSystem::Populate: map full"));
    EXPECT_LE(system.GetInstanceCount(), 16);
    EXPECT_GE(system.GetInstanceCount(), 1);
    EXPECT_TRUE(log.Contains("EcoSystem::Populate: created " + std::to_string(system.GetInstanceCount()) +
                             "/100 instances"));
}

TEST(EcoSystem, PointsWithoutGroundAreFailedAttempts)
{
    EcoSystem system("edge");
    system.AddType(MakeType("fir", 1.0));
    auto map = MakeMap(10, Uniform(10));
    // Equal bounds make the half-open range empty, so every ray misses.
    Ground nowhere(1.0e6f, 1.0e6f);
    LogCapture log;
    system.Populate(5, *map, &nowhere, 1.0f, 2);
    EXPECT_EQ(system.GetInstanceCount(), 0);
    // The first instance uses up all its attempts and that ends the run, so there are MAX_ATTEMPTS
    // rays and not five times as many.
    EXPECT_EQ(nowhere.casts, EcoSystem::MAX_ATTEMPTS);
    EXPECT_EQ(log.Count("EcoSystem::Populate: # 0: no height data at position"), EcoSystem::MAX_ATTEMPTS);
    EXPECT_TRUE(log.Contains("EcoSystem::Populate: map full"));
}

TEST(EcoSystem, FindInstancesNearIncludesItself)
{
    EcoSystem system("forest");
    system.AddType(MakeType("fir", 1.0));
    auto map = MakeMap(20, Uniform(20));
    Ground ground;
    system.Populate(50, *map, &ground, 2.0f, 0);
    ASSERT_EQ(system.GetInstanceCount(), 50);
    int32_t total = 0;
    for (int32_t i = 0; i < system.GetInstanceCount(); ++i) {
        uint32_t row = 0;
        uint32_t column = 0;
        ASSERT_TRUE(system.GetInstanceCell(i, row, column));
        std::vector<EcoInstance*> near;
        // A reach of 0 looks at the instance's own cell alone, which holds no second instance, so
        // the single hit is the instance itself.
        EXPECT_EQ(system.FindInstancesNear(row, column, 0, 0, &near), 1);
        ASSERT_EQ(near.size(), 1u);
        EXPECT_EQ(near[0], system.GetInstance(i));
        // A reach of 100 covers the 50 by 50 cells (100 / 2) from wherever the instance lies, even
        // where it goes past the edges. Without a list the instances are just counted.
        total = system.FindInstancesNear(row, column, 100, 100, nullptr);
    }
    EXPECT_EQ(total, 50);
}

TEST(EcoSystem, PickTypeByLikeliness)
{
    EcoSystem system("pick");
    // With no types there is nothing to pick, and the caller gets null.
    EXPECT_EQ(system.PickType(0.5), nullptr);
    EcoType* first = MakeType("first", 1.0);
    EcoType* second = MakeType("second", 3.0);
    system.AddType(first);
    system.AddType(second);
    EXPECT_FLOAT_EQ(system.GetTotalLikeliness(), 4.0f);
    struct Case {
        double u;
        EcoType* expected;
    };
    // Scaled by the total of 4, the draws meet the running sums 1 and 4: 0.25 gives 1.0, which
    // still belongs to the first type, and 0.2501 gives 1.0004, which belongs to the second. A
    // draw of 1.0 must still find a type.
    for (const Case& c : {Case{0.0, first}, Case{0.25, first}, Case{0.2501, second}, Case{1.0, second}})
        EXPECT_EQ(system.PickType(c.u), c.expected) << c.u;
}

TEST(EcoSystem, InfectionSpreadsOnlyAboveItsRate)
{
    // "spreading" converts every differing neighbour in reach; "still" never.
    auto typesAfter = [](uint32_t passes) {
        EcoSystem system("infected");
        system.AddType(MakeType("still", 1.0, 0.0, 1000.0));
        // A rate of 2 lies above any draw between 0 and 1 and a rate of 0 above none, while a
        // radius of 1000 spans the whole map of 100.
        system.AddType(MakeType("spreading", 1.0, 2.0, 1000.0));
        system.GetRandom().Seed(3);
        auto map = MakeMap(10, Uniform(10));
        Ground ground;
        system.Populate(30, *map, &ground, 1.0f, passes);
        std::vector<std::string> names;
        for (int32_t i = 0; i < system.GetInstanceCount(); ++i)
            names.push_back(system.GetInstance(i)->GetType()->GetName().GetText());
        return names;
    };
    const std::vector<std::string> before = typesAfter(0);
    // Both types have to be present without a pass, or the final count would prove nothing about
    // spreading.
    ASSERT_NE(std::count(before.begin(), before.end(), "spreading"), 0);
    ASSERT_NE(std::count(before.begin(), before.end(), "still"), 0);
    const std::vector<std::string> after = typesAfter(1);
    EXPECT_EQ(std::count(after.begin(), after.end(), "spreading"), static_cast<long>(after.size()));
}

TEST(EcoSystem, InfectCopiesTypeAndIncarnation)
{
    std::unique_ptr<EcoType> catching(MakeType("catching", 1.0, 0.5));
    std::unique_ptr<EcoType> other(MakeType("other", 1.0, 0.0));
    EcoInstance source;
    EcoInstance target;
    source.SetType(catching.get(), 0.5);
    target.SetType(other.get(), 0.5);
    // The draw has to be strictly below the rate: 0.5 against a rate of 0.5 changes nothing, 0.49
    // does.
    EXPECT_FALSE(source.Infect(target, 0.5));
    EXPECT_EQ(target.GetType(), other.get());
    EXPECT_TRUE(source.Infect(target, 0.49));
    EXPECT_EQ(target.GetType(), catching.get());
    EXPECT_EQ(target.GetIncarnation(), catching->GetIncarnation(0));
    // Nothing spreads without a rate above the draw.
    EXPECT_FALSE(target.Infect(source, 0.5));
    EXPECT_EQ(source.GetType(), catching.get());
}

TEST(EcoSystem, SpawnWithoutIncarnationMakesNothing)
{
    std::unique_ptr<EcoType> empty(MakeType("empty", 1.0, 0.0, 0.0, 0));
    EcoInstance untyped;
    EcoInstance noIncarnation;
    noIncarnation.SetType(empty.get(), 0.5);
    LogCapture log;
    EXPECT_EQ(untyped.Spawn(0.5), nullptr);
    EXPECT_EQ(noIncarnation.Spawn(0.5), nullptr);
    // One line comes from the instance without a type, the other from the type without
    // incarnations.
    EXPECT_EQ(log.Count("EcoInstance::Spawn: EcoType has 0 incarnations"), 2);

    std::unique_ptr<EcoType> fir(MakeType("fir", 1.0, 0.0, 0.0, 2));
    EcoInstance twice;
    twice.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    twice.SetType(fir.get(), 0.0);
    // A draw of 1.0 picks the last of the two models, not one past the end.
    Ptr<Spatial> object = twice.Spawn(1.0);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetName(), String("fir1"));
    EXPECT_EQ(object->GetLocal().GetTranslate(), Vector3f(1.0f, 2.0f, 3.0f));
    // A second call is reported but still returns an object.
    EXPECT_NE(twice.Spawn(0.0), nullptr);
    EXPECT_TRUE(log.Contains("EcoInstance::Spawn: should be called only once"));
}

TEST(EcoSystem, NothingToDrawFromPlacesNothing)
{
    Ground ground;
    {
        // A density of 0 everywhere.
        EcoSystem system("bare");
        system.AddType(MakeType("fir", 1.0));
        auto map = MakeMap(4, std::vector<uint8_t>(16, 0));
        LogCapture log;
        system.Populate(5, *map, &ground, 1.0f, 2);
        EXPECT_EQ(system.GetInstanceCount(), 0);
        EXPECT_TRUE(log.Contains("EcoSystem::Populate: the feature map has no density to draw from"));
        EXPECT_TRUE(log.Contains("EcoSystem::Populate: created 0/5 instances"));
    }
    {
        // No type to give the instances.
        EcoSystem system("untyped");
        auto map = MakeMap(4, Uniform(4));
        LogCapture log;
        // The result node is made even though it stays empty, and no instance gets as far as
        // Spawn.
        Ptr<Node> result = system.Populate(5, *map, &ground, 1.0f, 2);
        EXPECT_EQ(system.GetInstanceCount(), 0);
        EXPECT_EQ(result->GetUsedQuantity(), 0);
        EXPECT_TRUE(log.Contains("EcoSystem::Populate: no eco types"));
        EXPECT_FALSE(log.Contains("EcoInstance::Spawn: EcoType has 0 incarnations"));
    }
    // Both blocks share this ground, and neither reaches the point of asking for a height.
    EXPECT_EQ(ground.casts, 0);
}

TEST(EcoSystem, DrawsTheMapRefusesAreFailedAttempts)
{
    // A single pixel has weight but its row spans nothing: every draw gives a
    // position the map refuses, and no height is asked for an unset point.
    EcoSystem system("single");
    system.AddType(MakeType("fir", 1.0));
    auto map = MakeMap(1, {255});
    // Sets this case apart from the map without density, where there is nothing to draw from at
    // all.
    ASSERT_TRUE(map->HasDistribution());
    Ground ground;
    LogCapture log;
    system.Populate(3, *map, &ground, 1.0f, 2);
    EXPECT_EQ(system.GetInstanceCount(), 0);
    EXPECT_EQ(ground.casts, 0);
    EXPECT_TRUE(log.Contains("EcoSystem::Populate: map full"));
}

TEST(EcoSystem, GroundHeight)
{
    float height = -1.0f;
    EXPECT_FALSE(EcoSystem::GetGroundHeight(1.0f, 1.0f, nullptr, height));
    Ground ground(0.0f, 10.0f);
    EXPECT_FALSE(EcoSystem::GetGroundHeight(20.0f, 1.0f, &ground, height));
    // A failed query leaves the caller's height as it was; -1 could not come from this ground,
    // which lies at 2.
    EXPECT_EQ(height, -1.0f);
    EXPECT_TRUE(EcoSystem::GetGroundHeight(5.0f, 5.0f, &ground, height));
    EXPECT_EQ(height, 2.0f);
}

} // namespace EcoSystemTestLocal
