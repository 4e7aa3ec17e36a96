/*
 * Checks the typed arrays of scene data from three sides: their state in memory, the bytes they
 * save, and what loading accepts or refuses. Expected files are built by hand through
 * OneRecordFile, so saved bytes are compared with an independent layout and broken records can be
 * fed to the loader. An array's fields follow its scene-object part in a fixed order: quantity,
 * maximum quantity, the live elements, then the external flag. ArrayOwner supplies the owner that
 * decides whether a flagged array goes into the file or becomes a reference. The failure tests
 * also compare live object counts and log text.
 */
#include "core/scene/SharedArray.h"

#include "core/objects/Ptr.h"
#include "core/objects/Stream.h"
#include "support/LogCapture.h"
#include "support/ObjectFileBytes.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace SharedArrayTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Holds an array the way meshes do: its record writes a pointer to the array and
// registers the array with itself as owner.
class ArrayOwner : public Object {
    RO3_DECLARE_RTTI
public:
    Ptr<Vector3fArray> points;

    bool Register(Stream& stream, Object* owner, const char* referenceText) override
    {
        // A false from the base ends registration here, so the array is not registered for this
        // call.
        if (!Object::Register(stream, owner, referenceText))
            return false;
        // Passing this as owner matters: an array with its external flag set is saved as a
        // reference only when it has an owner. With a null owner it would be written into the
        // file.
        if (points)
            points->Register(stream, this, referenceText);
        return true;
    }
    void Save(Stream& stream) override
    {
        Object::Save(stream);
        // The pointer follows the base part and takes 4 bytes, which GetDiskUsed adds. The two
        // must change together.
        stream.WritePointer(points.Get());
    }
    int32_t GetDiskUsed(const Stream& stream) const override { return Object::GetDiskUsed(stream) + 4; }
};
RO3_IMPLEMENT_RTTI(ArrayOwner, "Test.ArrayOwner", Object);

// A whole file of one top-level record written by hand: header, size flag, no
// external references, no class definitions, then the record with its id.
class OneRecordFile {
public:
    // Writes everything up to the type's own fields. The caller appends those to file and then
    // calls Finish().
    OneRecordFile(const std::string& typeName, const std::string& name)
    {
        file.Header(1, 10);
        file.I32(0);
        file.I32(0);
        file.I32(0);
        file.Str("Top Level");
        // Taken after the "Top Level" mark, so the mark lies outside the range from which the id
        // is worked out.
        start = file.Position();
        file.Str(typeName);
        // The id depends on bytes not yet written, so only its place is remembered here and
        // Finish() patches it.
        idPosition = file.Pointer();
        file.Str(name);
        // The scene-object part: no controllers.
        file.I32(0);
    }
    // The instance attribute count and the id, once; the finished bytes after.
    std::vector<uint8_t> Finish()
    {
        // Finish() may be called again, for example once to load the bytes and once to compare
        // them with a new save. Without the guard a second call would append another attribute
        // count and work out the id over a longer record. Fields must be appended before the first
        // call, because later ones would land behind the record's end.
        if (!finished) {
            file.I32(0);
            file.Patch(idPosition, file.RecordId(start, file.Position()));
            finished = true;
        }
        return file.data;
    }
    ObjectFileBytes file;
    size_t start;
    size_t idPosition;
    bool finished = false;
};

// Copies the values into a new[] buffer and hands it to the array, which is given the count as
// quantity. The external flag is left at its default of 1, so tests that need 0 set it themselves.
template <class T> Ptr<SharedArray<T>> MakeArray(std::initializer_list<T> values)
{
    T* elements = new T[values.size()];
    int32_t i = 0;
    for (const T& value : values)
        elements[i++] = value;
    return Ptr<SharedArray<T>>(new SharedArray<T>(static_cast<int32_t>(values.size()), elements));
}

} // namespace

