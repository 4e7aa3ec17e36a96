/*
 * Checks a list of vertex elements, each with a usage, type, usage index, hint and name: how it is
 * compared, edited, searched and stored. The tests build their own declarations through
 * AddElement, many of them with PositionNormal, whose order of position first and normal second
 * the expected indices rely on. The last two tests work on saved bytes, one comparing them with a
 * literal record and the other patching single values before loading them again.
 */
#include "scene/geometry/VertexDeclaration.h"

#include "core/objects/Stream.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace VertexDeclarationTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

using VD = VertexDeclaration;

// The hint and the name go to the position element alone; the normal keeps the default hint and an
// empty name.
Ptr<VD> PositionNormal(int32_t positionHint = VD::HINT_STATIC, const char* name = "")
{
    Ptr<VD> declaration(new VD());
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, positionHint, name);
    declaration->AddElement(VD::USAGE_NORMAL, VD::TYPE_FLOAT3, 0, VD::HINT_DEFAULT);
    return declaration;
}

bool ContainsBytes(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle)
{
    // std::search returns the end of the haystack when the sequence does not occur.
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

} // namespace

// The two declarations below differ in order, hints and names at once and still compare equal in
// both directions. A different type or a missing element breaks equality, and so does a null
// argument.
TEST(VertexDeclaration, EqualityIgnoresOrderHintAndName)
{
    Ptr<VD> first = PositionNormal();
    Ptr<VD> reordered(new VD());
    reordered->AddElement(VD::USAGE_NORMAL, VD::TYPE_FLOAT3, 0, VD::HINT_STREAMING, "n");
    reordered->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_DYNAMIC_WRITE, "p");
    EXPECT_TRUE(first->IsEqual(reordered));
    EXPECT_TRUE(reordered->IsEqual(first));
    EXPECT_TRUE(first->IsEqual(PositionNormal(VD::HINT_DEFAULT, "other")));

    Ptr<VD> otherType(new VD());
    otherType->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT4, 0, VD::HINT_STATIC);
    otherType->AddElement(VD::USAGE_NORMAL, VD::TYPE_FLOAT3, 0, VD::HINT_DEFAULT);
    EXPECT_FALSE(first->IsEqual(otherType));
    // Its single element also occurs in the first declaration, so comparing only the elements of
    // the shorter one would wrongly report a match.
    Ptr<VD> shorter(new VD());
    shorter->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_STATIC);
    EXPECT_FALSE(first->IsEqual(shorter));
    EXPECT_FALSE(first->IsEqual(nullptr));
}

TEST(VertexDeclaration, RemoveElementMovesTheLastIntoTheGap)
{
    Ptr<VD> declaration = PositionNormal();
    declaration->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 0, VD::HINT_DEFAULT, "uv");
    // Position, normal, uv becomes uv, normal. Element numbers held from before a removal may
    // therefore name another element or none. The signature shrinks along with the list.
    declaration->RemoveElement(0);
    ASSERT_EQ(declaration->GetElementQuantity(), 2);
    EXPECT_EQ(declaration->GetElementUsage(0), VD::USAGE_TEXCOORD);
    EXPECT_EQ(declaration->GetElementName(0), String("uv"));
    EXPECT_EQ(declaration->GetElementUsage(1), VD::USAGE_NORMAL);
    EXPECT_EQ(declaration->GetSignature().GetQuantity(), 2);
    // A position past the end is clamped to the last element.
    declaration->RemoveElement(7);
    ASSERT_EQ(declaration->GetElementQuantity(), 1);
    EXPECT_EQ(declaration->GetElementUsage(0), VD::USAGE_TEXCOORD);
}

TEST(VertexDeclaration, QueriesOutsideTheElements)
{
    Ptr<VD> declaration = PositionNormal();
    struct Case {
        int32_t index;
    };
    // With two elements, 2 is the first index past the end. The usage index reports -1 because 0
    // is a valid usage index, while type, usage and hint report 0.
    for (const Case& c : {Case{-1}, Case{2}, Case{1000}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(declaration->GetElementType(c.index), 0);
        EXPECT_EQ(declaration->GetElementUsage(c.index), 0);
        EXPECT_EQ(declaration->GetElementUsageIndex(c.index), -1);
        EXPECT_EQ(declaration->GetElementHint(c.index), 0);
        EXPECT_TRUE(declaration->GetElementName(c.index).IsEmpty());
    }
    // GetElement clamps instead.
    int32_t usage = 0, type = 0, usageIndex = 0, hint = 0;
    // 9 is clamped to element 1, the normal, and -3 further down to element 0, the position.
    declaration->GetElement(9, usage, type, usageIndex, hint);
    EXPECT_EQ(usage, VD::USAGE_NORMAL);
    declaration->GetElement(-3, usage, type, usageIndex, hint);
    EXPECT_EQ(usage, VD::USAGE_POSITION);
    EXPECT_EQ(hint, VD::HINT_STATIC);
}

TEST(VertexDeclaration, FindsElementsByUsageIndexAndName)
{
    Ptr<VD> declaration(new VD());
    declaration->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 0, 0, "base");
    declaration->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 2, 0, "detail");
    // Has the same usage and usage index as element 1, so lookups by those two stop at the earlier
    // element and report its FLOAT2. Only the name reaches this one.
    declaration->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT4, 2, 0, "again");
    EXPECT_EQ(declaration->FindElement(VD::USAGE_TEXCOORD, 0), 0);
    EXPECT_EQ(declaration->FindElement(VD::USAGE_TEXCOORD, 2), 1);
    EXPECT_EQ(declaration->FindElement(VD::USAGE_TEXCOORD, 1), -1);
    EXPECT_EQ(declaration->FindElementByName("again"), 2);
    EXPECT_EQ(declaration->FindElementByName("none"), -1);
    EXPECT_EQ(declaration->GetElementTypeOf(VD::USAGE_TEXCOORD, 2), VD::TYPE_FLOAT2);
    // Gives the highest usage index in use, not a count: index 1 is absent and the result is still
    // 2. A usage that does not occur gives -1.
    EXPECT_EQ(declaration->GetMaxUsageIndex(VD::USAGE_TEXCOORD), 2);
    EXPECT_EQ(declaration->GetMaxUsageIndex(VD::USAGE_COLOR), -1);
}

