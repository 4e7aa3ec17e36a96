/*
 * Tests typed attributes that give access to object members or hold values of their own, and the
 * byte form in which they are saved and loaded. Bound attributes come from GetAttribute on a
 * record or sample object and work directly on its member; free-standing ones get their storage
 * from CreateValue or Set. Most byte checks go through two helpers, one that saves into a buffer
 * of exactly the announced size and one that loads and demands that every byte is used. The
 * records declare their attributes in a registered initialiser, which must have run before an
 * attribute is looked up. Expected complaints are counted in a captured log.
 */
#include "core/objects/Attribute.h"

#include "core/objects/AttributeCollections.h"
#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeMath.h"
#include "core/objects/AttributeValues.h"
#include "core/objects/Stream.h"
#include "support/LogCapture.h"
#include "support/ObjectFileBytes.h"
#include "support/ObjectFileSamples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace AttributeTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Writes one attribute value into exact-size bytes, as an object file would.
std::vector<uint8_t> SaveValueBytes(Attribute& attribute)
{
    Stream stream;
    // The announced size becomes the buffer size, so a GetValueDiskSize that disagrees with
    // SaveValue shows up as a wrong position or as an overrun.
    const int32_t size = attribute.GetValueDiskSize();
    EXPECT_TRUE(stream.BeginSave(size));
    attribute.SaveValue(stream);
    EXPECT_EQ(stream.GetPosition(), size);
    EXPECT_FALSE(stream.HasOverrun());
    int32_t taken = 0;
    uint8_t* buffer = stream.TakeSavedBuffer(taken);
    std::vector<uint8_t> bytes(buffer, buffer + taken);
    delete[] buffer;
    return bytes;
}

// Reads one value out of the bytes; true when it read them all and nothing more.
bool LoadValueBytes(Attribute& attribute, const std::vector<uint8_t>& bytes)
{
    Stream stream;
    stream.BeginLoad(bytes.data(), static_cast<int32_t>(bytes.size()));
    // The values loaded through this helper refer to no stored objects, so a link made with null
    // is enough.
    StreamLink link(nullptr);
    attribute.LoadValue(stream, link);
    // Leftover bytes count as failure too, because in a real file the next value would then be
    // read from the wrong place.
    return !stream.HasLoadFailed() && stream.GetPosition() == stream.GetEnd();
}

// A record with two attributes of its own on a base that declares two.
class Ski : public Object {
public:
    // The pointer to the base type forms the chain through which a lookup on a derived record
    // finds the attributes declared for its base.
    inline static Rtti TYPE{"Test.Ski", &Object::TYPE};
    const Rtti& GetType() const override { return TYPE; }
    float speed = 0.0f;
    float grip = 0.0f;
};
class RaceSki : public Ski {
public:
    inline static Rtti TYPE{"Test.RaceSki", &Ski::TYPE};
    const Rtti& GetType() const override { return TYPE; }
    float carve = 0.0f;
    bool waxed = false;
    // Lies directly behind the bool, so a load that wrote more than one byte would change this
    // pattern.
    uint8_t after = 0x5A;
    // Passed just to declarations that are refused, so no attribute of the record is bound to it.
    float grip2 = 0.0f;
};

// Indices are counted per class, which is why the derived record starts again at 0.
void DeclareSkis()
{
    DeclareClassAttribute<AttributeFloat>(Ski::TYPE, "Speed", 0, &Ski::speed);
    DeclareClassAttribute<AttributeFloat>(Ski::TYPE, "Grip", 1, &Ski::grip);
    DeclareClassAttribute<AttributeFloat>(RaceSki::TYPE, "Carve", 0, &RaceSki::carve);
    DeclareClassAttribute<AttributeBool>(RaceSki::TYPE, "Waxed", 1, &RaceSki::waxed);
}
// The comma expression registers the function during static initialisation and gives the constant
// a value. Nothing reads the constant, hence the attribute that silences the warning.
[[maybe_unused]] const bool gSkisRegistered = (RegisterInitialize(&DeclareSkis, 2), true);

} // namespace

