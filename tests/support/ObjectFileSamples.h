/*
 * Defines small classes that exercise the object file format, and builds a sample scene and up to
 * five seed files from them. SampleNode, SampleLeaf and SampleEverything only declare attributes
 * and override none of the streaming methods, while SampleHolder carries its pointer through
 * Register, Save, Load and Link by hand. A namespace-scope initializer hands the factories and
 * declarations over for registration. MakeSampleScene fills the classes with values, and
 * MakeSeedFiles turns that scene, two further object graphs and two hand-written byte layouts into
 * named files.
 */
#pragma once
// Sample classes for object file tests and the object file fuzz target: a node
// with an int and a pointer, a class with a member of every attribute type, and
// a holder that writes a pointer in its class data. Header-only (inline records
// and registrations), so the fuzz program can include it too.
#include "../support/ObjectFileRoundTrip.h"
#include "core/math/MathTypes.h"
#include "core/objects/AttributeCollections.h"
#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeMath.h"
#include "core/objects/AttributeValues.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/objects/Stream.h"
#include "core/objects/StreamGroup.h"
#include "support/ObjectFileBytes.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Ro3Test {

using namespace Ro3;

class SampleNode : public Object {
public:
    inline static Rtti TYPE{"Test.Node", &Object::TYPE};
    const Rtti& GetType() const override { return TYPE; }

    int32_t count = 0;
    Ptr<SampleNode> next;

    static void Declare()
    {
        // Each class numbers its own attributes from 0: SampleLeaf's weight is 0 again, although a
        // leaf also inherits count and next.
        DeclareClassAttribute<AttributeInt>(TYPE, "count", 0, &SampleNode::count);
        DeclareClassAttribute<AttributeObject>(TYPE, "next", 1, &SampleNode::next);
    }
};

// A subclass whose record adds one attribute of its own to the node's.
class SampleLeaf : public SampleNode {
public:
    // Naming SampleNode's record as the parent is what lets a leaf pass for a SampleNode in a type
    // check such as the one in As.
    inline static Rtti TYPE{"Test.Leaf", &SampleNode::TYPE};
    const Rtti& GetType() const override { return TYPE; }

    float weight = 0.0f;

    static void Declare() { DeclareClassAttribute<AttributeFloat>(TYPE, "weight", 0, &SampleLeaf::weight); }
};

// One member of every attribute type.
class SampleEverything : public Object {
public:
    inline static Rtti TYPE{"Test.Everything", &Object::TYPE};
    const Rtti& GetType() const override { return TYPE; }

    int32_t number = 0;
    float width = 0.0f;
    double time = 0.0;
    bool open = false;
    String label;
    std::wstring title;
    Ptr<Object> target;
    Vector2f size{0.0f, 0.0f};
    Vector3f position{0.0f, 0.0f, 0.0f};
    Quaternionf rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Matrix3f frame;
    Array<int32_t> times{0, 1};
    Array<String> names{0, 1};
    Array<Ptr<Object>> links{0, 1};
    Array<Vector3f> points{0, 1};
    ArraySet<int32_t> ids{1, 1};
    DoubleLinkedList<String> notes;
    HashTable<String, int32_t> scores{16};
    HashTable<int32_t, Ptr<Object>> owners{16};

