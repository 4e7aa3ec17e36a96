/*
 * Tests how a triangle soup is saved, loaded and searched for materials. The body of its record
 * holds five sequences, each led by a count: vertices, triangles, material names, one material
 * index per triangle, and extra records. Expected files are built by hand and compared byte for
 * byte with saved ones, so the layout is fixed independently of the saving code. Other tests load
 * such files, some of them damaged, either through the stream or by calling Load on an existing
 * soup.
 */
#include "core/scene/PolySoup.h"

#include "core/objects/Ptr.h"
#include "core/objects/Stream.h"
#include "support/LogCapture.h"
#include "support/ObjectFileBytes.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace PolySoupTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

Ptr<PolySoup> LoadSoup(const std::vector<uint8_t>& bytes) { return Ptr<PolySoup>(As<PolySoup>(LoadOne(bytes))); }

// A file of one top-level soup record written by hand; the caller writes the five
// sequences between the name and Finish.
class SoupFile {
public:
    // Writes everything up to the object name. The start of the record and the place of its id are
    // remembered, because the id can be worked out only when the record is complete.
    explicit SoupFile(const std::string& name)
    {
        file.Header(1, 10);
        file.I32(0);
        file.I32(0);
        file.I32(0);
        file.Str("Top Level");
        start = file.Position();
        file.Str("Collision.PolySoup");
        idPosition = file.Pointer();
        file.Str(name);
    }
    // Call it once, after the five sequences. It appends the last field and then patches the id,
    // which is computed from the whole range of the record; bytes added later would not be covered
    // by it.
    std::vector<uint8_t> Finish()
    {
        file.I32(0);
        file.Patch(idPosition, file.RecordId(start, file.Position()));
        return file.data;
    }
    ObjectFileBytes file;
    size_t start;
    size_t idPosition;
};

// 4 vertices, 2 triangles, materials "physTrack" and "physOffroad", one each.
Ptr<PolySoup> MakeSmallSoup()
{
    Ptr<PolySoup> soup(new PolySoup());
    soup->SetName("collision");
    for (const Vector3f& v : {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 1), Vector3f(0, 0.5f, 1)})
        soup->GetVertices().Append(v);
    // The triangles share the edge from vertex 0 to vertex 2.
    soup->GetTriangles().Append(PolySoupTriangle{{0, 1, 2}});
    soup->GetTriangles().Append(PolySoupTriangle{{0, 2, 3}});
    soup->GetMaterialNames().Append(String("physTrack"));
    soup->GetMaterialNames().Append(String("physOffroad"));
    // One entry per triangle, each an index into the material names: triangle 0 is "physTrack",
    // triangle 1 is "physOffroad".
    soup->GetTriangleMaterials().Append(0);
    soup->GetTriangleMaterials().Append(1);
    return soup;
}

// The same content as MakeSmallSoup in file order. Change both together, or the layout test fails.
void WriteSmallSoupBody(ObjectFileBytes& file)
{
    file.I32(4);
    for (float value : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f})
        file.F32(value);
    file.I32(2);
    for (int32_t index : {0, 1, 2, 0, 2, 3})
        file.I32(index);
    file.I32(2);
    file.Str("physTrack");
    file.Str("physOffroad");
    file.I32(2);
    file.I32(0);
    file.I32(1);
    // The count of extra records; the small soup has none.
    file.I32(0);
}

} // namespace

TEST(PolySoup, RecordAndFactory)
{
    Ptr<Object> made(Object::New("Collision.PolySoup"));
    ASSERT_TRUE(made);
    // Compares addresses, as each type has a single record. The factory must return the derived
    // type and not a plain object.
    EXPECT_EQ(&made->GetType(), &PolySoup::TYPE);
    EXPECT_EQ(PolySoup::TYPE.GetBase(), &Object::TYPE);
}

TEST(PolySoup, EmptySoupSavesFiveZeroCounts)
{
    Ptr<PolySoup> soup(new PolySoup());
    soup->SetName("empty");
    // A plain object of the same name gives the size of the common part, so the test does not
    // depend on how large that is.
    Ptr<Object> plain(new Object());
    plain->SetName("empty");
    Stream stream;
    // The records also differ in their type name: 18 characters against 10, so 8 bytes more for
    // the soup.
    const int32_t typeDifference = static_cast<int32_t>(std::strlen("Collision.PolySoup")) -
                                   static_cast<int32_t>(std::strlen("Ro3.Object"));
    // The 20 bytes are the five counts of 4 bytes each, which are written even when the sequences
    // are empty.
    EXPECT_EQ(soup->GetDiskUsed(stream), plain->GetDiskUsed(stream) + typeDifference + 20);

    SoupFile expected("empty");
    for (int i = 0; i < 5; ++i)
        expected.file.I32(0);
    const std::vector<uint8_t> bytes = SaveOne(soup);
    EXPECT_EQ(bytes, expected.Finish());

    Ptr<PolySoup> loaded = LoadSoup(bytes);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetVertices().GetQuantity(), 0);
    EXPECT_EQ(loaded->GetTriangles().GetQuantity(), 0);
    EXPECT_EQ(loaded->GetMaterialNames().GetQuantity(), 0);
    EXPECT_EQ(loaded->GetTriangleMaterials().GetQuantity(), 0);
    EXPECT_EQ(loaded->GetExtraRecords().GetQuantity(), 0);
}