TEST(AttributeDeclaration, AllClassAttributeNamesListBaseFirst)
{
    // The derived record declares two names itself and takes two from its base, so the list has 2
    // + 2 = 4 entries.
    const Array<String>& names = RaceSki::TYPE.GetAllClassAttributeNames();
    ASSERT_EQ(names.GetQuantity(), 4);
    EXPECT_EQ(names[0], "Speed");
    EXPECT_EQ(names[1], "Grip");
    EXPECT_EQ(names[2], "Carve");
    EXPECT_EQ(names[3], "Waxed");
}

TEST(AttributeDeclaration, RefusedDeclarationsAreLoggedAndLeaveTheRecord)
{
    struct Case {
        const char* name;
        int32_t index;
        const wchar_t* message;
        bool accepted;
    };
    // One case for each reason to refuse: a name used in the class itself, a name used in the
    // base, and an index used in the class. The first two take the free indices 7 and 8, so the
    // name alone can be at fault; the third takes a new name with the index of Waxed.
    const Case cases[] = {
        {"Carve", 7, L"Class-attribute Carve already exists in class Test.RaceSki", false},
        {"Speed", 8, L"Class-attribute with name Speed already exists", false},
        {"Other", 1, L"Class-Attribute Other, index 1 already used", false},
    };
    for (const Case& c : cases) {
        const int32_t before = RaceSki::TYPE.GetClassAttributeQuantity();
        // Created anew in each round, so the count below covers this one declaration.
        LogCapture log;
        const bool accepted = DeclareClassAttribute<AttributeFloat>(RaceSki::TYPE, c.name, c.index, &RaceSki::grip2);
        EXPECT_EQ(accepted, c.accepted) << c.name;
        EXPECT_EQ(log.Count(c.message), 1) << c.name;
        EXPECT_EQ(RaceSki::TYPE.GetClassAttributeQuantity(), before + (c.accepted ? 1 : 0)) << c.name;
    }
    // An index that only the base uses is the base's own business.
    LogCapture log;
    // A local type takes the accepted declaration, so the shared records keep the names and counts
    // that other tests expect.
    Rtti local("Test.LocalSki", &Ski::TYPE);
    EXPECT_TRUE(DeclareClassAttribute<AttributeFloat>(local, "Local", 1, &Ski::grip));
    EXPECT_EQ(log.Lines().size(), 0u);
}

TEST(AttributeDeclaration, KeepsTheScriptTypeOfItsAttributeType)
{
    struct Case {
        const Rtti* attributeType;
        // The text "null" says that no element type is named; the script type then follows from
        // the attribute type.
        const char* elementTypeName;
        bool hasScriptType;
        const char* scriptTypeName;
        // True where an element type name is given for an attribute type that has no script type
        // to refine.
        bool logged;
    };
    const Case cases[] = {
        {&AttributeBool::TYPE, "null", true, "bool", false},
        {&AttributeInt::TYPE, "null", true, "int", false},
        {&AttributeFloat::TYPE, "null", true, "float", false},
        {&AttributeDouble::TYPE, "null", true, "double", false},
        {&AttributeString::TYPE, "null", true, "String", false},
        {&AttributeObject::TYPE, "null", true, "Ro3.Object", false},
        {&AttributeVector3f::TYPE, "null", true, "Ro3.Vector3f", false},
        // A given element type name is looked up whole, alias and all.
        {&AttributeObject::TYPE, "Ro3.Attribute", true, "Ro3.Attribute", false},
        {&AttributeInt::TYPE, "double", true, "double", false},
        // Attribute types without a script type keep none; an element type name
        // given for one is reported, and the declaration is made all the same.
        {&AttributeVector2f::TYPE, "null", false, "", false},
        {&AttributeArray::TYPE, "null", false, "", false},
        {&AttributeArray::TYPE, "int", false, "", true},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.attributeType->GetName()) + " / " + c.elementTypeName;
        LogCapture log;
        // The attribute type need not match the float member here, as the test reads type
        // information and never passes a value through the member.
        MemberAttributeDeclaration<Ski, float> declaration("Speed", *c.attributeType, 0, &Ski::speed, 2,
                                                          c.elementTypeName);
        EXPECT_EQ(&declaration.GetAttributeType(), c.attributeType) << what;
        EXPECT_EQ(log.Count(L"AttributeDeclaration::AttributeDeclaration, subTypeName not supported typeless attributes"),
                  c.logged ? 1 : 0)
            << what;
        const ScriptTypeRef* scriptType = declaration.GetScriptType();
        ASSERT_EQ(scriptType != nullptr, c.hasScriptType) << what;
        // For these types the null pointer is the whole expected result, and the checks below
        // would dereference it.
        if (scriptType == nullptr)
            continue;
        const ScriptTypeRef expected = ScriptTypeTable::FindByName(c.scriptTypeName);
        ASSERT_TRUE(expected.IsValid()) << what;
        // Index and alias together must match what a lookup by name finds, so the declaration
        // refers to the same table entry and not just to one with an equal name.
        EXPECT_EQ(scriptType->index, expected.index) << what;
        EXPECT_EQ(scriptType->alias, expected.alias) << what;
        EXPECT_EQ(ScriptTypeTable::GetName(*scriptType), c.scriptTypeName) << what;
    }
}

