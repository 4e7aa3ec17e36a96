/*
 * Checks how a group of object files, called parts, is split up, saved, loaded and linked. The
 * saving tests insert roots, call CollectParts to sort the referenced objects into parts, and save
 * each part's stream. The loading tests feed the bytes back through LoadPart, whose last argument
 * carries the name of the part to load in and the name of the next one out, and call LinkAll once
 * the parts are in. PartLink is the smallest object that can point into another part. Several
 * tests compare the count of live objects before and after a group's scope to show that nothing is
 * left behind.
 */
#include "core/objects/StreamGroup.h"

#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/objects/Stream.h"
#include "support/LogCapture.h"
#include "support/ObjectFileBytes.h"
#include "support/ObjectFileSamples.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace StreamGroupTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Refers to one object, which lives in another part when targetPart is set.
class PartLink : public Object {
public:
    // This name is what a saved record carries as its type. It is 13 characters long, a length the
    // corrupted type case further down searches for.
    inline static Rtti TYPE{"Test.PartLink", &Object::TYPE};
    const Rtti& GetType() const override { return TYPE; }

    // A counted pointer, so two links that point at each other keep each other alive until one of
    // them is cleared.
    Ptr<Object> target;
    String targetPart;

    // Adds this link to the stream and then walks on to its target. When the base returns false
    // the target is not visited.
    bool Register(Stream& stream, Object* context, const char* referenceText) override
    {
        if (!Object::Register(stream, context, referenceText))
            return false;
        // A null reference text marks the target as belonging to the same part as this link.
        // Otherwise the text is the part's name: "gate" registers "flag" with "props".
        if (target)
            target->Register(stream, this, targetPart.IsEmpty() ? nullptr : targetPart.GetText());
        return true;
    }
    // The base data goes first and the pointer after it. Load must read in this same order, and
    // GetDiskUsed must count the same bytes.
    void Save(Stream& stream) override
    {
        Object::Save(stream);
        stream.WritePointer(target.Get());
    }
    // Reads only the target's id and queues it in the link, because the target may sit in a later
    // record or in another part that is not loaded yet.
    void Load(Stream& stream, StreamLink& link) override
    {
        Object::Load(stream, link);
        uint32_t id = 0;
        stream.Read4(id);
        link.Add(id);
    }
    // Takes ids in the order Load queued them: the base has its turn first, then the one id queued
    // for target is resolved.
    void Link(Stream& stream, StreamLink& link) override
    {
        Object::Link(stream, link);
        link.LinkNext(stream, target);
    }
    // The 4 is the stored pointer id. A stream whose objects announce a wrong size refuses to
    // save, so this has to change together with Save.
    int32_t GetDiskUsed(const Stream& stream) const override { return Object::GetDiskUsed(stream) + 4; }
};

// Lets a stream make a PartLink from the type name found in a file. A type name without a factory
// fails the load.
RO3_REGISTER_FACTORY(PartLink);

// Makes a named link. The target may be null and be set later, which is how a cycle is built, and
// targetPart is kept either way.
Ptr<PartLink> MakeLink(const char* name, Object* target, const char* targetPart)
{
    Ptr<PartLink> link(new PartLink());
    link->SetName(name);
    link->target = target;
    link->targetPart = targetPart;
    return link;
}

using PartFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Saves every part of the group in part order.
PartFiles SaveParts(StreamGroup& group)
{
    // Needs CollectParts to have run on the group, since the part list is read from it. The result
    // has the same order, so index 0 is the root part.
    PartFiles parts;
    for (int32_t i = 0; i < group.GetPartQuantity(); ++i) {
        uint8_t* buffer = nullptr;
        int32_t size = 0;
        EXPECT_TRUE(group.GetStream(group.GetPartName(i))->Save(buffer, size)) << group.GetPartName(i).GetText();
        parts.emplace_back(group.GetPartName(i).GetText(), std::vector<uint8_t>(buffer, buffer + size));
        // Save hands over an array that the caller has to free. The vector made just before holds
        // its own copy of the bytes.
        delete[] buffer;
    }
    return parts;
}

