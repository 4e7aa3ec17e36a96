/*
 * Checks the object file format and the Stream class that reads and writes it. Some tests build
 * files by hand with ObjectFileBytes and compare them byte for byte with what Stream saves, or
 * load them to reach old versions and damaged content. Others save objects and load them back.
 * Loading works in two steps: Load makes the objects and notes the ids of their pointers, and a
 * link step then turns the ids into pointers, with a StreamGroup when they lead into other parts.
 * Many tests compare the count of live objects to show that failures release what they made.
 */
#include "core/objects/Stream.h"

#include "core/codecs/Crc32.h"
#include "core/objects/StreamGroup.h"
#include "support/LogCapture.h"
#include "support/ObjectFileBytes.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/ObjectFileSamples.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace StreamTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// The head of a hand-made file: header, size flag (from 1.7), no external
// references, and (from 1.4) the definition of Test.Node's two attributes.
ObjectFileBytes NodeFileHead(int minor, bool sizeFlag = false)
{
    // For minor version 7 and up the class definitions start at byte 37: 29 bytes of header, 4 of
    // size flag and 4 of external count. Tests that need external references of their own copy
    // this head from byte 37 on.
    ObjectFileBytes file;
    file.Header(1, minor);
    if (minor >= 7)
        file.I32(sizeFlag ? 1 : 0);
    file.I32(0);
    // The two attributes are stored with the indexes 0 and 1, the int first and the object pointer
    // second. Records built on this head must give their values in that order.
    if (minor >= 4) {
        file.I32(1);
        file.Str("Test.Node");
        file.I32(2);
        file.Str("Ro3.AttributeInt");
        file.I32(0);
        file.U8(2);
        file.Str("Ro3.AttributeObject");
        file.I32(1);
        file.U8(2);
    }
    return file;
}

} // namespace

TEST(StreamVersion, FromHeaderReadsMajorAndTwoMinorDigits)
{
    struct Case {
        const char* text;
        int major;
        int minor;
        bool valid;
    };
    // The character between major and minor is not checked, so "1x07" reads as 1.7. Major 0 is
    // parsed but not valid, while a wrong text gives -1 for both numbers.
    const Case cases[] = {
        {"Dovel Quarn Object File 1.10", 1, 10, true},
        {"Dovel Quarn Object File 1.04", 1, 4, true},
        {"Dovel Quarn Object File 1x07", 1, 7, true},
        {"Dovel Quarn Object File 0.10", 0, 10, false},
        {"Dovel Quarn Object Fil! 1.10", -1, -1, false},
    };
    for (const Case& c : cases) {
        // The array starts as zeros and only 28 characters are copied, which leaves the
        // terminating zero in the 29th byte.
        uint8_t header[29] = {};
        std::memcpy(header, c.text, 28);
        const StreamVersion version = StreamVersion::FromHeader(header, 29);
        EXPECT_EQ(version.GetMajor(), c.major) << c.text;
        EXPECT_EQ(version.GetMinor(), c.minor) << c.text;
        EXPECT_EQ(version.IsValid(), c.valid) << c.text;
    }
    // The same text with 'X' where the terminating zero belongs. The header counts as valid only
    // with that zero in place.
    uint8_t unterminated[29];
    std::memcpy(unterminated, "Dovel Quarn Object File 1.10X", 29);
    EXPECT_FALSE(StreamVersion::FromHeader(unterminated, 29).IsValid());
    // Versions compare as numbers: 4 is less than 10, although "1.4" would sort after "1.10" as
    // text.
    EXPECT_TRUE(StreamVersion(1, 4) < StreamVersion(1, 10));
}

TEST(StreamLink, GetNextGivesIdsInOrderThenRepeatsTheLast)
{
    StreamLink link(nullptr);
    // A link that holds no ids gives 0, the id of a null pointer.
    EXPECT_EQ(link.GetNext(), 0u);
    link.Add(5);
    link.Add(9);
    // Two ids were added and four are asked for. The last id repeats, and the extra calls do not
    // move the cursor beyond the end, which is why an id added later is still found.
    const uint32_t expected[] = {5, 9, 9, 9};
    for (uint32_t id : expected)
        EXPECT_EQ(link.GetNext(), id);
    // An id added after the cursor ran past the end is the next one given.
    link.Add(12);
    EXPECT_EQ(link.GetNext(), 12u);
    EXPECT_EQ(link.GetNext(), 12u);
}

TEST(Stream, SingleObjectLayoutByteForByte)
{
    Ptr<Object> object(new Object());
    object->SetName("node");
    const std::vector<uint8_t> saved = SaveOne(object.Get());

    ObjectFileBytes expected;
    expected.Header(1, 10);
    expected.I32(0); // size flag
    expected.I32(0); // external references
    expected.I32(0); // class definitions
    expected.Str("Top Level");
    // The record's hash starts after the "Top Level" mark, so the mark has no influence on the id.
    const size_t start = expected.Position();
    expected.Str("Ro3.Object");
    // Leaves room for the id and remembers where it is. The hash has to be taken while this field
    // is still zero, because the id is that hash.
    const size_t id = expected.Pointer();
    expected.Str("node");
    expected.I32(0); // instance attributes
    expected.Patch(id, expected.RecordId(start, expected.Position()));

    // Adds up to 84 bytes: 41 for the head, 13 for the mark, 14 for the type name, 4 for the id, 8
    // for the name and 4 for the attribute count. Each string has a 4-byte length in front.
    EXPECT_EQ(saved.size(), 29u + 4 + 4 + 4 + 13 + (4 + 10) + 4 + (4 + 4) + 4);
    EXPECT_EQ(saved, expected.data);
}

TEST(Stream, AttributesPointersAndIdsByteForByte)
{
    Ptr<SampleNode> a(new SampleNode());
    Ptr<SampleNode> b(new SampleNode());
    a->SetName("a");
    a->count = 5;
    // Only "a" is handed to SaveOne. "b" gets into the file through this pointer and therefore
    // carries no "Top Level" mark.
    a->next = b;
    b->SetName("b");
    b->count = 6;
    const std::vector<uint8_t> saved = SaveOne(a.Get());

    ObjectFileBytes expected;
    expected.Header(1, 10);
    expected.I32(0);
    expected.I32(0);
    // One definition serves both objects, since they are of the same class.
    expected.I32(1);
    expected.Str("Test.Node");
    expected.I32(2);
    expected.Str("Ro3.AttributeInt");
    expected.I32(0);
    expected.U8(2);
    expected.Str("Ro3.AttributeObject");
    expected.I32(1);
    expected.U8(2);
    // b is registered through a's attribute before a itself, so it comes first.
    const size_t startB = expected.Position();
    expected.Str("Test.Node");
    const size_t idB = expected.Pointer();
    expected.Str("b");
    expected.I32(6);
    expected.Pointer(); // b.next: null stays 0
    expected.I32(0);
    const uint32_t hashB = expected.RecordId(startB, expected.Position());
    expected.Str("Top Level");
    const size_t startA = expected.Position();
    expected.Str("Test.Node");
    const size_t idA = expected.Pointer();
    expected.Str("a");
    expected.I32(5);
    // The pointer to "b" is left at zero as well until the hash of "a" has been taken, so an id
    // does not depend on the ids of the objects it points to.
    const size_t nextA = expected.Pointer();
    expected.I32(0);
    const uint32_t hashA = expected.RecordId(startA, expected.Position());
    // Patching comes last: filling in any of these fields earlier would change the bytes that the
    // hashes are taken over.
    expected.Patch(idB, hashB);
    expected.Patch(idA, hashA);
    expected.Patch(nextA, hashB);
    // With equal hashes the second record would be given the next free id, and the plain hashes
    // patched in above would not be what the stream writes.
    ASSERT_NE(hashA, hashB);
    EXPECT_EQ(saved, expected.data);
}