TEST(AttributeDeclaration, ClassAttributeShowsTheMemberOfThatObject)
{
    RaceSki ski;
    ski.grip = 0.75f;
    // Grip is declared for the base record, so this lookup has to go up the type chain.
    Ptr<Attribute> grip = ski.GetAttribute("Grip");
    ASSERT_TRUE(grip);
    EXPECT_EQ(grip->GetName(), "Grip");
    EXPECT_STREQ(grip->GetType().GetName(), "Ro3.AttributeFloat");
    EXPECT_EQ(static_cast<AttributeFloat*>(grip.Get())->Get(), 0.75f);
    // The attribute holds no copy: Set writes straight into the member, as the next check shows.
    static_cast<AttributeFloat*>(grip.Get())->Set(0.5f);
    EXPECT_EQ(ski.grip, 0.5f);
    EXPECT_FALSE(ski.GetAttribute("Nothing"));
    grip = nullptr;
    EXPECT_EQ(ski.grip, 0.5f) << "a bound attribute frees nothing";
}

TEST(AttributeDeclaration, BoolMemberReadsAndWritesExactlyItsByte)
{
    RaceSki ski;
    Ptr<Attribute> waxed = ski.GetAttribute("Waxed");
    ASSERT_TRUE(waxed);
    // Any value but 0 or 1 would do to show the normalising: the stored 7 loads as true and is
    // saved again as 1.
    const std::vector<uint8_t> stored = {7};
    ASSERT_TRUE(LoadValueBytes(*waxed, stored));
    EXPECT_TRUE(ski.waxed);
    EXPECT_EQ(ski.after, 0x5A);
    EXPECT_EQ(SaveValueBytes(*waxed), std::vector<uint8_t>{1});
}

TEST(AttributeDeclaration, InstanceAttributesKeepOrderAndFirstNameWins)
{
    Object object;
    object.AddInstanceAttribute("tag", AttributeInt::TYPE);
    // A second attribute of the same name is kept in the list and counted, but a lookup by name
    // stops at the first, so the int is found and not the string.
    object.AddInstanceAttribute("tag", AttributeString::TYPE);
    // Object is not an attribute type. The entry still takes its place in the list, while
    // GetAttribute returns null for it.
    object.AddInstanceAttribute("typeless", Object::TYPE);
    ASSERT_EQ(object.GetInstanceAttributeQuantity(), 3);
    Array<String> names = object.GetInstanceAttributeNames();
    ASSERT_EQ(names.GetQuantity(), 3);
    EXPECT_EQ(names[1], "tag");
    Ptr<Attribute> found = object.GetAttribute("tag");
    ASSERT_TRUE(found);
    // This is the short type name, unlike the qualified Ro3.AttributeInt that collections write
    // into the stream.
    EXPECT_STREQ(found->GetTypeName(), "int");
    EXPECT_FALSE(object.GetAttribute("typeless"));
    EXPECT_EQ(object.FindInstanceAttribute("tag"), object.GetInstanceAttribute(0));
}