    static void Declare()
    {
        // The numbers run from 0 to 18 in the order of the members. A new member needs its own
        // line here with the next number; without one it is not declared as an attribute.
        DeclareClassAttribute<AttributeInt>(TYPE, "number", 0, &SampleEverything::number);
        DeclareClassAttribute<AttributeFloat>(TYPE, "width", 1, &SampleEverything::width);
        DeclareClassAttribute<AttributeDouble>(TYPE, "time", 2, &SampleEverything::time);
        DeclareClassAttribute<AttributeBool>(TYPE, "open", 3, &SampleEverything::open);
        DeclareClassAttribute<AttributeString>(TYPE, "label", 4, &SampleEverything::label);
        DeclareClassAttribute<AttributeWstring>(TYPE, "title", 5, &SampleEverything::title);
        DeclareClassAttribute<AttributeObject>(TYPE, "target", 6, &SampleEverything::target);
        DeclareClassAttribute<AttributeVector2f>(TYPE, "size", 7, &SampleEverything::size);
        DeclareClassAttribute<AttributeVector3f>(TYPE, "position", 8, &SampleEverything::position);
        DeclareClassAttribute<AttributeQuaternionf>(TYPE, "rotation", 9, &SampleEverything::rotation);
        DeclareClassAttribute<AttributeMatrix3f>(TYPE, "frame", 10, &SampleEverything::frame);
        DeclareClassAttribute<AttributeArray>(TYPE, "times", 11, &SampleEverything::times);
        DeclareClassAttribute<AttributeArray>(TYPE, "names", 12, &SampleEverything::names);
        DeclareClassAttribute<AttributeArray>(TYPE, "links", 13, &SampleEverything::links);
        DeclareClassAttribute<AttributeArray>(TYPE, "points", 14, &SampleEverything::points);
        DeclareClassAttribute<AttributeSet>(TYPE, "ids", 15, &SampleEverything::ids);
        DeclareClassAttribute<AttributeDoubleLinkedList>(TYPE, "notes", 16, &SampleEverything::notes);
        DeclareClassAttribute<AttributeHashTable>(TYPE, "scores", 17, &SampleEverything::scores);
        DeclareClassAttribute<AttributeHashTable>(TYPE, "owners", 18, &SampleEverything::owners);
    }
};

// Writes a pointer to the held object in its class data and registers it.
class SampleHolder : public Object {
public:
    inline static Rtti TYPE{"Test.Holder", &Object::TYPE};
    const Rtti& GetType() const override { return TYPE; }

    Ptr<SampleNode> held;
    // When set, the held object is registered as an object of that other file.
    String heldPart;

    // The base class decides first: when it returns false, the held object is not registered from
    // here. An empty heldPart becomes a null reference text, and any other value is passed on as
    // the name of the other file.
    bool Register(Stream& stream, Object* context, const char* referenceText) override
    {
        if (!Object::Register(stream, context, referenceText))
            return false;
        if (held)
            held->Register(stream, this, heldPart.IsEmpty() ? nullptr : heldPart.GetText());
        return true;
    }
    void Save(Stream& stream) override
    {
        // The base part goes first and the pointer last; Load must read in this same order.
        Object::Save(stream);
        stream.WritePointer(held.Get());
    }
    void Load(Stream& stream, StreamLink& link) override
    {
        Object::Load(stream, link);
        // Only the 4-byte id is read at this stage. It is put into the link, and held stays as it
        // was until Link runs.
        uint32_t id = 0;
        stream.Read4(id);
        link.Add(id);
    }
    void Link(Stream& stream, StreamLink& link) override
    {
        // The base class links before the holder's own pointer, matching the order in which Load
        // went through the two parts, so that LinkNext meets the id added for held.
        Object::Link(stream, link);
        link.LinkNext(stream, held);
    }
    // The 4 is the pointer that Save writes and Load takes with Read4; it has to change with them.
    int32_t GetDiskUsed(const Stream& stream) const override { return Object::GetDiskUsed(stream) + 4; }
};

// Being an inline variable, this is one object for the whole program, so the lambda runs once
// however many sources include the header. SampleHolder has a factory but no Declare, since its
// pointer is written as class data and not as an attribute.
inline const bool gSamplesRegistered = [] {
    RegisterInitialize(&RegisterFactoryOf<SampleNode>, 2);
    RegisterInitialize(&RegisterFactoryOf<SampleLeaf>, 2);
    RegisterInitialize(&RegisterFactoryOf<SampleEverything>, 2);
    RegisterInitialize(&RegisterFactoryOf<SampleHolder>, 2);
    RegisterInitialize(&SampleNode::Declare, 2);
    RegisterInitialize(&SampleLeaf::Declare, 2);
    RegisterInitialize(&SampleEverything::Declare, 2);
    return true;
}();

