/*
 * Checks that a physics material takes its coefficients and flags from a built-in table when it
 * gets a known name, and that its saved record survives a round trip or is refused when damaged.
 * The table tests build materials directly and compare them with kRows. The record tests share one
 * sample, which goes out through SaveOne and comes back through LoadOne; the damage test finds the
 * record inside the saved bytes and overwrites one field at a time before loading.
 */
#include "race/resources/MaterialP.h"

#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace MaterialPTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// The game makes no material by type name; these tests read the record back
// through object files, so this program registers the factory itself.
RO3_REGISTER_FACTORY(MaterialP);


// The single-precision constants widened to double.
constexpr double kHundredth = 0.009999999776482582;
// Not the same number as the double literal 0.1, so a table kept in double precision would fail
// the exact comparisons.
constexpr double kTenth = 0.10000000149011612;

struct Row {
    const char* name;
    bool ground; // from a material whose ground flag was false
    double first, second, third, fourth;
    bool solid;
    // True for the names the table knows; IsKnownName must give the same answer.
    bool set;
    int32_t surfaceClass;
};

// Names are matched whole: physObstac and physObstacle each have a row, while a different case or
// a trailing blank misses the table.
const Row kRows[] = {
    {"physHandrails", false, kHundredth, 1.0, 50.0, 0.0, false, true, -1},
    {"physObstac", false, kHundredth, 1.0, 50.0, 0.0, false, true, -1},
    {"physObstacle", false, kHundredth, 1.0, 50.0, 0.0, false, true, -1},
    {"physWall", false, kTenth, 1.0, 50.0, 0.0, false, true, -1},
    {"physOffroad", true, kTenth, 1.0, 1.0, 0.4, true, true, 0},
    {"physStreet", true, kTenth, 1.0, 40.0, 0.0, true, true, 2},
    {"physTrack", true, kTenth, 1.0, 1.0, 0.0, true, true, 0},
    {"physWood", false, kTenth, 1.0, 1.0, 0.0, true, true, 0},
    // Not in the table, or not exactly: the constructor's values stay.
    {"physwood", false, 0.0, 0.0, 0.0, 0.0, true, false, 0},
    {"physTrack ", false, 0.0, 0.0, 0.0, 0.0, true, false, 0},
    {"", false, 0.0, 0.0, 0.0, 0.0, true, false, 0},
};

TEST(MaterialP, NamesSetTheirRowOfTheTableWithWidenedDoubles)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        MaterialP material(row.name);
        EXPECT_EQ(std::string(material.GetMaterialName().GetText()), row.name);
        EXPECT_EQ(material.IsGround(), row.ground);
        // Exact comparisons: the bits of the widened floats matter.
        EXPECT_EQ(material.GetFirst(), row.first);
        EXPECT_EQ(material.GetSecond(), row.second);
        EXPECT_EQ(material.GetThird(), row.third);
        EXPECT_EQ(material.GetFourth(), row.fourth);
        EXPECT_EQ(material.IsSolid(), row.solid);
        EXPECT_EQ(material.IsSet(), row.set);
        EXPECT_EQ(material.GetSurfaceClass(), row.surfaceClass);
        EXPECT_EQ(MaterialP::IsKnownName(row.name), row.set);
    }
    // Guards the constant itself: if both were equal, the comparisons above could not tell a
    // widened float from a double.
    EXPECT_NE(kTenth, 0.1);
    EXPECT_EQ(MaterialP::TYPE.GetName(), std::string("MaterialP"));
    EXPECT_TRUE(MaterialP::TYPE.IsDerived(PhysicsMaterial::TYPE));
}

TEST(MaterialP, RowsWithoutGroundRuleKeepTheGroundFlag)
{
    // The flag is set before the name, which shows whether a row writes it. In kRows these names
    // read false just because the flag started out false.
    for (const char* name : {"physWood", "physWall", "physHandrails"}) {
        MaterialP material;
        material.SetGround(true);
        material.SetMaterialName(name);
        EXPECT_TRUE(material.IsGround()) << name;
    }
    MaterialP wood("physWood");
    EXPECT_FALSE(wood.IsGround());
    // A later unknown name keeps the values of the earlier one.
    wood.SetMaterialName("mud");
    EXPECT_EQ(wood.GetFirst(), kTenth);
    EXPECT_TRUE(wood.IsSet());
}

// Returns a new object that the caller must hold in a Ptr. The setters run after the name has
// filled in its row, so 0.125, 7.0 and 1234.5678 replace the row's coefficients, while ground,
// solid, set and surface class stay as physOffroad gave them.
MaterialP* Sample()
{
    auto* material = new MaterialP("physOffroad");
    material->SetFlag(true);
    material->SetVector(1.5, -2.25, 3.125);
    material->SetValue(0x5A5A1234);
    material->SetCoefficients(0.125, 7.0, 1234.5678, 0.4);
    return material;
}