// A scene of three files: "scene" holds two links, to "gate" of part "track"
// and to "flag" of part "props"; "gate" itself links to "flag" too.
PartFiles MakeThreePartScene()
{
    Ptr<SampleNode> flag(new SampleNode());
    flag->SetName("flag");
    // A value other than the default 0, so that a loaded "flag" proves its attribute came from the
    // file.
    flag->count = 9;
    Ptr<PartLink> gate = MakeLink("gate", flag.Get(), "props");
    Ptr<PartLink> toGate = MakeLink("toGate", gate.Get(), "track");
    Ptr<PartLink> toFlag = MakeLink("toFlag", flag.Get(), "props");
    StreamGroup group("scene");
    group.InsertRoot(toGate.Get());
    group.InsertRoot(toFlag.Get());
    // Turns the two roots into the parts "scene", "track" and "props", in that order. The objects
    // die with this function and only the bytes go out, so later tests cannot meet the originals.
    EXPECT_TRUE(group.CollectParts());
    return SaveParts(group);
}

} // namespace

// "flag" can be reached by two ways, through "gate" and through "toFlag", and must still become a
// single top-level object of "props".
TEST(StreamGroup, CollectPartsGivesEachPartItsReferencedObjectsOnce)
{
    Ptr<SampleNode> flag(new SampleNode());
    flag->SetName("flag");
    Ptr<PartLink> gate = MakeLink("gate", flag.Get(), "props");
    Ptr<PartLink> toGate = MakeLink("toGate", gate.Get(), "track");
    Ptr<PartLink> toFlag = MakeLink("toFlag", flag.Get(), "props");
    StreamGroup group("scene");
    group.InsertRoot(toGate.Get());
    group.InsertRoot(toFlag.Get());
    ASSERT_TRUE(group.CollectParts());
    ASSERT_EQ(group.GetPartQuantity(), 3);
    EXPECT_EQ(group.GetRootName(), "scene");
    // The root part has index 0. "track" comes next because "toGate" was inserted first, and
    // "props" follows whether it is met through "gate" or through "toFlag".
    EXPECT_EQ(group.GetPartName(1), "track");
    EXPECT_EQ(group.GetPartName(2), "props");
    ASSERT_EQ(group.GetStream("props")->GetTopLevelQuantity(), 1);
    EXPECT_EQ(group.GetStream("props")->GetTopLevel(0), flag.Get());
    ASSERT_EQ(group.GetStream("track")->GetTopLevelQuantity(), 1);
    EXPECT_EQ(group.GetStream("track")->GetTopLevel(0), gate.Get());
    // Each part saves its own objects and names the others'.
    EXPECT_EQ(group.GetStream("scene")->GetOrderedQuantity(), 2);
    // The external references follow the links that leave a part: "scene" names "gate" and "flag",
    // "track" names "flag", and "props" points nowhere.
    EXPECT_EQ(group.GetStream("scene")->GetExternalQuantity(), 2);
    EXPECT_EQ(group.GetStream("track")->GetOrderedQuantity(), 1);
    EXPECT_EQ(group.GetStream("track")->GetExternalQuantity(), 1);
    EXPECT_EQ(group.GetStream("props")->GetOrderedQuantity(), 1);
    EXPECT_EQ(group.GetStream("props")->GetExternalQuantity(), 0);
    // Asking for a part that was never collected gives null and does not create it.
    EXPECT_EQ(group.GetStream("nowhere"), nullptr);
}

TEST(StreamGroup, PartsReferringToEachOtherAreCollectedOnce)
{
    // "a" of part "left" links to "b" of part "right", and "b" back to "a".
    Ptr<PartLink> a = MakeLink("a", nullptr, "right");
    Ptr<PartLink> b = MakeLink("b", a.Get(), "left");
    // Closes the cycle, which could not be done in MakeLink because "b" did not exist when "a" was
    // made.
    a->target = b;
    Ptr<PartLink> root = MakeLink("root", a.Get(), "left");
    {
        StreamGroup group("scene");
        group.InsertRoot(root.Get());
        ASSERT_TRUE(group.CollectParts());
        ASSERT_EQ(group.GetPartQuantity(), 3);
        // "a" is referred to by both "root" and "b", and "b" by "a" alone. Each is listed once,
        // and the walk ends although the references run in a circle.
        EXPECT_EQ(group.GetStream("left")->GetTopLevelQuantity(), 1);
        EXPECT_EQ(group.GetStream("right")->GetTopLevelQuantity(), 1);
        EXPECT_EQ(group.GetStream("left")->GetExternalQuantity(), 1);
    }
    // Breaks the cycle by hand. Without this "a" and "b" would hold each other and stay in the
    // live object count that other tests compare.
    a->target = nullptr;
}