// A sample scene: an everything-object with values in every member, a chain of
// nodes that ends in a leaf with a null pointer, and a holder.
inline std::vector<Ptr<Object>> MakeSampleScene()
{
    // The chain is first (1), second (2), leaf (3), and the leaf's next stays null. Some nodes are
    // referred to more than once: second also by the holder and the owners table, leaf also by
    // everything's target. A correct load must bring each back as one shared object.
    Ptr<SampleNode> first(new SampleNode());
    Ptr<SampleNode> second(new SampleNode());
    Ptr<SampleLeaf> leaf(new SampleLeaf());
    first->SetName("first");
    first->count = 1;
    first->next = second;
    second->SetName("second");
    second->count = 2;
    second->next = leaf;
    leaf->SetName("leaf");
    leaf->count = 3;
    leaf->weight = 0.5f;

    Ptr<SampleEverything> everything(new SampleEverything());
    everything->SetName("everything");
    everything->number = -7;
    // The fractions used in this scene, such as 1.25, 1234.5 and 0.125, are exact in binary, so
    // values can be compared for equality after a round trip.
    everything->width = 1.25f;
    everything->time = 1234.5;
    everything->open = true;
    everything->label = "gate";
    // The é lies outside ASCII, so the title also covers a character that plain 7-bit text would
    // not.
    everything->title = L"Caf\u00e9";
    everything->target = leaf;
    everything->size = Vector2f(1, 2);
    everything->position = Vector3f(3, 4, 5);
    // Four different components make a swapped order visible; the quaternion is not of unit
    // length.
    everything->rotation = Quaternionf(1.0f, 0.5f, 0.25f, 0.125f);
    everything->frame = Matrix3f(1, 2, 3, 4, 5, 6, 7, 8, 9);
    for (int32_t value : {5, 6, 7})
        everything->times.Append(value);
    everything->names.Append("a");
    everything->names.Append("bc");
    everything->links.Append(Ptr<Object>(first.Get()));
    // A null pointer between containers of real values covers the empty case inside an array.
    everything->links.Append(Ptr<Object>());
    everything->points.Append(Vector3f(1, 2, 3));
    everything->ids.Insert(11);
    everything->ids.Insert(12);
    everything->notes.Append("one");
    everything->notes.Append("two");
    everything->scores.Insert("alpha", 1);
    everything->scores.Insert("beta", 2);
    everything->owners.Insert(4, Ptr<Object>(second.Get()));

    Ptr<SampleHolder> holder(new SampleHolder());
    holder->SetName("holder");
    holder->held = second;
    // The order matters to callers that index the result: 0 is everything, 1 is first, 2 is
    // holder. The second node and the leaf are not listed and stay alive through the pointers to
    // them.
    return {Ptr<Object>(everything.Get()), Ptr<Object>(first.Get()), Ptr<Object>(holder.Get())};
}