TEST(MaterialP, RecordRoundTripsEveryField)
{
    Ptr<MaterialP> original(Sample());
    Ptr<Object> loaded = LoadOne(SaveOne(original.Get()));
    MaterialP* material = As<MaterialP>(loaded);
    ASSERT_NE(material, nullptr);
    EXPECT_TRUE(material->IsGround());
    EXPECT_EQ(material->GetFirst(), 0.125);
    EXPECT_EQ(material->GetSecond(), 7.0);
    // This value and 0.4 have no exact single-precision form, so a record that stored floats would
    // fail here.
    EXPECT_EQ(material->GetThird(), 1234.5678);
    EXPECT_EQ(material->GetFourth(), 0.4);
    EXPECT_TRUE(material->GetFlag());
    EXPECT_EQ(material->GetVector()[0], 1.5);
    EXPECT_EQ(material->GetVector()[1], -2.25);
    EXPECT_EQ(material->GetVector()[2], 3.125);
    EXPECT_TRUE(material->IsSolid());
    EXPECT_TRUE(material->IsSet());
    EXPECT_EQ(material->GetValue(), 0x5A5A1234);
    EXPECT_EQ(material->GetSurfaceClass(), 0);
    EXPECT_EQ(std::string(material->GetMaterialName().GetText()), "physOffroad");
}

// Where the record of the sample starts in its saved bytes: one byte before
// its first coefficient, which no other field of the file holds.
size_t RecordStart(const std::vector<uint8_t>& bytes)
{
    const double first = 0.125;
    uint8_t pattern[8];
    std::memcpy(pattern, &first, 8);
    // Starts at 1 because the ground byte lies before the match, which keeps i - 1 in range. The
    // caller rejects a result of 0, the value for no match.
    for (size_t i = 1; i + 8 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, pattern, 8) == 0)
            return i - 1;
    return 0;
}

// Copies bytes because the fields are not aligned for a double: the third coefficient starts at
// record byte 17. Eight bytes must follow the offset.
void PutDouble(std::vector<uint8_t>& bytes, size_t at, double value) { std::memcpy(bytes.data() + at, &value, 8); }

TEST(MaterialP, DamagedRecordsFailTheLoadWithALine)
{
    Ptr<MaterialP> original(Sample());
    const std::vector<uint8_t> saved = SaveOne(original.Get());
    const size_t start = RecordStart(saved);
    ASSERT_GT(start, 0u);
    // Offsets in the record: ground 0, first 1, second 9, third 17, flag 25,
    // vector 26, solid 50, set 51, fourth 52, value 60, class 64, name 68.
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas can capture nothing and get the record's start
        // as an argument.
        void (*damage)(std::vector<uint8_t>& bytes, size_t start);
        const char* line;
    };
    // The infinite value goes to offset 34, which is the vector's 26 plus one double of 8 bytes,
    // hence its y.
    const Case cases[] = {
        {"ground flag 2", [](std::vector<uint8_t>& b, size_t s) { b[s] = 2; }, "ground flag byte 2 is no flag"},
        {"set flag 255", [](std::vector<uint8_t>& b, size_t s) { b[s + 51] = 255; }, "set flag byte 255"},
        {"third NaN",
         [](std::vector<uint8_t>& b, size_t s) { PutDouble(b, s + 17, std::numeric_limits<double>::quiet_NaN()); },
         "third coefficient is not a finite number"},
        {"vector infinite",
         [](std::vector<uint8_t>& b, size_t s) { PutDouble(b, s + 34, std::numeric_limits<double>::infinity()); },
         "vector y is not a finite number"},
        {"name length past the end",
         [](std::vector<uint8_t>& b, size_t s) {
             // 1 << 20 is 1048576, the number the expected line names.
             const int32_t length = 1 << 20;
             std::memcpy(b.data() + s + 68, &length, 4);
         },
         "name length 1048576 does not fit"},
        {"name length negative",
         [](std::vector<uint8_t>& b, size_t s) {
             const int32_t length = -5;
             std::memcpy(b.data() + s + 68, &length, 4);
         },
         "name length -5 does not fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = saved;
        c.damage(bytes, start);
        // A new capture for each case, so that a line logged for an earlier one cannot satisfy
        // this check.
        LogCapture log;
        EXPECT_EQ(LoadOne(bytes), nullptr);
        EXPECT_TRUE(log.Contains(c.line));
    }
    // Cut inside the record: no object either.
    std::vector<uint8_t> cut(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(start + 30));
    // Thirty bytes of the record remain, so the data end four bytes into the vector's first
    // double, which starts at 26.
    EXPECT_EQ(LoadOne(cut), nullptr);
}

} // namespace MaterialPTestLocal