// Each row sets a type's registered name against its Rtti, and its ELEMENT_SIZE against a size
// written out by hand. Matrix3d, for instance, is 9 doubles of 8 bytes, giving 72. Creating the
// object by name shows that the factory is registered under the same name that saved records
// carry.
TEST(SharedArray, EveryMemberHasItsRecordFactoryAndElementSize)
{
    struct Case {
        const char* name;
        const Rtti* type;
        int32_t elementSize;
        int32_t expectedSize;
    };
    const Case cases[] = {
        {"Ro3.IntArray", &IntArray::TYPE, IntArray::ELEMENT_SIZE, 4},
        {"Ro3.FloatArray", &FloatArray::TYPE, FloatArray::ELEMENT_SIZE, 4},
        {"Ro3.DoubleArray", &DoubleArray::TYPE, DoubleArray::ELEMENT_SIZE, 8},
        {"Ro3.Vector2fArray", &Vector2fArray::TYPE, Vector2fArray::ELEMENT_SIZE, 8},
        {"Ro3.Vector2dArray", &Vector2dArray::TYPE, Vector2dArray::ELEMENT_SIZE, 16},
        {"Ro3.Vector3fArray", &Vector3fArray::TYPE, Vector3fArray::ELEMENT_SIZE, 12},
        {"Ro3.Vector3dArray", &Vector3dArray::TYPE, Vector3dArray::ELEMENT_SIZE, 24},
        {"Ro3.Vector4fArray", &Vector4fArray::TYPE, Vector4fArray::ELEMENT_SIZE, 16},
        {"Ro3.Vector4dArray", &Vector4dArray::TYPE, Vector4dArray::ELEMENT_SIZE, 32},
        {"Ro3.ColorRGBArray", &ColorRGBArray::TYPE, ColorRGBArray::ELEMENT_SIZE, 12},
        {"Ro3.ColorRGBAArray", &ColorRGBAArray::TYPE, ColorRGBAArray::ELEMENT_SIZE, 16},
        {"Ro3.Matrix2fArray", &Matrix2fArray::TYPE, Matrix2fArray::ELEMENT_SIZE, 16},
        {"Ro3.Matrix2dArray", &Matrix2dArray::TYPE, Matrix2dArray::ELEMENT_SIZE, 32},
        {"Ro3.Matrix3fArray", &Matrix3fArray::TYPE, Matrix3fArray::ELEMENT_SIZE, 36},
        {"Ro3.Matrix3dArray", &Matrix3dArray::TYPE, Matrix3dArray::ELEMENT_SIZE, 72},
        {"Ro3.Matrix4fArray", &Matrix4fArray::TYPE, Matrix4fArray::ELEMENT_SIZE, 64},
        {"Ro3.Matrix4dArray", &Matrix4dArray::TYPE, Matrix4dArray::ELEMENT_SIZE, 128},
        {"Ro3.QuaternionfArray", &QuaternionfArray::TYPE, QuaternionfArray::ELEMENT_SIZE, 16},
        {"Ro3.QuaterniondArray", &QuaterniondArray::TYPE, QuaterniondArray::ELEMENT_SIZE, 32},
        {"Ro3.Plane3fArray", &Plane3fArray::TYPE, Plane3fArray::ELEMENT_SIZE, 16},
        {"Ro3.Plane3dArray", &Plane3dArray::TYPE, Plane3dArray::ELEMENT_SIZE, 32},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.type->GetName(), c.name);
        // SceneObject as direct base is why the hand-written records put a name and a controller
        // count before the array's own fields.
        EXPECT_EQ(c.type->GetBase(), &SceneObject::TYPE) << c.name;
        EXPECT_EQ(c.elementSize, c.expectedSize) << c.name;
        Ptr<Object> made(Object::New(c.name));
        // Stops the test on null, since the next checks dereference the object.
        ASSERT_TRUE(made) << c.name;
        EXPECT_EQ(&made->GetType(), c.type) << c.name;
        // The factory's array is empty and external.
        EXPECT_EQ(made->GetMemoryUsed(), 36) << c.name;
    }
    Ptr<Object> vectors(Object::New("Ro3.Vector3fArray"));
    Vector3fArray* array = As<Vector3fArray>(vectors);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->GetQuantity(), 0);
    EXPECT_EQ(array->GetMaxQuantity(), 0);
    EXPECT_EQ(array->GetData(), nullptr);
    EXPECT_EQ(array->GetExternal(), 1);
    EXPECT_EQ(array->GetHandles().GetQuantity(), 0);
    EXPECT_EQ(array->GetHandles().GetCapacity(), 1);
}