TEST(VertexDeclaration, SharesNoElementWith)
{
    Ptr<VD> geometry = PositionNormal();
    Ptr<VD> effect(new VD());
    effect->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 0, 0);
    EXPECT_TRUE(geometry->SharesNoElementWith(effect));
    EXPECT_TRUE(effect->SharesNoElementWith(geometry));
    // The hint differs from the one in geometry, yet the element counts as shared.
    effect->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_STREAMING);
    EXPECT_FALSE(geometry->SharesNoElementWith(effect));
    // Null gives false as well, so a false result does not prove that a common element exists.
    EXPECT_FALSE(geometry->SharesNoElementWith(nullptr));
    // A single-element declaration takes part too.
    Ptr<VD> single(new VD());
    single->AddElement(VD::USAGE_NORMAL, VD::TYPE_FLOAT3, 0, 0);
    EXPECT_FALSE(single->SharesNoElementWith(geometry));
}

TEST(VertexDeclaration, TypeSizes)
{
    // Indexed by the type value, so the entries must stay in that order. A new type needs its own
    // entry here, or the loop below reads past the table.
    const int32_t sizes[] = {0, 4, 8, 12, 16, 4, 2, 4, 6, 8, 4, 4, 4};
    for (int32_t type = 0; type < VD::TYPE_COUNT; ++type)
        EXPECT_EQ(VD::GetTypeSize(type), sizes[type]) << type;
    EXPECT_EQ(VD::GetTypeSize(13), 0);
    EXPECT_EQ(VD::GetTypeSize(-1), 0);
}

TEST(VertexDeclaration, RecordBytesAndRoundTrip)
{
    Ptr<VD> declaration = PositionNormal(VD::HINT_STATIC, "pos");
    // The first element is stored as 3, 1, 0, 4, followed by the name length 3 in four bytes, low
    // byte first, and the letters. The second has an empty name and ends with four zero bytes of
    // length.
    const std::vector<uint8_t> bytes = SaveOne(declaration);
    // Count 2, then type, usage, usage index, hint and the name of each element.
    EXPECT_TRUE(ContainsBytes(bytes, {2, 0, 0, 0, 3, 1, 0, 4, 3, 0, 0, 0, 'p', 'o', 's', 3, 4, 0, 0, 0, 0, 0, 0}));
    Ptr<Object> loaded = LoadOne(bytes);
    VD* copy = As<VD>(loaded);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetElementQuantity(), 2);
    EXPECT_EQ(copy->GetElementName(0), String("pos"));
    EXPECT_EQ(copy->GetElementHint(0), VD::HINT_STATIC);
    EXPECT_EQ(copy->GetElementUsage(1), VD::USAGE_NORMAL);
    EXPECT_TRUE(copy->IsEqual(declaration));
    Stream stream;
    EXPECT_EQ(copy->GetDiskUsed(stream) - declaration->GetDiskUsed(stream), 0);
}

TEST(VertexDeclaration, ValuesOutsideTheTablesFailTheLoad)
{
    struct Case {
        int32_t type, usage, usageIndex, hint;
    };
    // Each row moves one value out of its range and keeps the other three valid.
    const Case cases[] = {{13, 1, 0, 0}, {3, 16, 0, 0}, {3, 1, 16, 0}, {3, 1, 0, 5}};
    for (const Case& c : cases) {
        Ptr<VD> declaration(new VD());
        // AddElement takes the usage before the type, while the record stores the type first. That
        // is why the pattern searched for below starts with 3, 1.
        declaration->AddElement(1, 3, 0, 0, "x");
        std::vector<uint8_t> bytes = SaveOne(declaration);
        const std::vector<uint8_t> good = {3, 1, 0, 0, 1, 0, 0, 0, 'x'};
        auto at = std::search(bytes.begin(), bytes.end(), good.begin(), good.end());
        // Has to stop the test here, since the next lines write through the iterator.
        ASSERT_NE(at, bytes.end());
        at[0] = static_cast<uint8_t>(c.type);
        at[1] = static_cast<uint8_t>(c.usage);
        at[2] = static_cast<uint8_t>(c.usageIndex);
        at[3] = static_cast<uint8_t>(c.hint);
        LogCapture log;
        EXPECT_EQ(LoadOne(bytes), nullptr) << c.type << " " << c.usage << " " << c.usageIndex << " " << c.hint;
        EXPECT_EQ(log.Count("VertexDeclaration::Load"), 1);
    }
}

} // namespace VertexDeclarationTestLocal
