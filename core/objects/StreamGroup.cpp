/*
 * Keeps one stream per named part and drives saving, loading and linking across parts whose
 * objects refer to each other. The name array gives the part order and the hash table finds a part
 * by name; AddPart extends both together. For saving, objects go into the root and CollectParts
 * spreads the referenced ones over their parts. For loading, LoadPart is called with the root's
 * name and then with each name it hands back until that is empty, after which LinkAll resolves the
 * references.
 */
#include "core/objects/StreamGroup.h"

#include "core/objects/LinkGraph.h"
#include "core/objects/Object.h"
#include "core/objects/Stream.h"

#include <algorithm>
#include <vector>

namespace Ro3 {

namespace {
// Each count both sizes a table and is handed to that table's bucket function, so the two uses
// must stay equal.
const int32_t kPartBuckets = 1024;
const int32_t kNameBuckets = 1024;

int32_t PartBucket(const String* name)
{
    return GoldenRatioBucket(name->GetHash(), static_cast<uint32_t>(kPartBuckets));
}

int32_t NameBucket(const String* name)
{
    return GoldenRatioBucket(name->GetHash(), static_cast<uint32_t>(kNameBuckets));
}
} // namespace

StreamGroup::StreamGroup(const String& rootName)
    : mPartNames(0, 1), mParts(new HashTable<String, Part>(kPartBuckets))
{
    mParts->SetHashFunction(&PartBucket);
    AddPart(rootName, true);
}

StreamGroup::~StreamGroup()
{
    // Part holds plain pointers and has no destructor, so deleting the table frees neither indexes
    // nor streams. Both go first, while the table can still be walked.
    DropNameIndexes();
    for (Part* part = mParts->GetFirst(); part != nullptr; part = mParts->GetNext())
        delete part->stream;
    delete mParts;
}

StreamGroup::Part* StreamGroup::FindPart(const String& partName) const { return mParts->Find(partName); }

StreamGroup::Part* StreamGroup::AddPart(const String& partName, bool needsRegistration)
{
    // Duplicates are not checked here: callers other than the constructor look the name up first,
    // since a second append would list the part twice. The index is taken after the append, so the
    // first part gets 1 - 1 = 0.
    mPartNames.Append(partName);
    mParts->Insert(partName, Part{new Stream(), needsRegistration, mPartNames.GetQuantity() - 1, nullptr});
    return mParts->Find(partName);
}

Stream* StreamGroup::GetStream(const String& partName)
{
    Part* part = FindPart(partName);
    return part != nullptr ? part->stream : nullptr;
}

void StreamGroup::InsertRoot(Object* object)
{
    if (Stream* root = GetStream(GetRootName()))
        root->Insert(object);
}

int32_t StreamGroup::GetRootObjectCount() const
{
    const Part* root = FindPart(GetRootName());
    return root != nullptr ? root->stream->GetTopLevelQuantity() : 0;
}

Object* StreamGroup::GetRootObject(int32_t index) const
{
    const Part* root = FindPart(GetRootName());
    return root != nullptr ? root->stream->GetTopLevel(index) : nullptr;
}

Object* StreamGroup::FindObject(const String& partName, const String& objectName) const
{
    const Part* part = FindPart(partName);
    if (part == nullptr)
        return nullptr;
    // An index exists only while LinkAll links the parts. A miss in it is final; the scan below
    // serves calls at other times.
    if (part->names != nullptr) {
        Object** found = part->names->Find(objectName);
        return found != nullptr ? *found : nullptr;
    }
    for (int32_t i = 0; i < part->stream->GetTopLevelQuantity(); ++i) {
        Object* object = part->stream->GetTopLevel(i);
        if (object->GetName() == objectName)
            return object;
    }
    return nullptr;
}

bool StreamGroup::CollectParts()
{
    bool handled = true;
    // Repeats until a pass finds no marked part. An object newly inserted into a part marks that
    // part again, because it may bring references of its own; an object already at top level marks
    // nothing, which lets the loop end.
    while (handled) {
        handled = false;
        for (int32_t i = 0; i < mPartNames.GetQuantity(); ++i) {
            // A copy, because AddPart below appends to the same array and may move its elements.
            const String partName = mPartNames[i];
            Part* part = FindPart(partName);
            if (part == nullptr || !part->needsRegistration)
                continue;
            handled = true;
            part->needsRegistration = false;
            Stream* stream = part->stream;
            stream->RemoveAll();
            for (int32_t e = 0; e < stream->GetExternalQuantity(); ++e) {
                String referenceText;
                Object* object = nullptr;
                stream->GetExtRef(e, referenceText, object);
                if (Part* other = FindPart(referenceText)) {
                    if (!other->stream->IsTopLevel(object)) {
                        other->stream->Insert(object);
                        other->needsRegistration = true;
                    }
                } else {
                    AddPart(referenceText, true)->stream->Insert(object);
                }
            }
        }
    }
    return true;
}

bool StreamGroup::LoadPart(const uint8_t* bytes, int32_t size, String& partName)
{
    Stream* stream = GetStream(partName);
    if (stream == nullptr || !stream->Load(bytes, size))
        return false;
    for (int32_t e = 0; e < stream->GetExternalQuantity(); ++e) {
        String referenceText;
        String objectName;
        uint32_t id = 0;
        stream->GetExtRef(e, referenceText, objectName, id);
        if (FindPart(referenceText) == nullptr)
            AddPart(referenceText, false);
    }
    // New parts join at the end of the order, so following the index reaches each one. If the root
    // (0) names A and B, they get 1 and 2: the root yields A, A yields B, and B yields the empty
    // name unless more parts were added.
    const int32_t next = FindPart(partName)->index + 1;
    partName = next < mPartNames.GetQuantity() ? mPartNames[next] : String();
    return true;
}

void StreamGroup::IndexNames()
{
    // Every external reference looks its object up by name among the
    // top-level objects of its part: one pass over each part instead of one
    // per reference.
    for (const String& partName : mPartNames) {
        Part* part = FindPart(partName);
        delete part->names;
        part->names = new NameIndex(kNameBuckets);
        part->names->SetHashFunction(&NameBucket);
        for (int32_t i = 0; i < part->stream->GetTopLevelQuantity(); ++i) {
            // The first of a name stays.
            if (Object* object = part->stream->GetTopLevel(i))
                part->names->Insert(object->GetName(), object);
        }
    }
}

void StreamGroup::DropNameIndexes()
{
    for (Part* part = mParts->GetFirst(); part != nullptr; part = mParts->GetNext()) {
        delete part->names;
        part->names = nullptr;
    }
}

bool StreamGroup::LinkAll()
{
    // One graph over the loaded objects of every part: counted pointers may
    // come back round to an object through other parts.
    std::vector<Object*> loaded;
    std::vector<size_t> partEnds;
    for (const String& partName : mPartNames) {
        FindPart(partName)->stream->CollectLoaded(loaded);
        partEnds.push_back(loaded.size());
    }
    LinkGraph graph;
    graph.Begin(std::move(loaded));
    bool linked = true;
    IndexNames();
    for (const String& partName : mPartNames) {
        if (!FindPart(partName)->stream->LinkWith(this, graph)) {
            mErrorText = String("Error linking ") + partName;
            linked = false;
            break;
        }
    }
    // The indexes hold plain object pointers, so they go before objects may be deleted below,
    // whether or not linking succeeded.
    DropNameIndexes();
    // Parts linked before a failure may have closed a cycle as well.
    const int32_t onCycle = graph.FindCycle();
    if (onCycle >= 0) {
        // The first end greater than the node number marks its part. With ends 3, 3, 5, node 2
        // lies in part 0 and node 3 in part 2; the empty part 1 is skipped.
        const size_t part = static_cast<size_t>(
            std::upper_bound(partEnds.begin(), partEnds.end(), static_cast<size_t>(onCycle)) - partEnds.begin());
        mErrorText = String("Error linking ") + mPartNames[static_cast<int32_t>(part)];
        Stream::LogCycle(*graph.GetObject(onCycle));
        std::vector<int32_t> held(static_cast<size_t>(graph.GetNodeQuantity()), 0);
        for (const String& partName : mPartNames)
            FindPart(partName)->stream->CountHolds(graph, held);
        // The unreachable set is worked out as an argument, thus before the callback can release a
        // stream's load.
        Object::DeleteUnreachable(graph.FindUnreachable(held), [this] {
            for (const String& partName : mPartNames) {
                Stream* stream = FindPart(partName)->stream;
                stream->ReleaseLoad();
                stream->ResetBuffer();
            }
        });
        return false;
    }
    if (!linked)
        return false;
    // Notification waits until every part has linked. The first failure ends it, leaving later
    // parts without notification.
    for (const String& partName : mPartNames) {
        if (!FindPart(partName)->stream->NotifyLinked()) {
            mErrorText = String("Error on cleanup ") + partName;
            return false;
        }
    }
    return true;
}

} // namespace Ro3