TEST(SharedArray, ConstructorTakesTheBufferWithQuantityAsMaximum)
{
    Ptr<FloatArray> array = MakeArray<float>({1.0f, 2.0f, 3.0f});
    EXPECT_EQ(array->GetQuantity(), 3);
    EXPECT_EQ(array->GetMaxQuantity(), 3);
    EXPECT_EQ(array->GetData()[2], 3.0f);
    EXPECT_EQ(array->GetExternal(), 1);
    // Memory use is a fixed 36 bytes plus quantity times element size, here 3 floats of 4 bytes.
    EXPECT_EQ(array->GetMemoryUsed(), 36 + 12);

    // A negative quantity counts as 0 and the buffer passed in is not exposed: GetData() is null.
    // The third argument sets the external flag.
    Ptr<FloatArray> none(new FloatArray(-2, new float[1], 0));
    EXPECT_EQ(none->GetQuantity(), 0);
    EXPECT_EQ(none->GetData(), nullptr);
    EXPECT_EQ(none->GetExternal(), 0);
}

TEST(SharedArray, DiskSizeIsBasePlusTwelvePlusElements)
{
    Stream stream;
    Ptr<Matrix3dArray> matrices(new Matrix3dArray(4, new Matrix3d[4]));
    Ptr<SceneObject> base(new SceneObject());
    // The name is part of the disk size, so both objects get the same one to cancel it out.
    matrices->SetName("m");
    base->SetName("m");
    // The scene-object part of a differently named type differs only by the type name's length.
    const int32_t typeDifference = static_cast<int32_t>(std::strlen("Ro3.Matrix3dArray")) -
                                   static_cast<int32_t>(std::strlen("Ro3.SceneObject"));
    // The type names have 17 and 15 characters, a difference of 2. The 12 bytes are the two counts
    // and the external flag, and 288 is 4 matrices of 72 bytes.
    EXPECT_EQ(matrices->GetDiskUsed(stream), base->GetDiskUsed(stream) + typeDifference + 12 + 288);
    EXPECT_EQ(matrices->GetMemoryUsed(), 36 + 288);
}

TEST(SharedArray, SmallArraySavesToTheHandWrittenLayout)
{
    Ptr<Vector3fArray> array = MakeArray<Vector3f>({Vector3f(1, 2, 3), Vector3f(-4, 0.5f, 6)});
    array->SetName("normals");
    array->SetExternal(0);

    OneRecordFile expected("Ro3.Vector3fArray", "normals");
    expected.file.I32(2);
    expected.file.I32(2);
    for (float value : {1.0f, 2.0f, 3.0f, -4.0f, 0.5f, 6.0f})
        expected.file.F32(value);
    // The external flag comes after the elements, not beside the counts.
    expected.file.I32(0);
    const std::vector<uint8_t> bytes = SaveOne(array);
    EXPECT_EQ(bytes, expected.Finish());

    Stream stream;
    // Header 29, flag, reference and class counts 12, "Top Level" 13, then the record.
    EXPECT_EQ(static_cast<int32_t>(bytes.size()), 29 + 12 + 13 + array->GetDiskUsed(stream) + 4);
}

TEST(SharedArray, EmptyArraySavesThreeIntsAfterTheBasePart)
{
    Ptr<IntArray> array(new IntArray());
    array->SetName("empty");
    OneRecordFile expected("Ro3.IntArray", "empty");
    expected.file.I32(0);
    expected.file.I32(0);
    // A default-constructed array has its external flag set, so the third int is 1 and not 0.
    expected.file.I32(1);
    EXPECT_EQ(SaveOne(array), expected.Finish());
    EXPECT_EQ(array->GetMemoryUsed(), 36);
}

TEST(SharedArray, ArraysRoundTripThroughAFile)
{
    Ptr<Matrix3dArray> matrices(new Matrix3dArray(2, new Matrix3d[2]));
    matrices->GetData()[0].MakeIdentity();
    matrices->GetData()[1].m[5] = -7.25;
    matrices->SetName("frames");
    // The Ptr keeps the loaded object alive while the raw pointer from As is in use.
    Ptr<Object> loaded = LoadOne(SaveOne(matrices));
    Matrix3dArray* copy = As<Matrix3dArray>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName().GetText(), "frames");
    ASSERT_EQ(copy->GetQuantity(), 2);
    EXPECT_EQ(copy->GetMaxQuantity(), 2);
    EXPECT_EQ(copy->GetData()[0], matrices->GetData()[0]);
    EXPECT_EQ(copy->GetData()[1], matrices->GetData()[1]);
    EXPECT_EQ(copy->GetExternal(), 1);

    Ptr<QuaterniondArray> rotations = MakeArray<Quaterniond>({Quaterniond(1, 0, 0, 0), Quaterniond(0.5, -0.5, 0.5, -0.5)});
    // The matrices above kept the default flag of 1. Clearing it here shows that both values
    // survive the round trip.
    rotations->SetExternal(0);
    Ptr<Object> loadedRotations = LoadOne(SaveOne(rotations));
    QuaterniondArray* rotationCopy = As<QuaterniondArray>(loadedRotations);
    ASSERT_NE(rotationCopy, nullptr);
    ASSERT_EQ(rotationCopy->GetQuantity(), 2);
    EXPECT_EQ(rotationCopy->GetData()[1], rotations->GetData()[1]);
    EXPECT_EQ(rotationCopy->GetExternal(), 0);
}