TEST(Attribute, ValueFormsAndDiskSizes)
{
    struct Case {
        const char* what;
        Ptr<Attribute> attribute;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        Ptr<AttributeInt> value(new AttributeInt());
        value->Set(-2);
        // In two's complement -2 is FFFFFFFE, stored with the lowest byte first. The new Ptr adds
        // a reference of its own, which keeps the attribute alive after this block ends.
        cases.push_back({"int", Ptr<Attribute>(value.Get()), {0xFE, 0xFF, 0xFF, 0xFF}});
    }
    {
        Ptr<AttributeDouble> value(new AttributeDouble());
        value->Set(1.0);
        // As a 64-bit IEEE number 1.0 is 3FF0000000000000, so its two nonzero bytes come last.
        cases.push_back({"double", Ptr<Attribute>(value.Get()), {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}});
    }
    {
        Ptr<AttributeString> value(new AttributeString());
        value->CreateValue();
        cases.push_back({"empty string", Ptr<Attribute>(value.Get()), {0, 0, 0, 0}});
    }
    {
        Ptr<AttributeWstring> value(new AttributeWstring());
        value->Set(L"\u00e9");
        // The length prefix counts UTF-8 bytes and not characters: this one letter becomes C3 A9,
        // so the prefix is 2 and the value takes 4 + 2 = 6 bytes.
        cases.push_back({"wide string as UTF-8", Ptr<Attribute>(value.Get()), {2, 0, 0, 0, 0xC3, 0xA9}});
    }
    {
        Ptr<AttributeObject> value(new AttributeObject());
        value->CreateValue();
        cases.push_back({"null object", Ptr<Attribute>(value.Get()), {0, 0, 0, 0}});
    }
    {
        Ptr<AttributeMatrix3f> value(new AttributeMatrix3f());
        value->CreateValue();
        // CreateValue must hand out zeroed storage, or the nine floats would not save as 36 zero
        // bytes.
        cases.push_back({"fresh matrix", Ptr<Attribute>(value.Get()), std::vector<uint8_t>(36, 0)});
    }
    {
        Ptr<AttributeQuaternionf> value(new AttributeQuaternionf());
        const Quaternionf q(1.0f, 0.5f, 0.25f, 0.125f);
        value->CreateValue();
        std::memcpy(value->GetValuePointer(), &q, 16);
        ObjectFileBytes expected;
        // The quaternion is built with w = 1.0 as the first argument, but the saved form puts it
        // behind x, y and z.
        for (float component : {0.5f, 0.25f, 0.125f, 1.0f})
            expected.F32(component);
        cases.push_back({"quaternion stored x y z w", Ptr<Attribute>(value.Get()), expected.data});
    }
    for (Case& c : cases) {
        EXPECT_EQ(c.attribute->GetValueDiskSize(), static_cast<int32_t>(c.bytes.size())) << c.what;
        EXPECT_EQ(SaveValueBytes(*c.attribute), c.bytes) << c.what;
        // Loading the bytes back into a fresh attribute of the type gives them again.
        Ptr<Attribute> copy(static_cast<Attribute*>(Object::NewFromRtti(c.attribute->GetType())));
        ASSERT_TRUE(copy) << c.what;
        // Gives the copy storage of its own before anything is loaded into it.
        copy->CreateValue();
        EXPECT_TRUE(LoadValueBytes(*copy, c.bytes)) << c.what;
        EXPECT_EQ(SaveValueBytes(*copy), c.bytes) << c.what;
    }
}