TEST(Stream, DerivedClassValuesByteForByteMostDerivedFirst)
{
    Ptr<SampleLeaf> leaf(new SampleLeaf());
    leaf->SetName("leaf");
    leaf->count = 3;
    // One half has an exact float representation, so the bytes and the value read back can be
    // compared without a tolerance.
    leaf->weight = 0.5f;

    ObjectFileBytes expected;
    expected.Header(1, 10);
    expected.I32(0);
    expected.I32(0);
    // Both classes of the chain define their attributes, the object's own first.
    expected.I32(2);
    expected.Str("Test.Leaf");
    expected.I32(1);
    expected.Str("Ro3.AttributeFloat");
    // Attribute indexes start again from 0 for each class of the chain.
    expected.I32(0);
    expected.U8(2);
    expected.Str("Test.Node");
    expected.I32(2);
    expected.Str("Ro3.AttributeInt");
    expected.I32(0);
    expected.U8(2);
    expected.Str("Ro3.AttributeObject");
    expected.I32(1);
    expected.U8(2);
    expected.Str("Top Level");
    const size_t start = expected.Position();
    expected.Str("Test.Leaf");
    const size_t id = expected.Pointer();
    expected.Str("leaf");
    // The values: the leaf's weight, then the node's count and next.
    expected.F32(0.5f);
    expected.I32(3);
    expected.Pointer();
    expected.I32(0);
    expected.Patch(id, expected.RecordId(start, expected.Position()));
    EXPECT_EQ(SaveOne(leaf.Get()), expected.data);

    // The reader takes them in the same order.
    Ptr<Object> loaded = LoadOne(expected.data);
    // As gives null when the loaded object is not of the class asked for, so the type is checked
    // before any member is read.
    SampleLeaf* copy = As<SampleLeaf>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->weight, 0.5f);
    EXPECT_EQ(copy->count, 3);
    EXPECT_EQ(copy->next.Get(), nullptr);
}

TEST(Stream, SaveAfterLoadingAnOldFileWritesTheCurrentLayout)
{
    // Version 1.1: no class definitions or values, an extra int32 after the name.
    ObjectFileBytes file = NodeFileHead(1);
    // The extra 77 after the name belongs to this old layout. It must not turn up in the new file.
    file.Str("Top Level");
    file.Str("Test.Node");
    file.U32(100);
    file.Str("old");
    file.I32(77);
    Stream stream;
    ASSERT_TRUE(stream.Load(file.data.data(), static_cast<int32_t>(file.data.size())));
    ASSERT_TRUE(stream.LinkOnly());
    // The value is the major number times 100 plus the minor number, so 1.1 gives 101 and 1.10
    // gives 110.
    ASSERT_EQ(stream.GetVersion().GetValue(), 101);
    ASSERT_EQ(stream.GetTopLevelQuantity(), 1);

    // The top-level objects stay in the stream after this call: Save writes them, and the last
    // check still fetches one.
    stream.RemoveAll();
    uint8_t* buffer = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(stream.Save(buffer, size));
    const std::vector<uint8_t> saved(buffer, buffer + size);
    delete[] buffer;
    EXPECT_EQ(stream.GetVersion().GetValue(), 110);
    ASSERT_GE(saved.size(), 29u);
    // The length 29 makes the compared text include the terminating zero of the header.
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 29), std::string("Dovel Quarn Object File 1.10", 29));
    // The same bytes as a fresh stream writes for the object.
    EXPECT_EQ(saved, SaveOne(stream.GetTopLevel(0)));
}

TEST(Stream, IdenticalRecordsGetConsecutiveIds)
{
    Ptr<Object> first(new Object());
    Ptr<Object> second(new Object());
    first->SetName("twin");
    second->SetName("twin");
    const std::vector<uint8_t> saved = SaveObjects({first.Get(), second.Get()});
    // Two records of 13 + 14 + 4 + 8 + 4 bytes each after the 41-byte head.
    const size_t recordSize = 13 + 14 + 4 + 8 + 4;
    ASSERT_EQ(saved.size(), 41 + 2 * recordSize);
    uint32_t id1 = 0;
    uint32_t id2 = 0;
    // The id follows the mark and the type name, so the first one lies at byte 68 and the second
    // at byte 111.
    std::memcpy(&id1, saved.data() + 41 + 13 + 14, 4);
    std::memcpy(&id2, saved.data() + 41 + recordSize + 13 + 14, 4);
    // Both records have the same bytes and so the same hash. The second object finds that number
    // taken and moves up by one.
    EXPECT_EQ(id2, id1 + 1);
}

TEST(Stream, IdsOfRecordsWithEqualAndNeighbouringHashesFollowTheWalk)
{
    // The records of objects named "cruqhm" and "dbtup" hash to neighbouring
    // values, so their ids compete for the same run of numbers.
    const std::vector<std::string> names = {"cruqhm", "cruqhm", "dbtup", "cruqhm", "dbtup", "twin",
                                            "dbtup",  "twin",   "cruqhm", "twin",  "dbtup"};
    // Rebuilds the record as the stream hashes it, with the id field still zero and no mark in
    // front.
    auto recordHash = [](const std::string& name) {
        ObjectFileBytes record;
        record.Str("Ro3.Object");
        record.Pointer();
        record.Str(name);
        record.I32(0);
        return record.RecordId(0, record.Position());
    };
    // The names were picked for this property. If the record layout or the hash changes, the test
    // stops here and does not go on checking ids that no longer compete.
    ASSERT_EQ(recordHash("dbtup"), recordHash("cruqhm") + 1);

    // The rule: from the hash upwards to the first id not given yet.
    std::vector<uint32_t> expected;
    std::set<uint32_t> given;
    for (const std::string& name : names) {
        // Zero is passed over because it stands for a null pointer. With h as the hash of
        // "cruqhm", the first four names get h, h+1, h+2 and h+3: "dbtup" starts at h+1, finds it
        // taken and moves on.
        uint32_t id = recordHash(name);
        while (id == 0 || given.count(id) != 0)
            ++id;
        given.insert(id);
        expected.push_back(id);
    }

    std::vector<Ptr<Object>> objects;
    std::vector<Object*> roots;
    for (const std::string& name : names) {
        objects.emplace_back(new Object());
        objects.back()->SetName(name.c_str());
        roots.push_back(objects.back().Get());
    }
    const std::vector<uint8_t> saved = SaveObjects(roots);
    ASSERT_FALSE(saved.empty());
    // Each record: the top-level mark, the type name, the id, the name and an
    // empty instance attribute count.
    std::vector<uint32_t> ids;
    // The head of a file without external references and class definitions is 41 bytes long.
    size_t position = 41;
    for (const std::string& name : names) {
        ASSERT_LE(position + 13 + 14 + 4, saved.size());
        uint32_t id = 0;
        std::memcpy(&id, saved.data() + position + 13 + 14, 4);
        ids.push_back(id);
        // The step depends on the name: a "cruqhm" record takes 45 bytes and a "twin" record 43.
        position += 13 + 14 + 4 + 4 + name.size() + 4;
    }
    // Ending exactly at the end of the file confirms that each id was read from the right place.
    EXPECT_EQ(position, saved.size());
    EXPECT_EQ(ids, expected);
}