TEST(StreamGroup, ThreePartsLoadInOrderOfDiscoveryAndLinkAcrossEachOther)
{
    const PartFiles parts = MakeThreePartScene();
    ASSERT_EQ(parts.size(), 3u);
    // Taken after the scene was saved and its objects were released, so only what the loading
    // group creates can change it.
    const int32_t live = Object::GetLiveObjectCount();
    {
        StreamGroup group("scene");
        String next("scene");
        std::vector<std::string> order;
        // LoadPart replaces next with the name of the following part and leaves it empty after the
        // last one, which ends the loop.
        while (!next.IsEmpty()) {
            order.push_back(next.GetText());
            const std::vector<uint8_t>* bytes = nullptr;
            for (const auto& part : parts)
                if (part.first == next.GetText())
                    bytes = &part.second;
            // A null here means the group asked for a part that was never saved.
            ASSERT_NE(bytes, nullptr) << next.GetText();
            ASSERT_TRUE(group.LoadPart(bytes->data(), static_cast<int32_t>(bytes->size()), next));
        }
        EXPECT_EQ(order, (std::vector<std::string>{"scene", "track", "props"}));
        // Linking waits until the three parts are loaded, because a link in "scene" is resolved
        // against the objects of "track" and "props".
        ASSERT_TRUE(group.LinkAll());
        EXPECT_TRUE(group.GetErrorText().IsEmpty());
        ASSERT_EQ(group.GetRootObjectCount(), 2);
        PartLink* toGate = static_cast<PartLink*>(group.GetRootObject(0));
        PartLink* toFlag = static_cast<PartLink*>(group.GetRootObject(1));
        EXPECT_EQ(toGate->GetName(), "toGate");
        EXPECT_EQ(toFlag->GetName(), "toFlag");
        Object* gate = group.FindObject("track", "gate");
        Object* flag = group.FindObject("props", "flag");
        ASSERT_NE(gate, nullptr);
        ASSERT_NE(flag, nullptr);
        // These compare addresses, not names: "toFlag" and "gate" must end at the very same "flag"
        // object and not at two copies of it.
        EXPECT_EQ(toGate->target.Get(), gate);
        EXPECT_EQ(toFlag->target.Get(), flag);
        EXPECT_EQ(static_cast<PartLink*>(gate)->target.Get(), flag);
        EXPECT_EQ(static_cast<SampleNode*>(flag)->count, 9);
        // "gate" does exist in the group, but in "track". The search covers only the part it is
        // given.
        EXPECT_EQ(group.FindObject("props", "gate"), nullptr);
        EXPECT_EQ(group.FindObject("nowhere", "flag"), nullptr);
    }
    EXPECT_EQ(Object::GetLiveObjectCount(), live);
}