// Seed files for the object file fuzz target, all made by the writer or by hand
// in the layouts the reader accepts.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> MakeSeedFiles()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    {
        // The Ptrs in scene keep the objects alive while SaveObjects works with the raw pointers.
        std::vector<Ptr<Object>> scene = MakeSampleScene();
        seeds.emplace_back("scene.wmof", SaveObjects({scene[0].Get(), scene[1].Get(), scene[2].Get()}));
    }
    {
        // This seed uses a plain Object whose attributes are added to the instance, not declared
        // for a class. Each static_cast relies on the type passed to AddInstanceAttribute in the
        // same statement, so the two must be changed together.
        Ptr<Object> carrier(new Object());
        carrier->SetName("carrier");
        static_cast<AttributeString*>(carrier->AddInstanceAttribute("tag", AttributeString::TYPE)->GetValueAttribute())
            ->Set("t");
        // The target is not handed to SaveObjects; the carrier's "link" attribute is what refers
        // to it.
        Ptr<Object> target(new Object());
        target->SetName("target");
        static_cast<AttributeObject*>(carrier->AddInstanceAttribute("link", AttributeObject::TYPE)->GetValueAttribute())
            ->SetObject(target.Get());
        AttributeArray* list = static_cast<AttributeArray*>(
            carrier->AddInstanceAttribute("list", AttributeArray::TYPE)->GetValueAttribute());
        // The elements of an instance array are attributes themselves, so the number 2.0 is
        // wrapped in an AttributeDouble first. The table below does the same for its key and its
        // value.
        Ptr<AttributeDouble> element(new AttributeDouble());
        element->Set(2.0);
        list->GetOwnedArray()->Append(Ptr<Attribute>(element.Get()));
        AttributeHashTable* table = static_cast<AttributeHashTable*>(
            carrier->AddInstanceAttribute("table", AttributeHashTable::TYPE)->GetValueAttribute());
        Ptr<AttributeInt> key(new AttributeInt());
        key->Set(1);
        Ptr<AttributeVector3f> value(new AttributeVector3f());
        value->CreateValue();
        table->GetOwnedTable()->Insert(key.Get(), value.Get());
        // These two containers are left empty, which adds the case of a collection without
        // elements.
        carrier->AddInstanceAttribute("list2", AttributeDoubleLinkedList::TYPE);
        carrier->AddInstanceAttribute("set", AttributeSetSorted::TYPE);
        seeds.emplace_back("instance.wmof", SaveObjects({carrier.Get()}));
    }
    {
        Ptr<SampleHolder> holder(new SampleHolder());
        holder->SetName("holder");
        holder->held = new SampleNode();
        holder->held->SetName("shared");
        // Set before the group collects its parts, because Register reads heldPart to place the
        // held node in "other" and not in "scene".
        holder->heldPart = "other";
        StreamGroup group("scene");
        group.InsertRoot(holder.Get());
        group.CollectParts();
        uint8_t* buffer = nullptr;
        int32_t size = 0;
        // Only the "scene" stream is saved, so this seed refers to an object that its own bytes do
        // not hold. If the save fails, the seed is left out and the list has four entries.
        if (group.GetStream("scene")->Save(buffer, size)) {
            seeds.emplace_back("external.wmof", std::vector<uint8_t>(buffer, buffer + size));
            delete[] buffer;
        }
    }
    {
        // An old file: version 1.1 with the extra field after the name.
        ObjectFileBytes file;
        // Header pads the minor number to two digits, so the text ends in "1.01". With its
        // terminating zero it takes 29 bytes, and the whole file comes to 29 + 4 + 13 + 13 + 4 + 7
        // + 4 = 74.
        file.Header(1, 1);
        file.I32(0);
        file.Str("Top Level");
        file.Str("Test.Node");
        // The id 100 is chosen by hand and not computed with RecordId.
        file.U32(100);
        file.Str("old");
        // This is the extra field after the name.
        file.I32(0);
        seeds.emplace_back("version1_1.wmof", file.data);
    }
    {
        // Version 1.7 with the size flag set.
        ObjectFileBytes file;
        file.Header(1, 7);
        file.I32(1);
        file.I32(0);
        file.I32(1);
        // The class name, the two attribute types and their numbers 0 and 1 repeat what
        // SampleNode::Declare sets up, so a change there has to be weighed against these bytes.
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
        // Str writes the length before the text, so this name takes 4 + 5 = 9 bytes.
        file.Str("sized");
        file.I32(0);
        file.I32(0);
        file.I32(0);
        file.I32(5);
        file.I32(4);
        file.U32(0);
        file.I32(4);
        file.I32(0);
        seeds.emplace_back("sizeflag.wmof", file.data);
    }
    return seeds;
}

} // namespace Ro3Test