TEST(Stream, RoundTripRestoresEveryAttributeTypeAndPointer)
{
    std::vector<uint8_t> saved;
    {
        // The scene lives only in this block, so the loaded objects are compared with fixed values
        // and cannot share anything with the originals.
        std::vector<Ptr<Object>> scene = MakeSampleScene();
        std::vector<Object*> roots;
        for (Ptr<Object>& object : scene)
            roots.push_back(object.Get());
        saved = SaveObjects(roots);
    }
    ASSERT_FALSE(saved.empty());
    const int32_t liveBefore = Object::GetLiveObjectCount();
    {
        LoadedObjects loaded = LoadObjects(saved);
        ASSERT_TRUE(loaded.loaded);
        ASSERT_TRUE(loaded.linked);
        // Top-level objects come in file order, which is registration order: the
        // first node is reached through the everything-object's attributes.
        ASSERT_EQ(loaded.topLevel.size(), 3u);
        SampleNode* first = As<SampleNode>(loaded.topLevel[0]);
        SampleEverything* everything = As<SampleEverything>(loaded.topLevel[1]);
        SampleHolder* holder = As<SampleHolder>(loaded.topLevel[2]);
        ASSERT_NE(everything, nullptr);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(holder, nullptr);

        EXPECT_EQ(everything->GetName(), "everything");
        EXPECT_EQ(everything->number, -7);
        EXPECT_EQ(everything->width, 1.25f);
        EXPECT_EQ(everything->time, 1234.5);
        EXPECT_TRUE(everything->open);
        EXPECT_EQ(everything->label, "gate");
        EXPECT_EQ(everything->title, L"Caf\u00e9");
        EXPECT_EQ(everything->size, Vector2f(1, 2));
        EXPECT_EQ(everything->position, Vector3f(3, 4, 5));
        EXPECT_EQ(everything->rotation, Quaternionf(1.0f, 0.5f, 0.25f, 0.125f));
        EXPECT_EQ(everything->frame, Matrix3f(1, 2, 3, 4, 5, 6, 7, 8, 9));
        ASSERT_EQ(everything->times.GetQuantity(), 3);
        EXPECT_EQ(everything->times[2], 7);
        ASSERT_EQ(everything->names.GetQuantity(), 2);
        EXPECT_EQ(everything->names[1], "bc");
        ASSERT_EQ(everything->points.GetQuantity(), 1);
        EXPECT_EQ(everything->points[0], Vector3f(1, 2, 3));
        ASSERT_EQ(everything->ids.GetQuantity(), 2);
        EXPECT_TRUE(everything->ids.Contains(11));
        EXPECT_TRUE(everything->ids.Contains(12));
        ASSERT_EQ(everything->notes.GetQuantity(), 2);
        // GetFirst sets the list's cursor and GetNext moves it on, so the two calls must stay in
        // this order.
        EXPECT_EQ(*everything->notes.GetFirst(), "one");
        EXPECT_EQ(*everything->notes.GetNext(), "two");
        ASSERT_EQ(everything->scores.GetCount(), 2);
        ASSERT_NE(everything->scores.Find("beta"), nullptr);
        EXPECT_EQ(*everything->scores.Find("beta"), 2);

        // Pointers: the chain first -> second -> leaf, the array with a null
        // entry, a hash table value, the holder's class data and the leaf.
        SampleNode* second = first->next.Get();
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->GetName(), "second");
        ASSERT_EQ(everything->links.GetQuantity(), 2);
        EXPECT_EQ(everything->links[0].Get(), first);
        EXPECT_EQ(everything->links[1].Get(), nullptr);
        ASSERT_NE(everything->owners.Find(4), nullptr);
        EXPECT_EQ(everything->owners.Find(4)->Get(), second);
        EXPECT_EQ(holder->held.Get(), second);
        // The target is held as a more general type, so it is wrapped in a Ptr and checked for
        // being a leaf.
        SampleLeaf* leaf = As<SampleLeaf>(Ptr<Object>(everything->target.Get()));
        ASSERT_NE(leaf, nullptr);
        // The same leaf is reached by two ways, from the everything-object and from the second
        // node. Equal addresses show that it was loaded once and shared.
        EXPECT_EQ(second->next.Get(), leaf);
        EXPECT_EQ(leaf->count, 3);
        EXPECT_EQ(leaf->weight, 0.5f);
        EXPECT_EQ(leaf->next.Get(), nullptr);

        // Saving the loaded objects again gives the same bytes.
        EXPECT_EQ(SaveObjects({everything, first, holder}), saved);
    }
    EXPECT_EQ(Object::GetLiveObjectCount(), liveBefore);
}

namespace {

// Keeps every name its SetName was given and the name it held once the base
// had set it, as the scene's elements rename their profiling nodes there.
class NameWatcher : public Object {
public:
    // The type has its own name, so the record in the file leads to this class's factory and not
    // to that of the base.
    inline static Rtti TYPE{"Test.NameWatcher", &Object::TYPE};
    const Rtti& GetType() const override { return TYPE; }
    // The factory the test adds to Object, through which a load makes a watcher.
    static Object* Make() { return new NameWatcher(); }

    // Notes the argument before the base call and the stored name after it, so a name that was cut
    // short or changed on the way can be told apart from one that was passed wrongly. Lengths are
    // given explicitly, so the whole text is copied.
    void SetName(const String& name) override
    {
        given.emplace_back(name.GetText(), static_cast<size_t>(name.GetLength()));
        Object::SetName(name);
        held.emplace_back(GetName().GetText(), static_cast<size_t>(GetName().GetLength()));
    }

    std::vector<std::string> given;
    std::vector<std::string> held;
};

} // namespace

TEST(Stream, LoadedNamesReachTheSetNameOverrideOnce)
{
    // Has to run before the first load, because a type without a factory is refused.
    Object::AddFactory(NameWatcher::TYPE, &NameWatcher::Make);
    // A short name, one of 300 characters and an empty one. Even the empty name must reach the
    // override.
    const std::string names[] = {"gate", std::string(300, 'x'), ""};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        Ptr<NameWatcher> saved(new NameWatcher());
        saved->SetName(String(static_cast<int32_t>(name.size()), name.data()));
        Ptr<Object> loaded = LoadOne(SaveOne(saved.Get()));
        ASSERT_TRUE(loaded);
        ASSERT_EQ(&loaded->GetType(), &NameWatcher::TYPE);
        const auto& watcher = static_cast<const NameWatcher&>(*loaded);
        // The loaded watcher is a new object, so its list does not contain the call made on the
        // saved one. A list of exactly one entry means SetName ran once.
        EXPECT_EQ(watcher.given, std::vector<std::string>{name});
        EXPECT_EQ(watcher.held, std::vector<std::string>{name});
        EXPECT_EQ(std::string(loaded->GetName().GetText(), static_cast<size_t>(loaded->GetName().GetLength())), name);
    }
}

TEST(Stream, TopLevelObjectsComeBackInFileOrder)
{
    Ptr<Object> first(new Object());
    Ptr<Object> second(new Object());
    first->SetName("one");
    second->SetName("two");
    LoadedObjects loaded = LoadObjects(SaveObjects({first.Get(), second.Get()}));
    // Neither object points at the other, so nothing changes the order in which they were handed
    // over.
    ASSERT_EQ(loaded.topLevel.size(), 2u);
    EXPECT_EQ(loaded.topLevel[0]->GetName(), "one");
    EXPECT_EQ(loaded.topLevel[1]->GetName(), "two");
}

TEST(Stream, InstanceAttributesRoundTripAndDuplicatesStaySeparate)
{
    Ptr<Object> object(new Object());
    object->SetName("carrier");
    const float speedValue = 2.5f;
    // Sets the value through the general interface, which takes a pointer to it. The other
    // attributes use the setters of their own types.
    object->AddInstanceAttribute("speed", AttributeFloat::TYPE)->GetValueAttribute()->SetValue(&speedValue);
    static_cast<AttributeString*>(object->AddInstanceAttribute("tag", AttributeString::TYPE)->GetValueAttribute())
        ->Set("first");
    // Adds a second attribute under a name that is already in use, with a different type. It must
    // not replace the first one.
    static_cast<AttributeInt*>(object->AddInstanceAttribute("tag", AttributeInt::TYPE)->GetValueAttribute())->Set(9);
    Ptr<Object> target(new Object());
    target->SetName("target");
    static_cast<AttributeObject*>(object->AddInstanceAttribute("link", AttributeObject::TYPE)->GetValueAttribute())
        ->SetObject(target.Get());
    Attribute* list = object->AddInstanceAttribute("list", AttributeArray::TYPE)->GetValueAttribute();
    // The element is held by its own Ptr here and a second one goes into the array, so it lives on
    // when this one goes.
    Ptr<AttributeInt> element(new AttributeInt());
    element->Set(42);
    static_cast<AttributeArray*>(list)->GetOwnedArray()->Append(Ptr<Attribute>(element.Get()));

    LoadedObjects loaded = LoadObjects(SaveOne(object.Get()));
    ASSERT_TRUE(loaded.linked);
    // "target" is in the file too but was only reached through the "link" attribute, so it is not
    // a top-level object.
    ASSERT_EQ(loaded.topLevel.size(), 1u);
    Object& copy = *loaded.topLevel[0];
    // The five are "speed", both "tag" entries, "link" and "list", in the order they were added.
    ASSERT_EQ(copy.GetInstanceAttributeQuantity(), 5);
    Ptr<Attribute> speed = copy.GetAttribute("speed");
    ASSERT_TRUE(speed);
    EXPECT_EQ(static_cast<AttributeFloat*>(speed.Get())->Get(), 2.5f);
    // The second "tag" kept its own type and value.
    EXPECT_STREQ(copy.GetInstanceAttribute(1)->GetValueAttribute()->GetTypeName(), "String");
    // The twins are fetched by index because their shared name cannot tell them apart.
    EXPECT_EQ(static_cast<AttributeInt*>(copy.GetInstanceAttribute(2)->GetValueAttribute())->Get(), 9);
    Object* linked = static_cast<AttributeObject*>(copy.GetAttribute("link").Get())->GetObject();
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->GetName(), "target");
    AttributeArray* array = static_cast<AttributeArray*>(copy.GetAttribute("list").Get());
    ASSERT_EQ(array->GetQuantity(), 1);
    EXPECT_EQ(static_cast<AttributeInt*>(array->GetElement(0).Get())->Get(), 42);
}