TEST(StreamGroup, BadPartsFailTheirLoadAndLeaveNoObjects)
{
    const PartFiles parts = MakeThreePartScene();
    const std::vector<uint8_t>& scene = parts[0].second;
    const std::vector<uint8_t>& track = parts[1].second;
    struct Case {
        const char* what;
        std::vector<uint8_t> trackBytes;
        const char* loadAs;
    };
    // Cuts the file inside its last four-byte value, so the load fails at the very end, after the
    // record has been started.
    std::vector<uint8_t> truncated(track.begin(), track.end() - 3);
    // Replaces one letter of the type name wherever it occurs, giving "Test.QartLink". The length
    // stays 13, so the stored string lengths still fit and only the type lookup can fail.
    std::vector<uint8_t> badType = track;
    for (size_t i = 0; i + 13 <= badType.size(); ++i)
        if (std::string(badType.begin() + static_cast<std::ptrdiff_t>(i),
                        badType.begin() + static_cast<std::ptrdiff_t>(i + 13)) == "Test.PartLink")
            badType[i + 5] = 'Q';
    // The first three cases damage the bytes. The last one keeps a good file but loads it under a
    // name that no reference has introduced.
    const Case cases[] = {
        {"a truncated part", truncated, "track"},
        {"a part of an unknown type", badType, "track"},
        {"bytes that are no object file", std::vector<uint8_t>(40, 'x'), "track"},
        {"a part the group does not know", track, "elsewhere"},
    };
    const int32_t live = Object::GetLiveObjectCount();
    for (const Case& c : cases) {
        LogCapture log;
        {
            StreamGroup group("scene");
            String next("scene");
            // The good root part goes in first, because its references are what make "track" known
            // to the group.
            ASSERT_TRUE(group.LoadPart(scene.data(), static_cast<int32_t>(scene.size()), next)) << c.what;
            ASSERT_EQ(next, "track") << c.what;
            String name(c.loadAs);
            EXPECT_FALSE(group.LoadPart(c.trackBytes.data(), static_cast<int32_t>(c.trackBytes.size()), name))
                << c.what;
            // A failed load leaves the part itself in the group but with no objects in it. In the
            // last case "track" was simply never filled.
            EXPECT_EQ(group.GetStream("track")->GetTopLevelQuantity(), 0) << c.what;
        }
        EXPECT_EQ(Object::GetLiveObjectCount(), live) << c.what;
    }
}

TEST(StreamGroup, PartNeverLoadedFailsLinkingOfThePartNamingIt)
{
    const PartFiles parts = MakeThreePartScene();
    const int32_t live = Object::GetLiveObjectCount();
    LogCapture log;
    {
        StreamGroup group("scene");
        String next("scene");
        ASSERT_TRUE(group.LoadPart(parts[0].second.data(), static_cast<int32_t>(parts[0].second.size()), next));
        // "track" is loaded as well, so "props" is the one part whose objects are absent.
        ASSERT_TRUE(group.LoadPart(parts[1].second.data(), static_cast<int32_t>(parts[1].second.size()), next));
        ASSERT_EQ(next, "props");
        // "props" is not loaded: nothing can be found in it.
        EXPECT_FALSE(group.LinkAll());
        // The text names the part whose pointers could not be resolved, not the part that is
        // absent. The log line checked below names the object and its part.
        EXPECT_EQ(group.GetErrorText(), "Error linking scene");
    }
    EXPECT_TRUE(log.Contains(L"external object 'flag' of part 'props' not found"));
    EXPECT_EQ(Object::GetLiveObjectCount(), live);
}

TEST(StreamGroup, FindObjectTakesTheFirstTopLevelObjectOfThatName)
{
    Ptr<SampleNode> first(new SampleNode());
    Ptr<SampleNode> second(new SampleNode());
    Ptr<SampleNode> other(new SampleNode());
    first->SetName("twin");
    second->SetName("twin");
    other->SetName("other");
    // "other" goes in front of the twins, so a search that took the first object regardless of its
    // name would be noticed.
    StreamGroup group("root");
    group.InsertRoot(other.Get());
    group.InsertRoot(first.Get());
    group.InsertRoot(second.Get());
    group.InsertRoot(first.Get());
    // "first" was inserted twice and counts once, which leaves three roots. "second" counts
    // although it shares its name, so duplicates are judged by object and not by name.
    EXPECT_EQ(group.GetRootObjectCount(), 3);
    EXPECT_EQ(group.FindObject("root", "twin"), first.Get());
    EXPECT_EQ(group.FindObject("root", "other"), other.Get());
    EXPECT_EQ(group.FindObject("root", "none"), nullptr);
    EXPECT_EQ(group.FindObject("elsewhere", "twin"), nullptr);
}