TEST(SharedArray, LoadAllocatesTheMaximumAndZeroesColoursBeyondTheQuantity)
{
    OneRecordFile colours("Ro3.ColorRGBAArray", "tints");
    // Two colours are stored with room for five, so the record holds 8 floats and the loader has
    // to provide the other three elements itself.
    colours.file.I32(2);
    colours.file.I32(5);
    for (float value : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f})
        colours.file.F32(value);
    colours.file.I32(1);
    Ptr<Object> loaded = LoadOne(colours.Finish());
    ColorRGBAArray* array = As<ColorRGBAArray>(loaded);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->GetQuantity(), 2);
    EXPECT_EQ(array->GetMaxQuantity(), 5);
    EXPECT_EQ(array->GetData()[1], ColorRGBA(0.5f, 0.6f, 0.7f, 0.8f));
    for (int32_t i = 2; i < 5; ++i)
        EXPECT_EQ(array->GetData()[i], ColorRGBA()) << i;
    // Only the live elements count and are saved again, behind both counts.
    EXPECT_EQ(array->GetMemoryUsed(), 36 + 32);
    // The maximum of 5 is written back while the three spare colours are not, so the bytes match
    // the file that was loaded.
    EXPECT_EQ(SaveOne(array), colours.Finish());

    OneRecordFile vectors("Ro3.Vector3fArray", "points");
    vectors.file.I32(2);
    vectors.file.I32(5);
    for (float value : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
        vectors.file.F32(value);
    vectors.file.I32(1);
    Ptr<Object> loadedVectors = LoadOne(vectors.Finish());
    Vector3fArray* points = As<Vector3fArray>(loadedVectors);
    ASSERT_NE(points, nullptr);
    // For vectors only the counts and a stored element are checked. Nothing here promises a value
    // for elements 2 to 4, unlike the colours.
    EXPECT_EQ(points->GetQuantity(), 2);
    EXPECT_EQ(points->GetMaxQuantity(), 5);
    EXPECT_EQ(points->GetData()[1], Vector3f(4, 5, 6));
}

TEST(SharedArray, ExternalArrayOfANamedOwnerBecomesAnExternalReference)
{
    Ptr<ArrayOwner> owner(new ArrayOwner());
    owner->SetName("track.wmof");
    owner->points = MakeArray<Vector3f>({Vector3f(1, 1, 1)});
    owner->points->SetName("vertices");

    Stream stream;
    SaveObjects({owner.Get()}, stream);
    // The reference carries the owner's name as its text and the array's name as the object name.
    // The array itself stays out of the file, which leaves the owner as the one ordered object.
    ASSERT_EQ(stream.GetExternalQuantity(), 1);
    String text;
    String objectName;
    uint32_t id = 0;
    ASSERT_TRUE(stream.GetExtRef(0, text, objectName, id));
    EXPECT_STREQ(text.GetText(), "track.wmof");
    EXPECT_STREQ(objectName.GetText(), "vertices");
    EXPECT_EQ(stream.GetOrderedQuantity(), 1);
}