TEST(Stream, WrongTargetTypeLinksToNullWithError)
{
    // Ids in a file need not be CRCs to load: this fixture uses 100 and 200.
    ObjectFileBytes file = NodeFileHead(10);
    file.Str("Top Level");
    file.Str("Test.Node");
    file.U32(100);
    file.Str("n");
    file.I32(1);
    // The id does belong to a record in this file. What fails is the check of the object's type
    // against the type the pointer expects.
    file.U32(200); // next: a plain object, not a node
    file.I32(0);
    file.Str("Ro3.Object");
    file.U32(200);
    file.Str("stranger");
    file.I32(0);
    LogCapture log;
    LoadedObjects loaded = LoadObjects(file.data);
    // A pointer of the wrong type does not make the link fail. It stays null, the mismatch is
    // logged, and the rest of the object is usable.
    ASSERT_TRUE(loaded.linked);
    SampleNode* node = As<SampleNode>(loaded.topLevel.at(0));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->count, 1);
    EXPECT_EQ(node->next.Get(), nullptr);
    EXPECT_TRUE(log.Contains(L"is a Ro3.Object, not a Test.Node"));
}

TEST(Stream, AllowListRefusesOtherTypesBeforeMakingThem)
{
    // A node pointing at a leaf (a node subclass) and at a plain object.
    Ptr<SampleNode> node(new SampleNode());
    node->count = 3;
    // The leaf is registered through this pointer before the node itself, so its record comes
    // first in the file.
    node->next = new SampleLeaf();
    const std::vector<uint8_t> saved = SaveOne(node.Get());
    struct Case {
        std::vector<const Rtti*> allowed;
        bool loads;
    };
    // An empty list allows every type, and a listed class also covers its subclasses: the node
    // type alone lets the leaf through. The leaf type alone does not cover the node, because the
    // rule does not work upwards.
    const Case cases[] = {
        {{}, true},
        {{&SampleNode::TYPE}, true},
        {{&SampleLeaf::TYPE, &SampleNode::TYPE}, true},
        {{&SampleLeaf::TYPE}, false},
        {{&SampleEverything::TYPE}, false},
    };
    for (const Case& c : cases) {
        const int32_t liveBefore = Object::GetLiveObjectCount();
        {
            // The log and the stream end with this block, before the live count is compared.
            LogCapture log;
            Stream stream;
            stream.SetAllowedTypes(c.allowed);
            const bool loaded = stream.Load(saved.data(), static_cast<int32_t>(saved.size()));
            EXPECT_EQ(loaded, c.loads) << c.allowed.size();
            if (!c.loads) {
                EXPECT_TRUE(log.Contains(L"are not allowed in this file")) << c.allowed.size();
                // A refusal has its own message and must not be reported as a damaged file as
                // well.
                EXPECT_FALSE(log.Contains(L"truncated or corrupt"));
                EXPECT_EQ(stream.GetTopLevelQuantity(), 0);
            } else {
                ASSERT_TRUE(stream.LinkOnly());
                SampleNode* first = static_cast<SampleNode*>(stream.GetTopLevel(0));
                EXPECT_EQ(first->count, 3);
                EXPECT_NE(first->next.Get(), nullptr);
            }
        }
        // Whatever a refused load made is gone with it.
        EXPECT_EQ(Object::GetLiveObjectCount(), liveBefore);
    }
}

TEST(Stream, VersionBranches)
{
    // 1.1: an extra int32 after each name, no class definitions, no values.
    {
        ObjectFileBytes file = NodeFileHead(1);
        file.Str("Top Level");
        file.Str("Test.Node");
        file.U32(100);
        file.Str("old");
        // The extra value of this version. If it were not skipped, the reader would take it for
        // the start of the next record.
        file.I32(77);
        LoadedObjects loaded = LoadObjects(file.data);
        ASSERT_TRUE(loaded.linked);
        ASSERT_EQ(loaded.topLevel.size(), 1u);
        EXPECT_EQ(loaded.topLevel[0]->GetName(), "old");
        // The file carries no attribute values at this version, so the node keeps its default
        // count.
        EXPECT_EQ(As<SampleNode>(loaded.topLevel[0])->count, 0);
    }
    // 1.3: no extra int32, still no class definitions and values.
    {
        ObjectFileBytes file = NodeFileHead(3);
        // Has no "Top Level" mark, so this node is read but not listed. Only "outer" is counted
        // below.
        file.Str("Test.Node");
        file.U32(100);
        file.Str("inner");
        file.Str("Top Level");
        file.Str("Test.Node");
        file.U32(101);
        file.Str("outer");
        LoadedObjects loaded = LoadObjects(file.data);
        ASSERT_TRUE(loaded.linked);
        ASSERT_EQ(loaded.topLevel.size(), 1u);
        EXPECT_EQ(loaded.topLevel[0]->GetName(), "outer");
    }
    // 1.6: class definitions and values, no size flag.
    {
        ObjectFileBytes file = NodeFileHead(6);
        file.Str("Top Level");
        file.Str("Test.Node");
        file.U32(100);
        file.Str("six");
        file.I32(6);
        // Points forward to a record that has not been read yet, which works because ids are
        // resolved only after the load.
        file.U32(200);
        file.I32(0);
        file.Str("Test.Node");
        file.U32(200);
        file.Str("seven");
        file.I32(7);
        file.U32(0);
        file.I32(0);
        LoadedObjects loaded = LoadObjects(file.data);
        ASSERT_TRUE(loaded.linked);
        SampleNode* node = As<SampleNode>(loaded.topLevel.at(0));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->count, 6);
        ASSERT_NE(node->next.Get(), nullptr);
        EXPECT_EQ(node->next->count, 7);
    }
}

TEST(Stream, SizeFlagFieldsAreReadAndCheckedWithoutStopping)
{
    ObjectFileBytes file = NodeFileHead(7, true);
    file.Str("Top Level");
    file.Str("Test.Node");
    file.U32(100);
    file.Str("sized");
    // The contents of these three fields do not matter. None of them is a plausible size, and
    // still only one complaint is expected below.
    file.I32(1);
    file.I32(2);
    file.I32(3); // three size fields after the class data
    file.I32(41);
    file.I32(4); // the int's size: right
    file.U32(0);
    // A pointer takes 4 bytes in the file. The wrong size is only reported, and reading continues
    // behind it as if it had been right.
    file.I32(99); // the pointer's size: wrong
    file.I32(0);
    LogCapture log;
    LoadedObjects loaded = LoadObjects(file.data);
    ASSERT_TRUE(loaded.linked);
    SampleNode* node = As<SampleNode>(loaded.topLevel.at(0));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->count, 41);
    // The message names the class and the attribute. The second, wider count shows that the
    // correct size of the int was not reported too.
    EXPECT_EQ(log.Count(L" stream inconsistent for object sized class Test.Node, attribute next"), 1);
    EXPECT_EQ(log.Count(L"stream inconsistent"), 1);
}

TEST(Stream, SurplusStoredValuesAreSkippedNotWrittenIntoLastAttribute)
{
    // The file's Test.Node had a third attribute (a string) after the two the
    // class declares now.
    ObjectFileBytes file;
    file.Header(1, 10);
    file.I32(0);
    file.I32(0);
    file.I32(1);
    file.Str("Test.Node");
    // Announces three attributes where the class has two. The definitions tell the reader how many
    // values follow in each record and of which types.
    file.I32(3);
    file.Str("Ro3.AttributeInt");
    file.I32(0);
    file.U8(2);
    file.Str("Ro3.AttributeObject");
    file.I32(1);
    file.U8(2);
    file.Str("Ro3.AttributeString");
    file.I32(2);
    file.U8(2);
    file.Str("Top Level");
    file.Str("Test.Node");
    file.U32(100);
    file.Str("n");
    file.I32(12);
    file.U32(200);
    // The reader has to use the string's stored length to get past it. If it skipped wrongly, the
    // second record would be read from the wrong position.
    file.Str("surplus text");
    file.I32(0);
    file.Str("Test.Node");
    file.U32(200);
    file.Str("m");
    file.I32(13);
    file.U32(0);
    file.Str("more text");
    file.I32(0);
    LoadedObjects loaded = LoadObjects(file.data);
    ASSERT_TRUE(loaded.linked);
    SampleNode* node = As<SampleNode>(loaded.topLevel.at(0));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->count, 12);
    ASSERT_NE(node->next.Get(), nullptr);
    // The value of the second node is right only if the surplus text of the first was skipped
    // completely.
    EXPECT_EQ(node->next->count, 13);
}