TEST(StreamGroup, HundredThousandPartNamesOfOneLengthLoad)
{
    // A root part whose external references name 100,000 parts, all names of
    // one length: each becomes a part, in file order.
    const int32_t parts = 100000;
    // Six digits are enough for every index used, so each name has 10 characters, from
    // "part000000" to "part099999".
    auto partName = [](int32_t i) {
        char text[16];
        std::snprintf(text, sizeof(text), "part%06d", i);
        return std::string(text);
    };
    // Each reference takes 4 bytes for the id, 14 for the part name and 10 for the object name, so
    // the whole file is 2,800,041 bytes. It holds no objects.
    ObjectFileBytes file;
    file.Header(1, 10);
    file.I32(0); // size flag
    file.I32(parts);
    for (int32_t i = 0; i < parts; ++i) {
        file.I32(i + 1);
        file.Str(partName(i));
        file.Str("object");
    }
    file.I32(0); // class definitions
    StreamGroup group("root");
    String next("root");
    ASSERT_TRUE(group.LoadPart(file.data.data(), static_cast<int32_t>(file.data.size()), next));
    EXPECT_EQ(next, partName(0).c_str());
    ASSERT_EQ(group.GetPartQuantity(), parts + 1);
    for (int32_t i : {0, 1, parts / 2, parts - 1}) {
        // Shifted by one because index 0 is the root part itself.
        EXPECT_EQ(group.GetPartName(i + 1), partName(i).c_str());
        EXPECT_NE(group.GetStream(partName(i).c_str()), nullptr);
    }
    // One past the last name given out, which is "part099999", and of the same length as the
    // others.
    EXPECT_EQ(group.GetStream("part100000"), nullptr);
    // Loading a part moves on to the one after it.
    const std::vector<uint8_t> empty = [] {
        // The smallest valid file: a header followed by zero for the size flag, the external
        // references and the class definitions.
        ObjectFileBytes part;
        part.Header(1, 10);
        part.I32(0);
        part.I32(0);
        part.I32(0);
        return part.data;
    }();
    // Loads a part from the middle, out of turn. The next name follows from the position of the
    // part just loaded: after index 50000 comes 50001.
    next = partName(parts / 2).c_str();
    ASSERT_TRUE(group.LoadPart(empty.data(), static_cast<int32_t>(empty.size()), next));
    EXPECT_EQ(next, partName(parts / 2 + 1).c_str());
    next = partName(parts - 1).c_str();
    ASSERT_TRUE(group.LoadPart(empty.data(), static_cast<int32_t>(empty.size()), next));
    EXPECT_TRUE(next.IsEmpty());
}

TEST(StreamGroup, ManyExternalReferencesFindTheirObjectsByName)
{
    // 20,000 links in one part to as many objects of another: every link
    // finds its own object among the other part's top-level objects.
    const int32_t count = 20000;
    PartFiles files;
    {
        // Keeps every link and target alive until the files have been written.
        std::vector<Ptr<Object>> kept;
        StreamGroup group("links");
        for (int32_t i = 0; i < count; ++i) {
            Ptr<SampleNode> target(new SampleNode());
            target->SetName(("o" + std::to_string(i)).c_str());
            // The number repeats the one in the name, so a link joined to the wrong target shows
            // up in either check below.
            target->count = i;
            Ptr<PartLink> link = MakeLink(("l" + std::to_string(i)).c_str(), target.Get(), "objects");
            group.InsertRoot(link.Get());
            kept.push_back(target);
            kept.push_back(link);
        }
        ASSERT_TRUE(group.CollectParts());
        files = SaveParts(group);
    }
    ASSERT_EQ(files.size(), 2u);
    // A fresh group that knows only its root name. The second part, "objects", becomes known
    // through the references in the first file.
    StreamGroup group("links");
    String next("links");
    for (const auto& part : files) {
        ASSERT_EQ(next, part.first.c_str());
        ASSERT_TRUE(group.LoadPart(part.second.data(), static_cast<int32_t>(part.second.size()), next));
    }
    ASSERT_TRUE(group.LinkAll());
    // The roots come back in the order they were inserted, so root i is link "l" plus i and its
    // target must be "o" plus i.
    ASSERT_EQ(group.GetRootObjectCount(), count);
    for (int32_t i = 0; i < count; ++i) {
        auto* link = static_cast<PartLink*>(group.GetRootObject(i));
        ASSERT_NE(link->target, nullptr) << i;
        EXPECT_EQ(link->target->GetName(), ("o" + std::to_string(i)).c_str());
        EXPECT_EQ(static_cast<SampleNode*>(link->target.Get())->count, i);
    }
}

} // namespace StreamGroupTestLocal