TEST(SharedArray, ArrayWithoutFlagOrOwnerIsSavedInTheFile)
{
    Ptr<ArrayOwner> owner(new ArrayOwner());
    owner->SetName("mesh");
    owner->points = MakeArray<Vector3f>({Vector3f(1, 1, 1)});
    owner->points->SetExternal(0);
    {
        // A stream of its own keeps these counts apart from the save below. Two ordered objects
        // mean that the owner and its array are both in the file.
        Stream stream;
        SaveObjects({owner.Get()}, stream);
        EXPECT_EQ(stream.GetExternalQuantity(), 0);
        EXPECT_EQ(stream.GetOrderedQuantity(), 2);
    }
    // Flag set, but registered with no owner (as a top-level object).
    Ptr<Vector3fArray> alone = MakeArray<Vector3f>({Vector3f(2, 2, 2)});
    Stream stream;
    SaveObjects({alone.Get()}, stream);
    EXPECT_EQ(stream.GetExternalQuantity(), 0);
    EXPECT_EQ(stream.GetOrderedQuantity(), 1);
}

// Each record breaks one rule on the counts, and the expected text shows which check refused it. A
// quantity of 0 with a maximum of -5 also exceeds its maximum, yet must be reported as a negative
// count, so that check comes first. The huge quantity times 12 is 25769803764 bytes, which would
// wrap to -12 in 32 bits and look small enough to fit.
TEST(SharedArray, BadCountsFailTheLoadWithALogLine)
{
    struct Case {
        const char* what;
        int32_t quantity;
        int32_t maxQuantity;
        int32_t elementsWritten;
        const wchar_t* logged;
    };
    const Case cases[] = {
        {"quantity above maximum", 3, 2, 3, L"Vector3fArray::Load: quantity 3 exceeds maximum quantity 2"},
        {"negative quantity", -1, 2, 0, L"Vector3fArray::Load: negative count (quantity -1, maximum quantity 2)"},
        {"negative maximum", 0, -5, 0, L"Vector3fArray::Load: negative count (quantity 0, maximum quantity -5)"},
        {"quantity beyond the data", 1000, 1000, 2, L"Vector3fArray::Load: 1000 elements of 12 bytes do not fit"},
        {"huge quantity", 0x7fffffff, 0x7fffffff, 1, L"Vector3fArray::Load: 2147483647 elements of 12 bytes"},
        {"maximum too large", 1, 0x7fffffff, 1, L"Vector3fArray::Load: maximum quantity 2147483647 needs more than"},
    };
    for (const Case& c : cases) {
        OneRecordFile file("Ro3.Vector3fArray", "bad");
        file.file.I32(c.quantity);
        file.file.I32(c.maxQuantity);
        // One Vector3f is three floats, so this writes elementsWritten whole elements whatever the
        // counts claim.
        for (int32_t i = 0; i < c.elementsWritten * 3; ++i)
            file.file.F32(1.0f);
        file.file.I32(1);
        const std::vector<uint8_t> bytes = file.Finish();
        LogCapture log;
        // Counted before the load and again after the stream's scope has closed, so an object left
        // behind by the failed load would show up as a difference.
        const int32_t live = Object::GetLiveObjectCount();
        {
            Stream stream;
            EXPECT_FALSE(stream.Load(bytes.data(), static_cast<int32_t>(bytes.size()))) << c.what;
            EXPECT_EQ(stream.GetTopLevelQuantity(), 0) << c.what;
        }
        EXPECT_TRUE(log.Contains(c.logged)) << c.what;
        EXPECT_EQ(Object::GetLiveObjectCount(), live) << c.what;
    }
}