TEST(Stream, StoredValueOfAnotherTypeIsSkippedAndTheRestStaysInStep)
{
    // The file stored "count" as a double; the class now declares an int there.
    ObjectFileBytes file;
    file.Header(1, 10);
    file.I32(0);
    file.I32(0);
    file.I32(1);
    file.Str("Test.Node");
    file.I32(2);
    // A double takes 8 bytes where the class's own int would take 4. The reader must step over the
    // size of the type in the file, not of the type in the class.
    file.Str("Ro3.AttributeDouble");
    file.I32(0);
    file.U8(2);
    file.Str("Ro3.AttributeObject");
    file.I32(1);
    file.U8(2);
    file.Str("Top Level");
    file.Str("Test.Node");
    file.U32(100);
    file.Str("n");
    file.F64(2.5);
    file.U32(200);
    file.I32(0);
    file.Str("Test.Node");
    file.U32(200);
    file.Str("m");
    file.F64(3.5);
    file.U32(0);
    file.I32(0);
    LoadedObjects loaded = LoadObjects(file.data);
    ASSERT_TRUE(loaded.linked);
    SampleNode* node = As<SampleNode>(loaded.topLevel.at(0));
    ASSERT_NE(node, nullptr);
    // The stored 2.5 is not converted. The attribute keeps its default.
    EXPECT_EQ(node->count, 0);
    ASSERT_NE(node->next.Get(), nullptr);
    // The second node is found and named correctly, so each of the two doubles was skipped in
    // full.
    EXPECT_EQ(node->next->GetName(), "m");
}

TEST(Stream, ClassMissingFromDefinitionsKeepsDefaults)
{
    ObjectFileBytes file;
    file.Header(1, 10);
    file.I32(0);
    file.I32(0);
    // With no definitions there are no stored values either: after the name comes only the
    // instance attribute count. This holds for the leaf's own class and for its base.
    file.I32(0);
    file.Str("Top Level");
    file.Str("Test.Leaf");
    file.U32(100);
    file.Str("leaf");
    file.I32(0);
    LoadedObjects loaded = LoadObjects(file.data);
    ASSERT_TRUE(loaded.linked);
    SampleLeaf* leaf = As<SampleLeaf>(loaded.topLevel.at(0));
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->count, 0);
    EXPECT_EQ(leaf->weight, 0.0f);
}

TEST(Stream, RefusesBadFilesWithMessages)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const wchar_t* message;
    };
    std::vector<Case> cases;
    {
        // The head is well formed, so the type name is the first thing that can fail.
        ObjectFileBytes file = NodeFileHead(10);
        file.Str("Top Level");
        file.Str("Test.NoSuchType");
        file.U32(1);
        cases.push_back({"unknown type", file.data, L"Stream::Load() unable to deserialize object type 'Test.NoSuchType'!"});
    }
    {
        ObjectFileBytes file;
        file.Header(1, 10);
        file.I32(0);
        // The largest positive int32. The file ends right after it, so the count is checked
        // against the bytes that are left.
        file.I32(0x7fffffff);
        cases.push_back({"huge external count", file.data, L"external reference count 2147483647 does not fit"});
    }
    {
        ObjectFileBytes file;
        file.Header(1, 10);
        file.I32(0);
        file.I32(0);
        file.I32(0);
        file.Str("Ro3.Object");
        file.U32(1);
        file.Str("x");
        file.I32(1);
        file.Str("attr");
        // By this point the object and its name have been read, so the failure comes in the middle
        // of a record and the object has to be released.
        file.Str("Ro3.NoSuchAttribute");
        cases.push_back({"unknown instance type", file.data, L"has the unknown type 'Ro3.NoSuchAttribute'"});
    }
    {
        // A bound array whose element type has no attribute factory.
        ObjectFileBytes file;
        file.Header(1, 10);
        file.I32(0);
        file.I32(0);
        file.I32(0);
        file.Str("Ro3.Object");
        file.U32(1);
        file.Str("x");
        file.I32(1);
        file.Str("list");
        file.Str("Ro3.AttributeArray");
        // The 0 selects the bound form of an array: one element type for the whole array, followed
        // by the plain values. The cycle test further down writes a 1 for an owned array, where
        // each element names its own type.
        file.U8(0);
        file.I32(2);
        file.Str("Ro3.AttributeNothing");
        file.I32(1);
        file.I32(2);
        cases.push_back({"element without factory", file.data, L"no attribute factory for element type 'Ro3.AttributeNothing'"});
    }
    const int32_t liveBefore = Object::GetLiveObjectCount();
    for (const Case& c : cases) {
        LogCapture log;
        Stream stream;
        EXPECT_FALSE(stream.Load(c.bytes.data(), static_cast<int32_t>(c.bytes.size()))) << c.what;
        EXPECT_TRUE(log.Contains(c.message)) << c.what;
        EXPECT_EQ(stream.GetTopLevelQuantity(), 0) << c.what;
        // Checked while the stream still exists, so it is Load that releases the objects on
        // failure and not the stream's destructor.
        EXPECT_EQ(Object::GetLiveObjectCount(), liveBefore) << c.what;
    }
}

TEST(Stream, BytesWithoutAnObjectFileHeaderAreRefusedSilently)
{
    ObjectFileBytes badText;
    badText.Header(1, 10);
    // Each variant breaks one thing: a letter of the text here, then the major version digit at
    // index 24, then the terminating zero at index 28.
    badText.data[3] = 'X';
    badText.I32(0);
    ObjectFileBytes badVersion;
    badVersion.Header(1, 10);
    badVersion.data[24] = '0';
    badVersion.I32(0);
    ObjectFileBytes unterminated;
    unterminated.Header(1, 10);
    unterminated.data[28] = '!';
    unterminated.I32(0);
    // The first two inputs are too short to hold a header: no bytes at all, and 28 bytes where 29
    // are needed.
    const std::vector<uint8_t> refused[] = {std::vector<uint8_t>(), std::vector<uint8_t>(28, 0), badText.data,
                                            badVersion.data, unterminated.data};
    for (const std::vector<uint8_t>& bytes : refused) {
        LogCapture log;
        Stream stream;
        EXPECT_FALSE(stream.Load(bytes.data(), static_cast<int32_t>(bytes.size()))) << bytes.size();
        // A file of another kind is turned down without a log line, unlike a file with a good
        // header and bad content.
        EXPECT_EQ(log.LineCount(), 0u) << bytes.size();
    }
}

TEST(Stream, UnknownTypeIsTheOnlyReasonGiven)
{
    ObjectFileBytes file = NodeFileHead(10);
    file.Str("Top Level");
    file.Str("Test.NoSuchType");
    file.U32(1);
    LogCapture log;
    Stream stream;
    EXPECT_FALSE(stream.Load(file.data.data(), static_cast<int32_t>(file.data.size())));
    EXPECT_EQ(log.Count(L"Stream::Load() unable to deserialize object type 'Test.NoSuchType'!"), 1);
    // The wider search counts every line from Stream::Load. One hit means no second message about
    // the same failure followed.
    EXPECT_EQ(log.Count(L"Stream::Load"), 1);
}

TEST(Stream, EveryTruncationFailsCleanly)
{
    std::vector<uint8_t> saved;
    {
        std::vector<Ptr<Object>> scene = MakeSampleScene();
        saved = SaveObjects({scene[0].Get(), scene[1].Get(), scene[2].Get()});
    }
    ASSERT_FALSE(saved.empty());
    const int32_t liveBefore = Object::GetLiveObjectCount();
    LogCapture log;
    // Tries every length from 0 to one byte short of the whole file, which cuts through each kind
    // of field the sample scene contains.
    for (size_t size = 0; size < saved.size(); ++size) {
        // A copy of exactly size bytes, so reading past it is caught by the sanitizers.
        std::vector<uint8_t> prefix(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(size));
        Stream stream;
        const bool loaded = stream.Load(prefix.data(), static_cast<int32_t>(prefix.size()));
        // A prefix that ends exactly between two records is a shorter valid file.
        if (loaded) {
            EXPECT_TRUE(stream.LinkOnly());
        }
    }
    // Compared once at the end: a single object left behind by any of the lengths would show here.
    EXPECT_EQ(Object::GetLiveObjectCount(), liveBefore);
}