TEST(Attribute, CopyValueFromNeedsTheSamePlainType)
{
    AttributeInt integer;
    AttributeFloat real;
    integer.Set(3);
    real.Set(1.5f);
    // A value of another type is ignored and not converted: 1.5 does not become 1, and the int
    // keeps its 3.
    integer.CopyValueFrom(real);
    EXPECT_EQ(integer.Get(), 3);
    AttributeInt other;
    other.Set(8);
    integer.CopyValueFrom(other);
    EXPECT_EQ(integer.Get(), 8);

    AttributeString text;
    AttributeString source;
    text.Set("kept");
    source.Set("new");
    // Equal types are not enough for strings: the copy does nothing and the old text stays.
    text.CopyValueFrom(source);
    EXPECT_EQ(text.Get(), "kept");

    AttributeVector3f vector3;
    AttributeVector2f vector2;
    vector3.CreateValue();
    vector2.CreateValue();
    const Vector3f v(1, 2, 3);
    vector3.SetValue(&v);
    // The shorter vector stays at the (0, 0) it got from CreateValue; copying the leading floats
    // of (1, 2, 3) would have made it (1, 2).
    vector2.CopyValueFrom(vector3);
    EXPECT_EQ(*static_cast<Vector2f*>(vector2.GetValuePointer()), Vector2f(0, 0));
}

TEST(Attribute, IsEqualValueComparesValues)
{
    AttributeInt a;
    AttributeInt b;
    a.Set(4);
    b.Set(4);
    EXPECT_TRUE(a.IsEqualValue(b));
    b.Set(5);
    EXPECT_FALSE(a.IsEqualValue(b));
    AttributeFloat f;
    f.Set(0.0f);
    // Comparing with an attribute of another type is permitted and gives false.
    EXPECT_FALSE(a.IsEqualValue(f));
    AttributeString s1;
    AttributeString s2;
    s1.Set("x");
    s2.Set("x");
    // The two attributes are separate objects, so equality rests on their text and not on where it
    // is kept.
    EXPECT_TRUE(s1.IsEqualValue(s2));
    s2.Set("y");
    EXPECT_FALSE(s1.IsEqualValue(s2));
}