TEST(PolySoup, SmallSoupHasTheHandWrittenLayoutAndSize)
{
    Ptr<PolySoup> soup = MakeSmallSoup();
    Ptr<Object> plain(new Object());
    plain->SetName("collision");
    Stream stream;
    const int32_t typeDifference = static_cast<int32_t>(std::strlen("Collision.PolySoup")) -
                                   static_cast<int32_t>(std::strlen("Ro3.Object"));
    // Beyond the five counts: 4 vertices of 12 bytes are 48, 2 triangles of 12 bytes are 24, each
    // name takes its length plus a 4-byte length field, and two material indices take 8.
    EXPECT_EQ(soup->GetDiskUsed(stream),
              plain->GetDiskUsed(stream) + typeDifference + 20 + 48 + 24 + (9 + 4) + (11 + 4) + 8);

    SoupFile expected("collision");
    WriteSmallSoupBody(expected.file);
    EXPECT_EQ(SaveOne(soup), expected.Finish());
}

TEST(PolySoup, RoundTripKeepsEverySequence)
{
    Ptr<PolySoup> soup = MakeSmallSoup();
    // The small soup has no extra records, so one is added here. Negative numbers and the largest
    // 32-bit value show that the six values come back unchanged.
    soup->GetExtraRecords().Append(PolySoupExtraRecord{{1, -2, 3, -4, 5, 0x7fffffff}});
    Ptr<PolySoup> loaded = LoadSoup(SaveOne(soup));
    ASSERT_TRUE(loaded);
    EXPECT_STREQ(loaded->GetName().GetText(), "collision");
    ASSERT_EQ(loaded->GetVertices().GetQuantity(), 4);
    EXPECT_EQ(loaded->GetVertices()[3], Vector3f(0, 0.5f, 1));
    ASSERT_EQ(loaded->GetTriangles().GetQuantity(), 2);
    EXPECT_EQ(loaded->GetTriangles()[1].vertex[2], 3);
    ASSERT_EQ(loaded->GetMaterialNames().GetQuantity(), 2);
    EXPECT_STREQ(loaded->GetMaterialNames()[1].GetText(), "physOffroad");
    ASSERT_EQ(loaded->GetTriangleMaterials().GetQuantity(), 2);
    EXPECT_EQ(loaded->GetTriangleMaterials()[1], 1);
    ASSERT_EQ(loaded->GetExtraRecords().GetQuantity(), 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(loaded->GetExtraRecords()[0].value[i], soup->GetExtraRecords()[0].value[i]);
    EXPECT_EQ(loaded->GetMaterialIndex("physOffroad"), 1);
}

TEST(PolySoup, MaterialIndexIsTheFirstEqualNameOrMinusOne)
{
    Ptr<PolySoup> soup = MakeSmallSoup();
    // A duplicate at index 2; the search must still answer with index 0.
    soup->GetMaterialNames().Append(String("physTrack"));
    EXPECT_EQ(soup->GetMaterialIndex("physTrack"), 0);
    EXPECT_EQ(soup->GetMaterialIndex("physOffroad"), 1);
    EXPECT_EQ(soup->GetMaterialIndex("physSnow"), -1);
    // The comparison is case-sensitive, and an empty name matches nothing here.
    EXPECT_EQ(soup->GetMaterialIndex("phystrack"), -1);
    EXPECT_EQ(soup->GetMaterialIndex(""), -1);
}

TEST(PolySoup, LoadingIntoALargerSoupLeavesExactlyTheLoadedCounts)
{
    Ptr<PolySoup> soup = MakeSmallSoup();
    // With ten extra records in the soup and none in the file, a Load that appended or only
    // overwrote would leave old entries behind.
    for (int i = 0; i < 10; ++i)
        soup->GetExtraRecords().Append(PolySoupExtraRecord{{i, i, i, i, i, i}});
    SoupFile file("smaller");
    file.file.I32(1);
    for (float value : {7.0f, 8.0f, 9.0f})
        file.file.F32(value);
    for (int i = 0; i < 4; ++i)
        file.file.I32(0);
    const std::vector<uint8_t> bytes = file.Finish();

    Stream stream;
    // Load is called directly so that the record goes into this soup instead of a new object. The
    // stream therefore starts 29 bytes in, behind the file header, and the size shrinks by the
    // same amount.
    stream.BeginLoad(bytes.data() + 29, static_cast<int32_t>(bytes.size()) - 29);
    // Behind the three counts, the top-level mark and the type name: the id.
    ASSERT_TRUE(stream.SetPosition(12 + 13 + 4 + static_cast<int32_t>(std::strlen("Collision.PolySoup"))));
    StreamLink link(soup.Get());
    soup->Load(stream, link);
    EXPECT_FALSE(stream.HasLoadFailed());
    ASSERT_EQ(soup->GetVertices().GetQuantity(), 1);
    EXPECT_EQ(soup->GetVertices()[0], Vector3f(7, 8, 9));
    EXPECT_EQ(soup->GetTriangles().GetQuantity(), 0);
    EXPECT_EQ(soup->GetMaterialNames().GetQuantity(), 0);
    EXPECT_EQ(soup->GetTriangleMaterials().GetQuantity(), 0);
    EXPECT_EQ(soup->GetExtraRecords().GetQuantity(), 0);
}

TEST(PolySoup, BadCountsFailTheLoadAndLeaveTheSoupAsItWas)
{
    struct Case {
        const char* what;
        std::vector<int32_t> body;
        const wchar_t* logged;
    };
    // Each body is the five counts in file order, with one of them bad. For example, 100 vertices
    // need 1200 bytes, but only the other four counts and the closing field, 20 bytes, follow.
    const Case cases[] = {
        {"negative vertices", {-1, 0, 0, 0, 0}, L"PolySoup::Load: vertex count -1 does not fit"},
        {"vertices beyond the data", {100, 0, 0, 0, 0}, L"PolySoup::Load: vertex count 100 does not fit"},
        {"negative triangles", {0, -3, 0, 0, 0}, L"PolySoup::Load: triangle count -3 does not fit"},
        {"names beyond the data", {0, 0, 1000, 0, 0}, L"PolySoup::Load: material name count 1000 does not fit"},
        {"huge triangle materials", {0, 0, 0, 0x7fffffff, 0}, L"PolySoup::Load: triangle material count 2147483647"},
        {"extra records beyond the data", {0, 0, 0, 0, 2}, L"PolySoup::Load: extra record count 2 does not fit"},
    };
    for (const Case& c : cases) {
        SoupFile file("bad");
        for (int32_t value : c.body)
            file.file.I32(value);
        const std::vector<uint8_t> bytes = file.Finish();
        LogCapture log;
        // Taken before the stream exists and compared after its scope has ended, so an object left
        // over from the refused load shows up as a difference.
        const int32_t live = Object::GetLiveObjectCount();
        {
            Stream stream;
            EXPECT_FALSE(stream.Load(bytes.data(), static_cast<int32_t>(bytes.size()))) << c.what;
        }
        EXPECT_TRUE(log.Contains(c.logged)) << c.what;
        EXPECT_EQ(Object::GetLiveObjectCount(), live) << c.what;

        // Loaded into an existing soup, the refused record changes nothing.
        Ptr<PolySoup> soup = MakeSmallSoup();
        Stream stream;
        stream.BeginLoad(bytes.data() + 29, static_cast<int32_t>(bytes.size()) - 29);
        ASSERT_TRUE(stream.SetPosition(12 + 13 + 4 + static_cast<int32_t>(std::strlen("Collision.PolySoup"))));
        StreamLink link(soup.Get());
        soup->Load(stream, link);
        EXPECT_TRUE(stream.HasLoadFailed()) << c.what;
        // In the last case the first four counts are valid zeros and only the fifth is bad. The
        // soup still keeps its 4 vertices, so Load must not replace anything until all counts have
        // been accepted.
        EXPECT_EQ(soup->GetVertices().GetQuantity(), 4) << c.what;
        EXPECT_EQ(soup->GetTriangles().GetQuantity(), 2) << c.what;
        EXPECT_EQ(soup->GetMaterialNames().GetQuantity(), 2) << c.what;
        EXPECT_EQ(soup->GetTriangleMaterials().GetQuantity(), 2) << c.what;
    }
}

TEST(PolySoup, TruncatedNameFailsTheLoad)
{
    SoupFile file("cut");
    file.file.I32(0);
    file.file.I32(0);
    // One name fits the remaining data, so the count itself passes. The failure has to come from
    // reading the name, whose length of 50 is followed by only 8 bytes.
    file.file.I32(1);
    file.file.I32(50); // a name length running past the end
    file.file.I32(0);
    const std::vector<uint8_t> bytes = file.Finish();
    Stream stream;
    EXPECT_FALSE(stream.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
}

} // namespace PolySoupTestLocal