TEST(Stream, PointerToObjectNeitherSavedNorExternalIsWrittenAsZero)
{
    // The holder writes a pointer to its node in its class data, but the node was
    // never registered: only the holder's own Register would have done so.
    class Forgetful : public SampleHolder {
    public:
        bool Register(Stream& stream, Object* context, const char* referenceText) override
        {
            // Calls the base of SampleHolder directly and so skips the step that registers the
            // held node, while the inherited Save still writes the pointer.
            return Object::Register(stream, context, referenceText);
        }
    };
    Ptr<Forgetful> holder(new Forgetful());
    holder->held = new SampleNode();
    holder->held->SetName("unsaved");
    LogCapture log;
    const std::vector<uint8_t> saved = SaveOne(holder.Get());
    ASSERT_FALSE(saved.empty());
    EXPECT_TRUE(log.Contains(L"object 'unsaved' [Test.Node] is referenced but neither saved nor external"));
    // Starts as 1, so the 0 expected below can only have come from the file.
    uint32_t stored = 1;
    // The record ends with the held pointer and the 4-byte instance attribute count, which puts
    // the pointer 8 bytes before the end.
    std::memcpy(&stored, saved.data() + saved.size() - 8, 4);
    EXPECT_EQ(stored, 0u);
}

TEST(Stream, SaveWithSizesThatDoNotAddUpFails)
{
    class Liar : public Object {
    public:
        // Claims one byte more than the object writes, so the announced total and the bytes
        // written differ.
        int32_t GetDiskUsed(const Stream& stream) const override { return Object::GetDiskUsed(stream) + 1; }
    };
    Ptr<Liar> liar(new Liar());
    Stream stream;
    stream.Insert(liar.Get());
    stream.RemoveAll();
    // Both outputs start with values that are neither null nor zero, to show that a failed Save
    // resets them. The pointer is only a marker and must not be freed.
    uint8_t* buffer = reinterpret_cast<uint8_t*>(&stream);
    int32_t size = -1;
    LogCapture log;
    EXPECT_FALSE(stream.Save(buffer, size));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(log.LineCount(), 0u);
}

TEST(StreamGroup, ExternalReferencesLinkAcrossParts)
{
    // The scene's holder refers to a node that lives in the part "shared".
    std::vector<std::pair<std::string, std::vector<uint8_t>>> parts;
    {
        Ptr<SampleHolder> holder(new SampleHolder());
        holder->SetName("holder");
        holder->held = new SampleNode();
        holder->held->SetName("sharedNode");
        holder->held->count = 31;
        // Assigns the held node to another part. With an empty name it would be saved in the
        // scene's own file.
        holder->heldPart = "shared";
        StreamGroup group("scene");
        group.InsertRoot(holder.Get());
        ASSERT_TRUE(group.CollectParts());
        ASSERT_EQ(group.GetPartQuantity(), 2);
        for (int32_t i = 0; i < group.GetPartQuantity(); ++i) {
            uint8_t* buffer = nullptr;
            int32_t size = 0;
            ASSERT_TRUE(group.GetStream(group.GetPartName(i))->Save(buffer, size));
            parts.emplace_back(group.GetPartName(i).GetText(), std::vector<uint8_t>(buffer, buffer + size));
            delete[] buffer;
        }
    }
    ASSERT_EQ(parts[1].first, "shared");
    // The scene file names the external object and stores its id as the pointer.
    const std::vector<uint8_t>& scene = parts[0].second;
    // Covers the header, the size flag, the external count, the first id and four bytes more, so
    // the copies from bytes 33 and 37 stay inside the file.
    ASSERT_GE(scene.size(), 45u);
    int32_t externalCount = 0;
    // The count follows the 29 header bytes and the 4 bytes of the size flag.
    std::memcpy(&externalCount, scene.data() + 33, 4);
    EXPECT_EQ(externalCount, 1);
    uint32_t externalId = 0;
    std::memcpy(&externalId, scene.data() + 37, 4);
    // The id is the CRC-32 of the part name followed directly by the object name, with nothing
    // between them. It depends on the names alone and not on the object's record.
    const std::string joined = "sharedsharedNode";
    EXPECT_EQ(externalId, Crc32::Update(0, joined.data(), joined.size()));

    StreamGroup loading("scene");
    String next("scene");
    for (const auto& part : parts) {
        ASSERT_EQ(next, part.first.c_str());
        ASSERT_TRUE(loading.LoadPart(part.second.data(), static_cast<int32_t>(part.second.size()), next));
    }
    EXPECT_TRUE(next.IsEmpty());
    ASSERT_TRUE(loading.LinkAll());
    SampleHolder* holder = static_cast<SampleHolder*>(loading.GetRootObject(0));
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(holder->held.Get(), nullptr);
    EXPECT_EQ(holder->held->count, 31);
    // The pointer and the search by name must lead to the same object.
    EXPECT_EQ(holder->held.Get(), loading.FindObject("shared", "sharedNode"));
}

TEST(StreamGroup, MissingExternalObjectFailsLinking)
{
    ObjectFileBytes file;
    file.Header(1, 10);
    file.I32(0);
    file.I32(1);
    file.U32(555);
    file.Str("other");
    file.Str("ghost");
    file.I32(0);
    file.Str("Top Level");
    file.Str("Test.Holder");
    file.U32(1);
    file.Str("holder");
    // The same id as in the external reference above, which is how the pointer is tied to "ghost"
    // in "other".
    file.U32(555);
    file.I32(0);
    StreamGroup group("scene");
    String next("scene");
    // The load itself succeeds. Whether the object exists in the other part is only asked when
    // linking.
    ASSERT_TRUE(group.LoadPart(file.data.data(), static_cast<int32_t>(file.data.size()), next));
    EXPECT_EQ(next, "other");
    LogCapture log;
    EXPECT_FALSE(group.LinkAll());
    EXPECT_EQ(group.GetErrorText(), "Error linking scene");
    EXPECT_TRUE(log.Contains(L"external object 'ghost' of part 'other' not found"));
}