TEST(Attribute, QuaternionAndMatrixSetValueShowTheGivenValue)
{
    AttributeMatrix3f matrix;
    matrix.CreateValue();
    Matrix3f outside(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // SetValue makes the attribute refer to the caller's matrix and give up ownership; nothing is
    // copied. The matrix therefore has to outlive the attribute's use of it.
    matrix.SetValue(&outside);
    EXPECT_EQ(matrix.GetValuePointer(), &outside);
    EXPECT_FALSE(matrix.OwnsStorage());
    // Changed after SetValue, so finding 42 in the saved bytes proves that the attribute reads the
    // outside matrix at the time of saving.
    outside.m[0] = 42.0f;
    ObjectFileBytes expected;
    for (float value : {42.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f})
        expected.F32(value);
    EXPECT_EQ(SaveValueBytes(matrix), expected.data);
}

TEST(AttributeObject, HoldsACountedReferenceAndRefusesWrongTypes)
{
    Ptr<Object> target(new Object());
    {
        AttributeObject attribute;
        attribute.SetObject(target.Get());
        // One reference belongs to the local pointer and one to the attribute.
        EXPECT_EQ(target->GetReferenceCount(), 2);
        attribute.SetPointeeType(&SampleNode::TYPE);
        LogCapture log;
        // The object accepted a moment ago no longer fits the required type. The attribute does
        // not keep its former reference: it ends up holding null, the count drops from 2 to 1, and
        // one message is logged.
        attribute.SetObject(target.Get());
        EXPECT_EQ(attribute.GetObject(), nullptr);
        EXPECT_EQ(target->GetReferenceCount(), 1);
        EXPECT_EQ(log.Count(L"is a Ro3.Object, not a Test.Node"), 1);
        Ptr<SampleNode> node(new SampleNode());
        attribute.SetObject(node.Get());
        EXPECT_EQ(attribute.GetObject(), node.Get());
    }
    // The attribute is destroyed by now. It had already given up this object, so a second release
    // would make the count wrong.
    EXPECT_EQ(target->GetReferenceCount(), 1);
}

TEST(AttributeArray, BoundIntArrayForm)
{
    SampleEverything owner;
    for (int32_t value : {5, 6, 7})
        owner.times.Append(value);
    Ptr<Attribute> times = owner.GetAttribute("times");
    ASSERT_TRUE(times);
    ObjectFileBytes expected;
    // The bound form is a flag byte of 0, a 32-bit count, the element type name once, and then the
    // bare values.
    expected.U8(0);
    expected.I32(3);
    expected.Str("Ro3.AttributeInt");
    for (int32_t value : {5, 6, 7})
        expected.I32(value);
    // 1 for the flag, 4 for the count, 4 + 16 for the type name and 3 * 4 for the values make 37.
    EXPECT_EQ(times->GetValueDiskSize(), 37);
    EXPECT_EQ(SaveValueBytes(*times), expected.data);

    SampleEverything reader;
    // Loading a bound array replaces its content, so this 99 must be gone and three elements
    // remain, not four.
    reader.times.Append(99);
    Ptr<Attribute> readerTimes = reader.GetAttribute("times");
    ASSERT_TRUE(LoadValueBytes(*readerTimes, expected.data));
    ASSERT_EQ(reader.times.GetQuantity(), 3);
    EXPECT_EQ(reader.times[0], 5);
    EXPECT_EQ(reader.times[2], 7);
    EXPECT_FALSE(readerTimes->OwnsStorage()) << "the stored flag never changes ownership";
}

TEST(AttributeArray, EmptyBoundArrayEmptiesTheMember)
{
    SampleEverything writer;
    // The temporary pointer returned by GetAttribute lives until the end of the whole expression,
    // which is long enough for the save.
    std::vector<uint8_t> bytes = SaveValueBytes(*writer.GetAttribute("times"));
    ObjectFileBytes expected;
    expected.U8(0);
    expected.I32(0);
    // The element type name is written even when no elements follow.
    expected.Str("Ro3.AttributeInt");
    EXPECT_EQ(bytes, expected.data);
    SampleEverything reader;
    reader.times.Append(1);
    ASSERT_TRUE(LoadValueBytes(*reader.GetAttribute("times"), bytes));
    // A stored count of 0 is a real value: it clears the element that was there before.
    EXPECT_EQ(reader.times.GetQuantity(), 0);
}

TEST(AttributeArray, ElementsOfAnotherTypeAreSkipped)
{
    ObjectFileBytes stored;
    stored.U8(0);
    stored.I32(2);
    stored.Str("Ro3.AttributeDouble");
    stored.F64(1.0);
    stored.F64(2.0);
    SampleEverything reader;
    reader.times.Append(3);
    LogCapture log;
    // A mismatch of types does not fail the load. The helper also demands that every byte is used,
    // so the 16 bytes of doubles must have been stepped over, which keeps whatever follows in a
    // file readable.
    EXPECT_TRUE(LoadValueBytes(*reader.GetAttribute("times"), stored.data));
    ASSERT_EQ(reader.times.GetQuantity(), 1);
    EXPECT_EQ(reader.times[0], 3);
    EXPECT_EQ(log.Count(L"stored elements of type Ro3.AttributeDouble do not fit 'times'"), 1);
}

TEST(AttributeDoubleLinkedList, LoadingAppendsInFileOrder)
{
    ObjectFileBytes stored;
    stored.U8(0);
    stored.I32(2);
    stored.Str("Ro3.AttributeString");
    stored.Str("x");
    stored.Str("yz");
    SampleEverything reader;
    // A bound list is not cleared by a load, unlike a bound array: this entry stays first and the
    // two stored ones follow it.
    reader.notes.Append("kept");
    ASSERT_TRUE(LoadValueBytes(*reader.GetAttribute("notes"), stored.data));
    ASSERT_EQ(reader.notes.GetQuantity(), 3);
    EXPECT_EQ(*reader.notes.GetFirst(), "kept");
    // GetNext carries on from the place that GetFirst set and moves it, so these calls depend on
    // their order.
    EXPECT_EQ(*reader.notes.GetNext(), "x");
    EXPECT_EQ(*reader.notes.GetNext(), "yz");
}

TEST(AttributeHashTable, BoundEntriesRoundTrip)
{
    SampleEverything writer;
    writer.scores.Insert("alpha", 1);
    writer.scores.Insert("beta", 2);
    std::vector<uint8_t> bytes = SaveValueBytes(*writer.GetAttribute("scores"));
    // The fixed part alone takes 13 bytes: flag 1, count 4 and the length prefixes of two type
    // names, 4 each.
    ASSERT_GE(bytes.size(), 13u);
    SampleEverything reader;
    // The key is also in the stored bytes, so loading must overwrite the 9 with 2 and leave two
    // entries, not three.
    reader.scores.Insert("beta", 9);
    ASSERT_TRUE(LoadValueBytes(*reader.GetAttribute("scores"), bytes));
    EXPECT_EQ(reader.scores.GetCount(), 2);
    ASSERT_NE(reader.scores.Find("alpha"), nullptr);
    EXPECT_EQ(*reader.scores.Find("alpha"), 1);
    EXPECT_EQ(*reader.scores.Find("beta"), 2);
    // Flag, count, the two qualified type names, then the entries.
    const int32_t expectedSize =
        13 + 19 + 16 + (4 + 5 + 4) + (4 + 4 + 4);
    // The names Ro3.AttributeString and Ro3.AttributeInt have 19 and 16 characters. Each entry is
    // a length, the key's characters and a 4-byte value, so the sum is 13 + 19 + 16 + 13 + 12 =
    // 73. The size does not depend on the order in which the table writes its entries.
    EXPECT_EQ(static_cast<int32_t>(bytes.size()), expectedSize);
}

TEST(AttributeHashTable, OwnedEntriesRoundTripAndEqualKeysReplace)
{
    AttributeHashTable table;
    table.CreateValue();
    // The second round brings a new key object with the same text. Keys are matched by value, so
    // 11 replaces 10 and the quantity stays at 1.
    for (int round = 0; round < 2; ++round) {
        Ptr<AttributeString> key(new AttributeString());
        key->Set("k");
        Ptr<AttributeInt> value(new AttributeInt());
        value->Set(10 + round);
        // The local pointers end with the round, so the table has to hold references of its own to
        // key and value.
        table.GetOwnedTable()->Insert(key.Get(), value.Get());
    }
    ASSERT_EQ(table.GetQuantity(), 1);
    std::vector<uint8_t> bytes = SaveValueBytes(table);
    AttributeHashTable copy;
    copy.CreateValue();
    ASSERT_TRUE(LoadValueBytes(copy, bytes));
    ASSERT_EQ(copy.GetQuantity(), 1);
    AttributeString probe;
    probe.Set("k");
    // The probe is yet another key object, so the loaded entry is found through its text.
    Attribute* found = copy.GetOwnedTable()->Find(probe);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(static_cast<AttributeInt*>(found)->Get(), 11);
}

TEST(AttributeSet, OwnedSetTakesTheElementsOfABoundForm)
{
    ObjectFileBytes stored;
    stored.U8(0);
    stored.I32(2);
    stored.Str("Ro3.AttributeInt");
    stored.I32(4);
    stored.I32(5);
    AttributeSet set;
    set.CreateValue();
    // The stored flag of 0 does not turn the set into a bound one; it builds an attribute of its
    // own for each bare value.
    ASSERT_TRUE(LoadValueBytes(set, stored.data));
    ASSERT_EQ(set.GetQuantity(), 2);
    EXPECT_EQ(static_cast<AttributeInt*>(set.GetElement(1).Get())->Get(), 5);
    // Saved back in the owned form: a type name before every element.
    ObjectFileBytes owned;
    // The flag is now 1 although 0 was loaded: the form follows the collection that saves, not the
    // bytes it was filled from.
    owned.U8(1);
    owned.I32(2);
    owned.Str("Ro3.AttributeInt");
    owned.I32(4);
    owned.Str("Ro3.AttributeInt");
    owned.I32(5);
    EXPECT_EQ(SaveValueBytes(set), owned.data);
}

TEST(AttributeCollection, ValuesNestedPastTheCapFailTheLoad)
{
    // One instance attribute whose owned container holds one container of the
    // same kind, and so on, the innermost empty.
    struct Case {
        const char* typeName;
        int32_t levels;
        bool loads;
    };
    const int32_t cap = Stream::MAX_VALUE_NESTING;
    // The pair cap and cap + 1 pins the limit to the exact level, and 40000 shows that far deeper
    // input ends in the same orderly failure.
    const Case cases[] = {
        {"Ro3.AttributeArray", cap, true},
        {"Ro3.AttributeArray", cap + 1, false},
        {"Ro3.AttributeArray", 40000, false},
        {"Ro3.AttributeDoubleLinkedList", cap, true},
        {"Ro3.AttributeDoubleLinkedList", 40000, false},
        {"Ro3.AttributeSet", cap + 1, false},
        {"Ro3.AttributeHashTable", cap, true},
        {"Ro3.AttributeHashTable", cap + 1, false},
        {"Ro3.AttributeHashTable", 40000, false},
    };
    for (const Case& c : cases) {
        const bool table = std::strcmp(c.typeName, "Ro3.AttributeHashTable") == 0;
        ObjectFileBytes file;
        file.Header(1, 10);
        file.I32(0);
        file.I32(0);
        file.I32(0);
        file.Str("Top Level");
        file.Str("Ro3.Object");
        file.U32(1);
        file.Str("deep");
        file.I32(1);
        file.Str("nested");
        file.Str(c.typeName);
        // Each round opens one container with the owned flag, a count of 1 and the type name of
        // the next container inside it. With three levels the loop runs twice, and the empty
        // container written after it is the third.
        for (int32_t level = 1; level < c.levels; ++level) {
            file.U8(1);
            file.I32(1);
            // A table entry is a key followed by a value, so an int key has to come before the
            // nested table.
            if (table) {
                file.Str("Ro3.AttributeInt");
                file.I32(level);
            }
            file.Str(c.typeName);
        }
        file.U8(1);
        file.I32(0);
        const std::string what = std::string(c.typeName) + " x " + std::to_string(c.levels);
        // Taken before loading and compared after the inner block has released the result, so
        // objects left over from a load that failed halfway would be noticed.
        const int32_t live = Object::GetLiveObjectCount();
        LogCapture log;
        {
            LoadedObjects loaded = LoadObjects(file.data);
            EXPECT_EQ(loaded.loaded, c.loads) << what;
            if (c.loads) {
                // Every level came back, and saves to the same bytes.
                ASSERT_EQ(loaded.topLevel.size(), 1u) << what;
                EXPECT_EQ(SaveOne(loaded.topLevel[0].Get()).size(), file.data.size()) << what;
            }
        }
        // One message is expected for the whole load, not one for each enclosing level that fails
        // with it.
        EXPECT_EQ(log.Count(std::string("Stream::Load: ") + c.typeName + " values nest deeper than " +
                            std::to_string(cap) + " levels"),
                  c.loads ? 0 : 1)
            << what;
        EXPECT_EQ(Object::GetLiveObjectCount(), live) << what;
    }
}

TEST(AttributeCollection, ElementTypeNames)
{
    SampleEverything owner;
    Ptr<Attribute> points = owner.GetAttribute("points");
    Ptr<Attribute> ids = owner.GetAttribute("ids");
    ASSERT_TRUE(points);
    ASSERT_TRUE(ids);
    EXPECT_STREQ(static_cast<AttributeCollection*>(points.Get())->GetElementTypeName(), "Ro3.AttributeVector3f");
    EXPECT_EQ(static_cast<AttributeCollection*>(points.Get())->GetElementRtti(), &AttributeVector3f::TYPE);
    EXPECT_STREQ(static_cast<AttributeCollection*>(ids.Get())->GetElementTypeName(), "Ro3.AttributeInt");
    Ptr<Attribute> scores = owner.GetAttribute("scores");
    // A hash table has a key type and a value type, and it reports null in place of a single
    // element type.
    EXPECT_EQ(static_cast<AttributeCollection*>(scores.Get())->GetElementRtti(), nullptr);
}

} // namespace AttributeTestLocal