TEST(SharedArray, RoomBeyondTheStoredElementsComesOutOfOneBudgetPerLoad)
{
    // Empty matrix arrays asking for room: the records of one file, top-level.
    auto fileOf = [](const std::vector<int32_t>& maxQuantities) {
        // Quantity is 0 in each record, so the whole maximum is room without stored bytes behind
        // it. The ids simply count up from 1 instead of being worked out from the record.
        ObjectFileBytes file;
        file.Header(1, 10);
        file.I32(0);
        file.I32(0);
        file.I32(0);
        uint32_t id = 1;
        for (int32_t maxQuantity : maxQuantities) {
            file.Str("Top Level");
            file.Str("Ro3.Matrix4dArray");
            file.U32(id++);
            file.Str("room");
            file.I32(0);
            file.I32(0);
            file.I32(maxQuantity);
            file.I32(1);
            file.I32(0);
        }
        return file.data;
    };
    auto budgetOf = [](const std::vector<uint8_t>& bytes) {
        // The budget grows with the size of the file, less its 29 header bytes.
        return Stream::SPARE_ALLOWANCE_BYTES +
               Stream::SPARE_BYTES_PER_FILE_BYTE * static_cast<int64_t>(bytes.size() - 29);
    };
    const int64_t elementBytes = static_cast<int64_t>(sizeof(Matrix4d));
    // The maximum is a fixed-width int, so a file asking for 0 is as long as one asking for the
    // full budget and gives the same limit. The division rounds down, so one more element goes
    // over.
    const int32_t fits = static_cast<int32_t>(budgetOf(fileOf({0})) / elementBytes);
    // Two records share one budget, though each would fit alone.
    const int32_t fitTogether = static_cast<int32_t>(budgetOf(fileOf({0, 0})) / elementBytes);
    // The halves add up to exactly what the two-record file allows. An odd total puts the extra
    // element in the second half.
    const int32_t first = fitTogether / 2;
    const int32_t second = fitTogether - first;
    struct Case {
        const char* what;
        std::vector<int32_t> maxQuantities;
        bool loads;
    };
    const Case cases[] = {
        {"all the budget", {fits}, true},
        {"one element more", {fits + 1}, false},
        // The record of a tiny file that once took 256 MiB.
        {"two million matrices", {2097152}, false},
        {"two that fit together", {first, second}, true},
        {"two one element over", {first, second + 1}, false},
    };
    // Guards the meaning of the last case: its larger record must fit alone, so that the refusal
    // can only come from the two sharing one budget.
    ASSERT_LT(second + 1, fits);
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = fileOf(c.maxQuantities);
        LogCapture log;
        const int32_t live = Object::GetLiveObjectCount();
        {
            Stream stream;
            EXPECT_EQ(stream.Load(bytes.data(), static_cast<int32_t>(bytes.size())), c.loads) << c.what;
            if (c.loads) {
                ASSERT_EQ(stream.GetTopLevelQuantity(), static_cast<int32_t>(c.maxQuantities.size())) << c.what;
                for (size_t i = 0; i < c.maxQuantities.size(); ++i)
                    EXPECT_EQ(static_cast<Matrix4dArray*>(stream.GetTopLevel(static_cast<int32_t>(i)))->GetMaxQuantity(),
                              c.maxQuantities[i])
                        << c.what;
            }
        }
        // The refusal must be logged when the load fails and must be absent when it succeeds.
        EXPECT_EQ(log.Contains(L"Matrix4dArray::Load: maximum quantity"), !c.loads) << c.what;
        EXPECT_EQ(log.Contains(L"bytes beyond the 0 stored elements; the load has"), !c.loads) << c.what;
        EXPECT_EQ(Object::GetLiveObjectCount(), live) << c.what;
    }
}

// Calls Load directly on an array that already holds 4, 5, 6. The record claims a quantity of 2
// with a maximum of 1, and the refusal must come before the counts or elements are replaced.
TEST(SharedArray, RefusedRecordLeavesTheArrayAsItWas)
{
    Ptr<IntArray> array = MakeArray<int32_t>({4, 5, 6});
    array->SetName("kept");
    OneRecordFile file("Ro3.IntArray", "kept");
    file.file.I32(2);
    file.file.I32(1);
    file.file.I32(7);
    file.file.I32(8);
    file.file.I32(1);
    const std::vector<uint8_t> bytes = file.Finish();

    // The record's body starts behind the header, the three counts and the top-level mark.
    const int32_t recordStart = 29 + 12 + 13;
    Stream stream;
    stream.BeginLoad(bytes.data() + 29, static_cast<int32_t>(bytes.size()) - 29);
    // The stream was given the bytes behind the 29-byte header, so file positions shrink by 29.
    // The record starts at 54 - 29 = 25, and skipping the type name's 4-byte length and 12
    // characters gives 41, where the id stands.
    ASSERT_TRUE(stream.SetPosition(recordStart - 29 + 4 + static_cast<int32_t>(std::strlen("Ro3.IntArray"))));
    StreamLink link(array.Get());
    LogCapture log;
    array->Load(stream, link);
    EXPECT_TRUE(stream.HasLoadFailed());
    EXPECT_TRUE(log.Contains(L"IntArray::Load: quantity 2 exceeds maximum quantity 1"));
    ASSERT_EQ(array->GetQuantity(), 3);
    EXPECT_EQ(array->GetMaxQuantity(), 3);
    EXPECT_EQ(array->GetData()[0], 4);
    EXPECT_EQ(array->GetData()[2], 6);
}

} // namespace SharedArrayTestLocal