TEST(Stream, BytesThatAreNoObjectFileKeepTheLastLoad)
{
    // Two nodes, the first pointing at the second; loaded, not yet linked.
    ObjectFileBytes file = NodeFileHead(10);
    file.Str("Top Level");
    file.Str("Test.Node");
    file.U32(100);
    file.Str("first");
    file.I32(1);
    file.U32(200);
    file.I32(0);
    file.Str("Test.Node");
    file.U32(200);
    file.Str("second");
    file.I32(2);
    file.U32(0);
    file.I32(0);
    ObjectFileBytes badHeader;
    badHeader.Header(1, 10);
    badHeader.data[5] = '?';
    badHeader.I32(0);
    // One header with a damaged letter, and one input that is a byte too short to be a header.
    const std::vector<uint8_t> refused[] = {badHeader.data, std::vector<uint8_t>(28, 'D')};

    Stream stream;
    ASSERT_TRUE(stream.Load(file.data.data(), static_cast<int32_t>(file.data.size())));
    ASSERT_EQ(stream.GetTopLevelQuantity(), 1);
    // A plain pointer without a reference of its own. It stays usable because the stream keeps the
    // object through the refused loads.
    Object* first = stream.GetTopLevel(0);
    for (const std::vector<uint8_t>& bytes : refused) {
        EXPECT_FALSE(stream.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
        ASSERT_EQ(stream.GetTopLevelQuantity(), 1);
        // The same address shows that the stream did not drop its objects and load them again.
        EXPECT_EQ(stream.GetTopLevel(0), first);
    }
    // The first load can still be linked.
    ASSERT_TRUE(stream.LinkOnly());
    SampleNode* node = static_cast<SampleNode*>(first);
    ASSERT_NE(node->next.Get(), nullptr);
    EXPECT_EQ(node->next->GetName(), "second");
    // The ids noted by the first load have to survive as well, otherwise the pointer to the second
    // node could not be resolved now.
    EXPECT_EQ(node->next->count, 2);
}

TEST(Stream, LinkMissingAnExternalObjectKeepsTheObjectsForAnotherLink)
{
    ObjectFileBytes file;
    file.Header(1, 10);
    file.I32(0);
    file.I32(1);
    file.U32(555);
    file.Str("other");
    file.Str("ghost");
    file.I32(0);
    file.Str("Top Level");
    file.Str("Test.Holder");
    file.U32(1);
    file.Str("holder");
    file.U32(555);
    file.I32(0);
    Stream stream;
    ASSERT_TRUE(stream.Load(file.data.data(), static_cast<int32_t>(file.data.size())));
    ASSERT_EQ(stream.GetTopLevelQuantity(), 1);
    // Holds the object by a reference of its own, independent of what the stream does when a link
    // fails.
    Ptr<Object> holder(stream.GetTopLevel(0));

    // A group that does have a part named "other", but with no object in it.
    StreamGroup without("other");
    LogCapture log;
    EXPECT_FALSE(stream.Link(&without));
    EXPECT_TRUE(log.Contains(L"external object 'ghost' of part 'other' not found"));
    ASSERT_EQ(stream.GetTopLevelQuantity(), 1);
    EXPECT_EQ(stream.GetTopLevel(0), holder.Get());

    // A second group with the same part name, this time holding the object. The stream can be
    // linked again without being loaded again.
    StreamGroup with("other");
    Ptr<SampleNode> ghost(new SampleNode());
    ghost->SetName("ghost");
    with.InsertRoot(ghost.Get());
    ASSERT_TRUE(stream.Link(&with));
    EXPECT_EQ(static_cast<SampleHolder*>(holder.Get())->held.Get(), ghost.Get());
    static_cast<SampleHolder*>(holder.Get())->held = nullptr;
}

TEST(Stream, CountedCyclesAreRefusedAtLinkAndEveryObjectReleased)
{
    // Writes one node record: an optional mark, the type, the id, the name, a count of 1, the id
    // of the next node and no instance attributes.
    auto node = [](ObjectFileBytes& file, bool topLevel, uint32_t id, const char* name, uint32_t next) {
        if (topLevel)
            file.Str("Top Level");
        file.Str("Test.Node");
        file.U32(id);
        file.Str(name);
        file.I32(1);
        file.U32(next);
        file.I32(0);
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const wchar_t* logged;
    };
    std::vector<Case> cases;
    {
        ObjectFileBytes file = NodeFileHead(10);
        // The shortest cycle: the record's pointer is its own id.
        node(file, true, 100, "self", 100);
        cases.push_back({"a node pointing at itself", file.data, L"object 'self' [Test.Node] holds itself"});
    }
    {
        ObjectFileBytes file = NodeFileHead(10);
        node(file, true, 100, "a", 200);
        node(file, false, 200, "b", 300);
        node(file, false, 300, "c", 200);
        // The chain runs from "d" to "a" to "b" to "c" and back to "b". Only "b" and "c" form the
        // cycle, but the two nodes leading into it have to be released too.
        node(file, true, 400, "d", 100);
        cases.push_back({"two nodes pointing at each other", file.data, L"holds itself through a cycle"});
    }
    {
        // An owned array element of an instance attribute points at its record.
        ObjectFileBytes file;
        file.Header(1, 10);
        file.I32(0);
        file.I32(0);
        file.I32(0);
        file.Str("Top Level");
        file.Str("Ro3.Object");
        file.U32(100);
        file.Str("carrier");
        file.I32(1);
        file.Str("list");
        file.Str("Ro3.AttributeArray");
        // The 1 marks an owned array, whose elements each carry a type name: an int 5 and then a
        // pointer back to the carrier with id 100.
        file.U8(1);
        file.I32(2);
        file.Str("Ro3.AttributeInt");
        file.I32(5);
        file.Str("Ro3.AttributeObject");
        file.U32(100);
        cases.push_back({"an array element", file.data, L"object 'carrier' [Ro3.Object] holds itself"});
    }
    {
        // The second record's id is also an external reference's; unresolved,
        // the id stands for the record.
        ObjectFileBytes file;
        file.Header(1, 10);
        file.I32(0);
        file.I32(1);
        file.U32(555);
        file.Str("other");
        file.Str("ghost");
        const std::vector<uint8_t> definitions = NodeFileHead(10).data;
        // Bytes 0 to 36 of the ready-made head are left out, because the header, size flag and
        // external count were already written above with a count of 1.
        file.data.insert(file.data.end(), definitions.begin() + 37, definitions.end());
        node(file, true, 100, "a", 555);
        node(file, false, 555, "b", 100);
        cases.push_back({"a record id taken by an external reference", file.data, L"holds itself through a cycle"});
    }
    for (const Case& c : cases) {
        const int32_t live = Object::GetLiveObjectCount();
        LogCapture log;
        {
            Stream stream;
            ASSERT_TRUE(stream.Load(c.bytes.data(), static_cast<int32_t>(c.bytes.size()))) << c.what;
            // Makes sure the load did create objects. Otherwise the later check for leftovers
            // would prove nothing.
            EXPECT_GT(Object::GetLiveObjectCount(), live) << c.what;
            EXPECT_FALSE(stream.LinkOnly()) << c.what;
            // A refused cycle empties the stream at once. This differs from a missing external
            // object, after which the objects stay for another attempt.
            EXPECT_EQ(stream.GetTopLevelQuantity(), 0) << c.what;
            EXPECT_EQ(stream.GetOrderedQuantity(), 0) << c.what;
        }
        // However many objects take part in or lead into the cycle, the refusal is reported in one
        // line.
        EXPECT_EQ(log.Count(L"Stream::Link: "), 1) << c.what;
        EXPECT_TRUE(log.Contains(c.logged)) << c.what;
        EXPECT_TRUE(log.Contains(L"holds itself through a cycle of counted pointers")) << c.what;
        EXPECT_EQ(Object::GetLiveObjectCount(), live) << c.what;
    }
}

TEST(StreamGroup, ExternalReferenceBackIntoItsOwnPartIsACycleToo)
{
    // Part "scene" names its own node "a" as an external object, and "a"
    // points at it: the group resolves it to "a" itself.
    ObjectFileBytes file;
    file.Header(1, 10);
    file.I32(0);
    file.I32(1);
    file.U32(555);
    file.Str("scene");
    file.Str("a");
    file.I32(1);
    file.Str("Test.Node");
    file.I32(2);
    file.Str("Ro3.AttributeInt");
    file.I32(0);
    file.U8(2);
    file.Str("Ro3.AttributeObject");
    file.I32(1);
    file.U8(2);
    file.Str("Top Level");
    file.Str("Test.Node");
    file.U32(100);
    file.Str("a");
    file.I32(1);
    // The pointer uses the external id 555, not the record's own id 100, so the cycle shows only
    // after the group has looked up the name.
    file.U32(555);
    file.I32(0);
    const int32_t live = Object::GetLiveObjectCount();
    LogCapture log;
    {
        StreamGroup group("scene");
        String next("scene");
        ASSERT_TRUE(group.LoadPart(file.data.data(), static_cast<int32_t>(file.data.size()), next));
        // The reference names the part that is being loaded, which the group already knows, so no
        // further part is waiting.
        EXPECT_TRUE(next.IsEmpty());
        EXPECT_FALSE(group.LinkAll());
        EXPECT_EQ(group.GetErrorText(), "Error linking scene");
        // Checked while the group is still alive: the link step has already dropped the objects.
        EXPECT_EQ(group.GetRootObjectCount(), 0);
    }
    EXPECT_TRUE(log.Contains(L"object 'a' [Test.Node] holds itself through a cycle of counted pointers"));
    EXPECT_EQ(Object::GetLiveObjectCount(), live);
}

TEST(StreamGroup, CycleAcrossPartsIsRefusedAndEveryPartReleased)
{
    // Node "x" of part "a" points at node "y" of part "b", and "y" back at "x".
    auto partFile = [](const char* name, const char* otherPart, const char* otherName) {
        // Builds a part with a single node, named by the first argument, whose pointer leads to
        // the named object of the other part.
        ObjectFileBytes file;
        file.Header(1, 10);
        file.I32(0);
        file.I32(1);
        file.U32(555);
        file.Str(otherPart);
        file.Str(otherName);
        const std::vector<uint8_t> definitions = NodeFileHead(10).data;
        // Adds the class definitions from byte 37 of the ready-made head, behind this file's own
        // external reference.
        file.data.insert(file.data.end(), definitions.begin() + 37, definitions.end());
        file.Str("Top Level");
        file.Str("Test.Node");
        file.U32(100);
        file.Str(name);
        file.I32(1);
        file.U32(555);
        file.I32(0);
        return file.data;
    };
    const std::vector<uint8_t> a = partFile("x", "b", "y");
    const std::vector<uint8_t> b = partFile("y", "a", "x");
    const int32_t live = Object::GetLiveObjectCount();
    LogCapture log;
    {
        StreamGroup group("a");
        String next("a");
        ASSERT_TRUE(group.LoadPart(a.data(), static_cast<int32_t>(a.size()), next));
        ASSERT_EQ(next, "b");
        ASSERT_TRUE(group.LoadPart(b.data(), static_cast<int32_t>(b.size()), next));
        // Neither file holds a cycle when taken alone, so it can only be found when the two parts
        // are linked together.
        EXPECT_FALSE(group.LinkAll());
        EXPECT_EQ(group.GetErrorText(), "Error linking a");
        EXPECT_EQ(group.GetRootObjectCount(), 0);
        // The error text names only part "a", yet part "b" is emptied as well, because its node
        // belongs to the same cycle.
        EXPECT_EQ(group.GetStream("b")->GetTopLevelQuantity(), 0);
    }
    EXPECT_TRUE(log.Contains(L"object 'x' [Test.Node] holds itself through a cycle of counted pointers"));
    EXPECT_EQ(Object::GetLiveObjectCount(), live);
}

TEST(Stream, LinkWithoutGroupLeavesExternalPointersNull)
{
    ObjectFileBytes file;
    file.Header(1, 10);
    file.I32(0);
    file.I32(1);
    file.U32(555);
    file.Str("other");
    file.Str("ghost");
    file.I32(0);
    file.Str("Top Level");
    file.Str("Test.Holder");
    file.U32(1);
    file.Str("holder");
    file.U32(555);
    file.I32(0);
    LoadedObjects loaded = LoadObjects(file.data);
    // Without a group there is nowhere to look for "ghost". The link succeeds and leaves the
    // pointer null, whereas linking with a group that lacks the object fails.
    ASSERT_TRUE(loaded.linked);
    SampleHolder* holder = As<SampleHolder>(loaded.topLevel.at(0));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->held.Get(), nullptr);
}

TEST(ObjectFileSeeds, CommittedSeedsLoadAndLink)
{
    const std::string folder = std::string(RO3_FUZZ_CORPUS_DIR) + "/objectfile_fuzz";
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = MakeSeedFiles();
    // Setting RO3_WRITE_OBJECTFILE_SEEDS writes the seeds afresh from the writer.
    if (std::getenv("RO3_WRITE_OBJECTFILE_SEEDS") != nullptr) {
        for (const auto& seed : seeds) {
            FILE* file = std::fopen((folder + "/" + seed.first).c_str(), "wb");
            ASSERT_NE(file, nullptr) << seed.first;
            std::fwrite(seed.second.data(), 1, seed.second.size(), file);
            std::fclose(file);
        }
    }
    for (const auto& seed : seeds) {
        FILE* file = std::fopen((folder + "/" + seed.first).c_str(), "rb");
        ASSERT_NE(file, nullptr) << seed.first;
        // Reads up to 65536 bytes and then shrinks the buffer to what was there. A longer seed
        // would be cut at that size.
        std::vector<uint8_t> bytes(1 << 16);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
        Stream stream;
        ASSERT_TRUE(stream.Load(bytes.data(), static_cast<int32_t>(bytes.size()))) << seed.first;
        EXPECT_TRUE(stream.LinkOnly()) << seed.first;
        // A seed has to bring at least one top-level object, so an empty but valid file is not
        // accepted.
        EXPECT_GT(stream.GetTopLevelQuantity(), 0) << seed.first;
    }
}

TEST(StreamGroup, PartsAreDiscoveredInOrderOfFirstReferenceOnce)
{
    // The root refers to parts b, c and b again; b refers back to the root.
    auto partFile = [](const std::vector<std::pair<std::string, std::string>>& references) {
        // Builds a part with the given external references and one plain object "top". No pointer
        // uses the references, so they serve only to name parts and to be looked up.
        ObjectFileBytes file;
        file.Header(1, 10);
        file.I32(0);
        file.I32(static_cast<int32_t>(references.size()));
        // The ids count up from 500, so the two references to "b" in the root file get different
        // ids, 500 and 502, for the same object.
        uint32_t id = 500;
        for (const auto& [part, name] : references) {
            file.U32(id++);
            file.Str(part);
            file.Str(name);
        }
        file.I32(0);
        file.Str("Top Level");
        file.Str("Ro3.Object");
        file.U32(1);
        file.Str("top");
        file.I32(0);
        return file.data;
    };
    const std::vector<uint8_t> root = partFile({{"b", "top"}, {"c", "top"}, {"b", "top"}});
    const std::vector<uint8_t> b = partFile({{"root", "top"}});
    const std::vector<uint8_t> c = partFile({});
    StreamGroup group("root");
    String next("root");
    ASSERT_TRUE(group.LoadPart(root.data(), static_cast<int32_t>(root.size()), next));
    EXPECT_EQ(next, "b");
    ASSERT_TRUE(group.LoadPart(b.data(), static_cast<int32_t>(b.size()), next));
    // "b" refers back to the root, which is already known and is not queued again, so "c" is next.
    EXPECT_EQ(next, "c");
    ASSERT_TRUE(group.LoadPart(c.data(), static_cast<int32_t>(c.size()), next));
    EXPECT_TRUE(next.IsEmpty());
    ASSERT_EQ(group.GetPartQuantity(), 3);
    EXPECT_EQ(group.GetPartName(1), "b");
    EXPECT_EQ(group.GetPartName(2), "c");
    // Every reference asks for "top", and each part has a top-level object of that name.
    EXPECT_TRUE(group.LinkAll());
    EXPECT_EQ(group.GetRootObjectCount(), 1);
}

TEST(StreamGroup, CollectPartsMakesReferencedObjectsTopLevelInTheirPart)
{
    Ptr<SampleHolder> first(new SampleHolder());
    Ptr<SampleHolder> second(new SampleHolder());
    Ptr<SampleNode> shared(new SampleNode());
    shared->SetName("shared");
    // Both holders point at one node and give the same part name for it. The node is inserted
    // nowhere as a root, so only CollectParts can place it.
    first->held = shared;
    first->heldPart = "library";
    second->held = shared;
    second->heldPart = "library";
    StreamGroup group("scene");
    group.InsertRoot(first.Get());
    group.InsertRoot(second.Get());
    ASSERT_TRUE(group.CollectParts());
    ASSERT_EQ(group.GetPartQuantity(), 2);
    Stream* library = group.GetStream("library");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->GetTopLevelQuantity(), 1);
    EXPECT_EQ(library->GetTopLevel(0), shared.Get());
    // The scene names it once; the library saves it.
    EXPECT_EQ(group.GetStream("scene")->GetExternalQuantity(), 1);
    // One ordered object means the node is saved a single time, although it was registered from
    // two holders.
    EXPECT_EQ(library->GetOrderedQuantity(), 1);
}

// A file of many records is read and linked in batches under the reference
// lock; another thread that counts references meanwhile gets its turns and
// leaves every count exact, and no batch keeps the lock after the load.
TEST(Stream, ALargeFileLoadsWhileAnotherThreadCountsReferences)
{
    const int32_t nodeCount = 3000;
    std::vector<Ptr<SampleNode>> chain;
    std::vector<Object*> topLevel;
    // Each node points back at the one made before it, and each one is also top-level. The last
    // node therefore has the count 2999 and leads to the one with 2998.
    for (int32_t i = 0; i < nodeCount; ++i) {
        chain.emplace_back(new SampleNode());
        chain.back()->count = i;
        if (i > 0)
            chain.back()->next = chain[static_cast<size_t>(i - 1)];
        topLevel.push_back(chain.back().Get());
    }
    const std::vector<uint8_t> bytes = SaveObjects(topLevel);
    ASSERT_FALSE(bytes.empty());

    Ptr<Object> shared(new Object());
    std::atomic<bool> loading{true};
    std::atomic<int64_t> copies{0};
    std::thread counter([&] {
        while (loading) {
            // Making the copy adds a reference to the shared object and the end of the block takes
            // it away, so each turn of the loop leaves the count as it was.
            Ptr<Object> copy(shared);
            ++copies;
        }
    });
    for (int round = 0; round < 3; ++round) {
        LoadedObjects loaded = LoadObjects(bytes);
        ASSERT_TRUE(loaded.loaded && loaded.linked);
        ASSERT_EQ(loaded.topLevel.size(), static_cast<size_t>(nodeCount));
        SampleNode* last = As<SampleNode>(loaded.topLevel.back());
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->count, nodeCount - 1);
        ASSERT_NE(last->next.Get(), nullptr);
        EXPECT_EQ(last->next->count, nodeCount - 2);
        // The load has let the lock go: the other thread counts on.
        const int64_t copiesAfterLoad = copies.load();
        // Waits up to 5000 rounds of at least a millisecond for the other thread to make one more
        // copy, and stops as soon as it has. A lock still held after the load would use up the
        // rounds and fail the check.
        for (int wait = 0; wait < 5000 && copies.load() == copiesAfterLoad; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GT(copies.load(), copiesAfterLoad);
    }
    // Has to come before join, because the counting thread runs until it sees this flag.
    loading = false;
    counter.join();
    EXPECT_GT(copies.load(), 0);
    // Only the Ptr in this function is left. A count lost or doubled between the two threads would
    // leave another number.
    EXPECT_EQ(shared->GetReferenceCount(), 1);
}

} // namespace StreamTestLocal
