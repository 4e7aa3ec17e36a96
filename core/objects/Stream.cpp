/*
 * Saves a graph of objects to one binary buffer and loads it back. For saving, a registration walk
 * from the top-level objects fixes the order; Save then measures, writes external references,
 * class definitions and records, and finally replaces pointer placeholders with ids. For loading,
 * Load parses the bytes into new objects and remembers their ids, and Link afterwards turns stored
 * ids into pointers, through a StreamGroup for external ones; NotifyLinked comes last. The
 * external list, the save order and the top-level list serve both directions, so a load first
 * empties them.
 */
#include "core/objects/Stream.h"

#include "core/codecs/Crc32.h"
#include "core/objects/Attribute.h"
#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeValues.h"
#include "core/objects/LinkGraph.h"
#include "core/objects/ObjectTrace.h"
#include "core/objects/StreamGroup.h"
#include "core/system/Log.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Ro3 {

const char Stream::kHeaderText[Stream::kHeaderSize] = "Dovel Quarn Object File 1.10";

namespace {
// Holds the reference lock over a batch of records while a file is read or
// linked: every record creates an object, counts references and enters the
// live set, and entering the lock once for a batch instead of for each of
// those changes is most of the price of a load. The lock is let go between
// batches, so other threads wait at most one batch for their own count
// changes. Object loads and links run inside it and take no other lock.
class ReferenceLockBatch {
public:
    ReferenceLockBatch() { Object::EnterReferenceLock(); }
    ~ReferenceLockBatch() { Object::LeaveReferenceLock(); }
    ReferenceLockBatch(const ReferenceLockBatch&) = delete;
    ReferenceLockBatch& operator=(const ReferenceLockBatch&) = delete;
    // Counts one record; after a full batch lets the lock go and takes it again.
    void Step()
    {
        // With 600 records the lock is let go after the 256th and the 512th, and the destructor
        // lets it go for the last time.
        if (++mRecords < kRecordsPerBatch)
            return;
        mRecords = 0;
        Object::LeaveReferenceLock();
        Object::EnterReferenceLock();
    }

private:
    static constexpr int32_t kRecordsPerBatch = 256;
    int32_t mRecords = 0;
};

const char kTopLevelMark[] = "Top Level";
const int32_t kTopLevelMarkLength = 9;
const StreamVersion kFirstWithoutOldField(1, 2);
// From 1.4 on, a file has a table of class definitions and its records carry attribute values;
// from 1.7 on, a flag word stands before the external references. Load tests for "not less than",
// so the named version is included.
const StreamVersion kFirstWithAttributes(1, 4);
const StreamVersion kFirstWithSizeFlag(1, 7);

uint32_t AddressBits(const void* address) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)); }

int32_t TextLength(const char* text) { return static_cast<int32_t>(std::strlen(text)); }
} // namespace

void LogErrorObjectType(const Object* target, const Rtti& expected)
{
    LogError("Stream::Link: object '%s' is a %s, not a %s; the pointer stays empty", target->GetName().GetText(),
             target->GetType().GetName(), expected.GetName());
}

// ---- StreamVersion

StreamVersion StreamVersion::FromHeader(const uint8_t* header, int32_t length)
{
    // The version digits are not compared with the text, so other versions are recognised too:
    // "1.10" at bytes 24 to 27 gives major 1 and minor 1 * 10 + 0 = 10. The minor number takes two
    // digits, so 1.4 has to be spelled 1.04. Anything else gives -1, -1, which Load turns away.
    if (header == nullptr || length < 29 || header[28] != 0 || std::memcmp(header, Stream::kHeaderText, 24) != 0)
        return StreamVersion(-1, -1);
    const int32_t major = header[24] - '0';
    const int32_t minor = (header[26] - '0') * 10 + (header[27] - '0');
    return StreamVersion(major, minor);
}

// ---- StreamLink

uint32_t StreamLink::GetNext()
{
    const int32_t count = mIds.GetQuantity();
    if (count == 0)
        return 0;
    // Ids come back in stored order, and once they are used up the last one repeats: with ids 5
    // and 9 the calls return 5, 9, 9. An empty list gives 0, the id for no object.
    const uint32_t id = mIds[std::min(mCursor, count - 1)];
    if (mCursor < count)
        ++mCursor;
    return id;
}

// Remembers a pointer that cannot be filled yet because its target may come later in the file. The
// slot's address must stay valid until ResolvePendingSlots. Id 0 is not queued, so such a slot
// keeps what it holds.
void StreamLink::AddPendingSlot(PtrBase* slot, uint32_t id, const Rtti* pointeeType)
{
    if (slot == nullptr || id == 0)
        return;
    // The shared list serves many links, each with one unbroken run of it. A link may extend its
    // run only while the run ends at the list's tail; once another link has appended, a new entry
    // would no longer adjoin the run, so it goes to the link's own list.
    if (mShared != nullptr && mSharedBegin + mSharedCount == mShared->size()) {
        mShared->push_back(PendingSlot{slot, id, pointeeType});
        ++mSharedCount;
    } else {
        mOwnPending.push_back(PendingSlot{slot, id, pointeeType});
    }
}

void StreamLink::Resolve(Stream& stream, const PendingSlot& pending)
{
    Object* target = stream.ResolvePointer(pending.id);
    // A stored id may lead to an object of the wrong class. Such a target is logged and replaced
    // by null, so that a typed pointer does not end up on it; a slot without a pointee type takes
    // whatever the id gives.
    if (target != nullptr && pending.pointeeType != nullptr && !target->IsDerived(*pending.pointeeType)) {
        LogErrorObjectType(target, *pending.pointeeType);
        target = nullptr;
    }
    RO3_OBJECT_TRACE("  object %s, linking hash %X to object '%s' ['%s']", mObject ? mObject->GetName().GetText() : "",
                     pending.id, target != nullptr ? target->GetName().GetText() : "NULL",
                     target != nullptr ? target->GetType().GetName() : "");
    pending.slot->SetObject(target);
}

void StreamLink::ResolvePendingSlots(Stream& stream)
{
    if (mShared != nullptr)
        for (size_t i = 0; i < mSharedCount && mSharedBegin + i < mShared->size(); ++i)
            Resolve(stream, (*mShared)[mSharedBegin + i]);
    for (const PendingSlot& pending : mOwnPending)
        Resolve(stream, pending);
    // Emptying both counts makes a second call fill nothing. The shared entries themselves stay,
    // because the runs of other links are counted from fixed positions in that list.
    mSharedCount = 0;
    mOwnPending.clear();
}

// ---- Stream

Stream::Stream()
    : mTopLevel(16, 16), mTopLevelSetStale(false), mSaveOrder(0, 1), mSizeFlag(false), mLoadFailed(false),
      mValueNesting(0), mSpareBytesGranted(0), mUnknownType(false), mLastFactory(nullptr)
{
}

Stream::~Stream()
{
    // Links first: they hold the objects whose slots they would fill.
    mLinks.clear();
}

bool Stream::Insert(Object* object)
{
    if (object == nullptr || IsTopLevel(object))
        return false;
    mTopLevelSet.Insert(AddressKey(object), 1);
    mTopLevel.Append(Ptr<Object>(object));
    return true;
}

Object* Stream::GetTopLevel(int32_t index) const
{
    if (index < 0)
        index = 0;
    return index < mTopLevel.GetQuantity() ? mTopLevel[index].Get() : nullptr;
}

bool Stream::IsTopLevel(const Object* object) const
{
    // ReadRecord appends to mTopLevel directly and only marks the index as stale, which saves an
    // insertion per record during a load; the first question afterwards pays for the rebuild.
    if (mTopLevelSetStale) {
        mTopLevelSet.Clear();
        mTopLevelSet.Reserve(mTopLevel.GetQuantity());
        for (int32_t i = 0; i < mTopLevel.GetQuantity(); ++i)
            mTopLevelSet.Insert(AddressKey(mTopLevel[i].Get()), 1);
        mTopLevelSetStale = false;
    }
    return mTopLevelSet.Contains(AddressKey(object));
}

Object* Stream::GetOrdered(int32_t index) const
{
    return index >= 0 && index < mSaveOrder.GetQuantity() ? mSaveOrder[index].Get() : nullptr;
}

void Stream::ClearSaveTables()
{
    mRegistered.Clear();
    mSaveOrder.SetQuantity(0);
    mExternals.clear();
    mExternalIndex.Clear();
    mResolvedExternals.Clear();
    mPointerWrites.clear();
    mPointerPositions.clear();
    mIdsByObject.Clear();
    mUsedIds.Clear();
    mObjectSizes.clear();
}

// The top-level objects stay. Everything loaded or registered is dropped, and the save tables are
// built anew by walking from each top-level object, so mSaveOrder then holds what their Register
// calls lead to now.
void Stream::RemoveAll()
{
    mLinks.clear();
    mPending.clear();
    ReleaseLoadedTables();
    ClearSaveTables();
    mRegistered.Reserve(mTopLevel.GetQuantity());
    for (int32_t i = 0; i < mTopLevel.GetQuantity(); ++i)
        RegisterReference(mTopLevel[i].Get(), nullptr, nullptr);
}

// True only for the first call with an object, so a Register that asks here can stop at repeats
// and cycles.
bool Stream::RegisterObject(Object* object) { return object != nullptr && mRegistered.Insert(AddressKey(object), 1); }

bool Stream::RegisterExternal(Object* object, const char* referenceText)
{
    // The index stores the place the entry is about to take in mExternals, so the insertion must
    // come before the push_back and the two must stay in step. An object registered twice keeps
    // its first reference text.
    if (object == nullptr || !mExternalIndex.Insert(AddressKey(object), mExternals.size()))
        return false;
    mExternals.push_back(External{Ptr<Object>(object), String(referenceText), object->GetName(), 0});
    return true;
}

void Stream::AppendExternal(Object* object)
{
    // RegisterExternal keeps the file order already; an object appended without
    // registration becomes a reference without text.
    if (object != nullptr && !mExternalIndex.Contains(AddressKey(object)))
        RegisterExternal(object, "");
}

void Stream::AppendOrdered(Object* object)
{
    // While a Register call is being collected, the append is queued like a reference. Appending
    // at once would put the object before references it asked for earlier.
    if (mCollecting != nullptr)
        mCollecting->push_back(RegistrationStep{object, nullptr, nullptr, true});
    else
        mSaveOrder.Append(Ptr<Object>(object));
}

void Stream::RegisterReference(Object* object, Object* context, const char* referenceText)
{
    if (object == nullptr)
        return;
    if (mCollecting != nullptr) {
        // Inside an object's Register: the reference waits its turn.
        mCollecting->push_back(RegistrationStep{object, context, referenceText, false});
        return;
    }
    // The walk: each Register collects the steps it asks for (its references
    // and its own append, in its order), and those go on top of the stack in
    // that order, so every reference is walked whole before the next step of
    // the object that asked for it, as a nested call would have done.
    std::vector<RegistrationStep> stack{RegistrationStep{object, context, referenceText, false}};
    std::vector<RegistrationStep> collected;
    while (!stack.empty()) {
        const RegistrationStep step = stack.back();
        stack.pop_back();
        if (step.append) {
            mSaveOrder.Append(Ptr<Object>(step.object));
            continue;
        }
        collected.clear();
        mCollecting = &collected;
        step.object->Register(*this, step.context, step.referenceText);
        mCollecting = nullptr;
        // Steps go on in reverse so that the first one asked for is on top. If A asks for B, C and
        // then its own append, B is popped and walked whole, then C, and A enters mSaveOrder last.
        // A deep object graph thus costs vector space instead of call stack.
        stack.insert(stack.end(), collected.rbegin(), collected.rend());
    }
}

size_t Stream::EntryFor(uint32_t id)
{
    // Offers the next free place; for an id already known, the code relies on Insert to put the
    // existing position into the variable. The two vectors grow together, so one position serves
    // both.
    uint32_t position = static_cast<uint32_t>(mLoadedObjects.size());
    if (mLoadedIndex.Insert(id, position)) {
        mLoadedObjects.push_back(nullptr);
        mLoadedLinks.push_back(nullptr);
    }
    return position;
}

void Stream::ReleaseLoadedTables()
{
    mLoadedIndex.Clear();
    std::vector<Object*>().swap(mLoadedObjects);
    std::vector<StreamLink*>().swap(mLoadedLinks);
}

// The first link to claim an id keeps it. For id 0 or a claimed one the link still remembers the
// id, but lookups do not lead to it.
bool Stream::RegisterObject(uint32_t id, StreamLink& link)
{
    link.SetId(id);
    if (id == 0)
        return false;
    StreamLink*& entry = mLoadedLinks[EntryFor(id)];
    if (entry != nullptr)
        return false;
    entry = &link;
    return true;
}

bool Stream::MapLoadedId(uint32_t id, Object* object)
{
    // Id 0 stands for "no object": nothing can refer to a record stored with it.
    if (id == 0)
        return false;
    Object*& entry = mLoadedObjects[EntryFor(id)];
    if (entry != nullptr)
        return false;
    entry = object;
    return true;
}

// Does the work of RegisterObject and MapLoadedId with one table search, filling each half of the
// entry only if it is empty. With duplicate ids, the record entered first stays the one that
// pointers reach.
void Stream::EnterLoaded(uint32_t id, Object* object, StreamLink& link)
{
    link.SetId(id);
    if (id == 0)
        return;
    const size_t entry = EntryFor(id);
    if (mLoadedObjects[entry] == nullptr)
        mLoadedObjects[entry] = object;
    if (mLoadedLinks[entry] == nullptr)
        mLoadedLinks[entry] = &link;
}

// Resolved externals win over loaded ids. A loaded id goes through its link when it has one; after
// LinkWith has freed mLoadedLinks, the bounds check sends the lookup to mLoadedObjects instead. An
// unknown id gives null, and during a link that is reported to the graph as well.
Object* Stream::GetLinkedObject(uint32_t id) const
{
    Object* object = nullptr;
    if (const uint64_t* external = mResolvedExternals.Find(id)) {
        object = reinterpret_cast<Object*>(*external);
    } else if (const uint32_t* position = mLoadedIndex.Find(id)) {
        const StreamLink* link = *position < mLoadedLinks.size() ? mLoadedLinks[*position] : nullptr;
        object = link != nullptr ? link->GetObject() : mLoadedObjects[*position];
        if (mLinkGraph != nullptr)
            mLinkGraph->NoteResolvedAt(object, *position);
        return object;
    }
    if (mLinkGraph != nullptr)
        mLinkGraph->NoteResolved(object);
    return object;
}

// Unlike GetLinkedObject this reads mLoadedObjects alone, so an id entered only through
// RegisterObject, with a link but no object, resolves to null here.
Object* Stream::ResolvePointer(uint32_t id) const
{
    Object* object = nullptr;
    const uint64_t* external = mResolvedExternals.IsEmpty() ? nullptr : mResolvedExternals.Find(id);
    if (external != nullptr) {
        object = reinterpret_cast<Object*>(*external);
    } else if (const uint32_t* position = mLoadedIndex.Find(id)) {
        object = mLoadedObjects[*position];
        if (mLinkGraph != nullptr)
            mLinkGraph->NoteResolvedAt(object, *position);
        return object;
    }
    if (mLinkGraph != nullptr)
        mLinkGraph->NoteResolved(object);
    return object;
}

bool Stream::GetExtRef(int32_t index, String& referenceText, Object*& object) const
{
    if (mExternals.empty()) {
        LogError("Stream::GetExtRef: ReferenceId not found");
        object = nullptr;
        return false;
    }
    // The index is pulled into the list, so -1 gives the first external and one past the end gives
    // the last; only an empty list fails.
    const External& external = mExternals[static_cast<size_t>(std::clamp<int32_t>(index, 0, GetExternalQuantity() - 1))];
    referenceText = external.text;
    object = external.object.Get();
    return true;
}

bool Stream::GetExtRef(int32_t index, String& referenceText, String& objectName, uint32_t& id) const
{
    if (mExternals.empty()) {
        LogError("Stream::GetExtRef: ReferenceId not found");
        id = 0;
        return false;
    }
    const External& external = mExternals[static_cast<size_t>(std::clamp<int32_t>(index, 0, GetExternalQuantity() - 1))];
    referenceText = external.text;
    objectName = external.name;
    id = external.id;
    return true;
}

int32_t Stream::WritePointer(Object* object)
{
    const int32_t position = GetPosition();
    // Null pointers are left out of the patch list, so their placeholder 0 stays as the id for no
    // object. Their position is still noted, because ComputeObjectHash has to pass over every
    // pointer field.
    if (object != nullptr)
        mPointerWrites.emplace_back(object, position);
    mPointerPositions.push_back(position);
    RO3_OBJECT_TRACE("Writing object pointer %X to stream position %d, address %X", AddressBits(object), position,
                     AddressBits(GetBuffer() + position));
    // A placeholder: the target's id replaces it once every record is written.
    Write4(uint32_t(0));
    return 4;
}

uint32_t Stream::ComputeObjectHash(const uint8_t* buffer, int32_t start, int32_t end,
                                   const std::vector<int32_t>& pointerPositions)
{
    uint32_t crc = 0;
    int32_t cursor = start;
    // Pointer fields are left out because they hold only placeholders while ids are being made.
    // For a record from 100 to 120 with a pointer at 104, bytes 100 to 103 and 108 to 119 are
    // hashed. The binary search needs ascending positions, which WritePointer delivers by noting
    // them as it writes.
    auto position = std::lower_bound(pointerPositions.begin(), pointerPositions.end(), start);
    for (; position != pointerPositions.end() && *position + 4 <= end; ++position) {
        if (*position > cursor)
            crc = Crc32::Update(crc, buffer + cursor, static_cast<size_t>(*position - cursor));
        cursor = std::max(cursor, *position + 4);
    }
    if (end > cursor)
        crc = Crc32::Update(crc, buffer + cursor, static_cast<size_t>(end - cursor));
    return crc;
}

uint32_t Stream::UniqueId(uint32_t id)
{
    // The first free id from the computed one upwards; 0 stands for "no object"
    // in every pointer field, so it is never an id. Each used id keeps where a
    // search through it last ended, every id up to there being used: identical
    // records (and chains, whose pointers are left out of their ids) share one
    // computed id, and each finds its own without walking all the ids before.
    auto after = [](uint32_t value) { return value == UINT32_MAX ? 1u : value + 1; };
    // Take three records that all compute 5. The first gets 5 and stores 6 for it. The second is
    // sent to 6, takes it, and stores 7 for both 5 and 6. The third reaches 7 in one step. A table
    // value is thus the place to look next, not an id in use.
    uint32_t candidate = id == 0 ? 1u : id;
    mSearchPath.clear();
    while (const uint64_t* searchEnd = mUsedIds.Find(candidate)) {
        mSearchPath.push_back(candidate);
        candidate = static_cast<uint32_t>(*searchEnd);
    }
    const uint32_t next = after(candidate);
    mUsedIds.Insert(candidate, next);
    for (uint32_t passed : mSearchPath)
        *mUsedIds.Find(passed) = next;
    return candidate;
}

Attribute* Stream::ViewFor(const ClassAttributeDeclaration& declaration)
{
    // One view per declaration serves all objects of the class, so it shows an object only until
    // the next Bind. A null view is cached too, and a type that cannot be made is tried just once.
    if (const uint64_t* index = mViewIndex.Find(AddressKey(&declaration)))
        return mViews[static_cast<size_t>(*index)].Get();
    // Made for no object in particular: it is bound before each use.
    Ptr<Attribute> view;
    const Rtti& type = declaration.GetAttributeType();
    if (type.IsDerived(Attribute::TYPE)) {
        Object* created = Object::NewFromRtti(type);
        if (created != nullptr && created->IsDerived(Attribute::TYPE)) {
            view = static_cast<Attribute*>(created);
            view->SetName(declaration.GetName());
        } else {
            Ptr<Object> discard(created);
        }
    }
    mViewIndex.Insert(AddressKey(&declaration), mViews.size());
    mViews.push_back(view);
    return view.Get();
}

Attribute* Stream::BindClassAttribute(const ClassAttributeDeclaration& declaration, Object& object)
{
    Attribute* view = ViewFor(declaration);
    if (view != nullptr)
        declaration.Bind(*view, object);
    return view;
}

// Builds, once per type, the list of values to save and the steps to load. Runs of one type are
// answered from mLastPlan without a search. Since the loading steps point into mDefinitions, the
// plans have to be cleared whenever the definitions are.
Stream::TypePlan& Stream::PlanFor(const Rtti& type)
{
    if (&type == mLastPlanType)
        return *mLastPlan;
    if (uint64_t* index = mPlanIndex.Find(AddressKey(&type))) {
        mLastPlanType = &type;
        mLastPlan = &mPlans[static_cast<size_t>(*index)];
        return *mLastPlan;
    }
    mPlanIndex.Insert(AddressKey(&type), mPlans.size());
    TypePlan& plan = mPlans.emplace_back();
    auto slotOf = [this](const ClassAttributeDeclaration* declaration, bool bound) {
        Attribute* view = bound ? ViewFor(*declaration) : nullptr;
        return ValueSlot{declaration, view, view != nullptr && view->IsDerived(AttributeObject::TYPE)};
    };
    // Classes are taken from the object's own type on to its bases, for saving and loading alike.
    // This is also the order of the values in a record, which has no class names between them, so
    // changing it would make existing files unreadable.
    for (const Rtti* record = &type; record != nullptr; record = record->GetBase()) {
        for (int32_t i = 0; i < record->GetClassAttributeQuantity(); ++i) {
            const ClassAttributeDeclaration* declaration = record->GetClassAttribute(i);
            plan.saving.push_back(slotOf(declaration, true));
        }
        auto definitions = mDefinitions.find(record);
        if (definitions == mDefinitions.end())
            continue;
        LoadStep step{record, &definitions->second, {}};
        // Stored values match the class's declarations by position; a value
        // beyond them, or of another type than the declaration now has, is
        // read into a temporary attribute of its stored type and dropped.
        for (size_t k = 0; k < definitions->second.size(); ++k) {
            const ClassAttributeDeclaration* declaration =
                k < static_cast<size_t>(record->GetClassAttributeQuantity())
                    ? record->GetClassAttribute(static_cast<int32_t>(k))
                    : nullptr;
            // A declaration whose type differs from the stored one leaves the slot without a view,
            // so ReadClassAttributes passes the stored value and the member keeps the value it
            // had.
            const bool matches =
                declaration != nullptr && &declaration->GetAttributeType() == definitions->second[k].type;
            step.slots.push_back(slotOf(declaration, matches));
        }
        plan.loading.push_back(std::move(step));
    }
    mLastPlanType = &type;
    mLastPlan = &plan;
    return plan;
}

// Must add up exactly what WriteRecord writes after the object's own Save. Besides the values that
// is 4 bytes for the instance count and, for each instance attribute with a value, two strings
// with their lengths: a 6-letter name and a 10-letter type take 6 + 4 + 10 + 4 = 24 bytes before
// the value.
int32_t Stream::ComputeAttributeBytes(Object& object)
{
    int32_t bytes = 0;
    for (const ValueSlot& slot : PlanFor(object.GetType()).saving) {
        if (slot.view != nullptr) {
            slot.declaration->Bind(*slot.view, object);
            bytes += slot.view->GetValueDiskSize();
        }
    }
    bytes += 4;
    for (int32_t i = 0; i < object.GetInstanceAttributeQuantity(); ++i) {
        const InstanceAttributeDeclaration* declaration = object.GetInstanceAttribute(i);
        if (Attribute* value = declaration->GetValueAttribute())
            bytes += declaration->GetName().GetLength() + 4 + TextLength(value->GetType().GetName()) + 4 +
                     value->GetValueDiskSize();
    }
    return bytes;
}

// Works in three passes: measure, write, patch. The buffer is made for the exact total, so each
// field written in the second pass must have been counted in the first. On failure the caller gets
// a null buffer and size 0.
bool Stream::Save(uint8_t*& buffer, int32_t& size)
{
    buffer = nullptr;
    size = 0;
    // The writer always writes the current layout, whatever a load set before.
    mVersion = StreamVersion();
    mSizeFlag = false;
    mPointerWrites.clear();
    mPointerPositions.clear();
    mIdsByObject.Clear();
    mUsedIds.Clear();

    const int32_t objectCount = mSaveOrder.GetQuantity();
    mIdsByObject.Reserve(objectCount + GetExternalQuantity());
    mUsedIds.Reserve(objectCount + GetExternalQuantity());
    // Starts with the 4 bytes of the external count; each external adds its id and two string
    // lengths, 12 bytes, beside its texts. The sum has 64 bits so that it can pass INT32_MAX and
    // be refused below.
    int64_t total = 4;
    for (const External& external : mExternals)
        total += external.text.GetLength() + external.name.GetLength() + 12;
    mObjectSizes.assign(static_cast<size_t>(objectCount), 0);
    for (int32_t i = 0; i < objectCount; ++i) {
        Object& object = *mSaveOrder[i];
        if (IsTopLevel(&object))
            total += 4 + kTopLevelMarkLength;
        mObjectSizes[static_cast<size_t>(i)] = object.GetDiskUsed(*this);
        total += mObjectSizes[static_cast<size_t>(i)];
    }

    // Classes to define: those with declarations, in order of first appearance.
    std::vector<const Rtti*> classes;
    IdIndex seen;
    const Rtti* lastType = nullptr;
    for (int32_t i = 0; i < objectCount; ++i) {
        const Rtti* type = &mSaveOrder[i]->GetType();
        if (type == lastType)
            continue;
        lastType = type;
        for (const Rtti* record = type; record != nullptr; record = record->GetBase())
            if (record->GetClassAttributeQuantity() > 0 && seen.Insert(AddressKey(record), 1))
                classes.push_back(record);
    }
    for (const Rtti* record : classes) {
        // A class takes 8 bytes for its name length and attribute count, and each attribute 9 for
        // a type name length, an index and a flag. An 8-letter class with two 12-letter attribute
        // types needs 8 + 8 + 2 * (12 + 9) = 58 bytes.
        total += TextLength(record->GetName()) + 4 + 4;
        for (int32_t i = 0; i < record->GetClassAttributeQuantity(); ++i)
            total += TextLength(record->GetClassAttribute(i)->GetAttributeType().GetName()) + 4 + 5;
    }
    for (int32_t i = 0; i < objectCount; ++i) {
        const int32_t bytes = ComputeAttributeBytes(*mSaveOrder[i]);
        mObjectSizes[static_cast<size_t>(i)] += bytes;
        total += bytes;
    }
    total += kHeaderSize + 4 + 4;
    if (total > INT32_MAX) {
        LogError("Stream::Save: %lld bytes are too many for one object file", static_cast<long long>(total));
        return false;
    }
    if (!BeginSave(static_cast<int32_t>(total)))
        return false;

    WriteBytes(kHeaderSize, kHeaderText);
    // This is the size flag: 0 tells Load that no stored sizes follow the values.
    Write4(int32_t(0));

    RO3_OBJECT_TRACE("saving %d external references", GetExternalQuantity());
    Write4(GetExternalQuantity());
    for (External& external : mExternals) {
        uint32_t crc = Crc32::Update(0, external.text.GetText(), static_cast<size_t>(external.text.GetLength()));
        crc = Crc32::Update(crc, external.name.GetText(), static_cast<size_t>(external.name.GetLength()));
        // Externals take their ids before the records do, from the same set of used ids, so a
        // record whose hash equals an external's id moves on to the next free one.
        external.id = UniqueId(crc);
        if (external.object)
            mIdsByObject.Insert(AddressKey(external.object.Get()), external.id);
        Write4(external.id);
        WriteString(external.text);
        WriteString(external.name);
        RO3_OBJECT_TRACE("  %s%s, hash = %X", external.text.GetText(), external.name.GetText(), external.id);
    }

    RO3_OBJECT_TRACE("-------------------------Saving Attribute Definitions------------------------");
    Write4(static_cast<int32_t>(classes.size()));
    RO3_OBJECT_TRACE("saving %d attribute definitions", static_cast<int32_t>(classes.size()));
    for (const Rtti* record : classes) {
        RO3_OBJECT_TRACE("Save: writing class %s", record->GetName());
        WriteString(record->GetName());
        Write4(record->GetClassAttributeQuantity());
        for (int32_t i = 0; i < record->GetClassAttributeQuantity(); ++i) {
            const ClassAttributeDeclaration* declaration = record->GetClassAttribute(i);
            RO3_OBJECT_TRACE("\tattribute %s, type: %s", declaration->GetName().GetText(),
                             declaration->GetAttributeType().GetName());
            WriteString(declaration->GetAttributeType().GetName());
            Write4(declaration->GetIndex());
            WriteChar(static_cast<char>(declaration->GetFlags() & 0xFFu));
        }
    }

    RO3_OBJECT_TRACE("--------------------------Saving Object data--------------------------------");
    mPointerWrites.reserve(static_cast<size_t>(objectCount) * 2);
    mPointerPositions.reserve(static_cast<size_t>(objectCount) * 2);
    for (int32_t i = 0; i < objectCount; ++i)
        WriteRecord(*mSaveOrder[i]);

    // Sizes that do not add up fail the save without a message of its own.
    if (GetPosition() != total || HasOverrun()) {
        ResetBuffer();
        return false;
    }

    // Only now does each saved object have an id, so pointers to objects later in the order can be
    // filled too. The set keeps a target without an id from being logged once per pointer.
    IdIndex reported;
    for (const auto& [target, position] : mPointerWrites) {
        const uint64_t* id = mIdsByObject.Find(AddressKey(target));
        if (id == nullptr) {
            // Its owner's Register did not register it: there is nothing to point at.
            if (reported.Insert(AddressKey(target), 1))
                LogError("Stream::Save: object '%s' [%s] is referenced but neither saved nor external; "
                         "pointers to it are written as 0",
                         target->GetName().GetText(), target->GetType().GetName());
            continue;
        }
        RO3_OBJECT_TRACE("replacing pointer to object '%s' address: %X with hash %X at address %X",
                         target->GetName().GetText(), AddressBits(target), static_cast<uint32_t>(*id),
                         AddressBits(GetBuffer() + position));
        Overwrite4(position, static_cast<uint32_t>(*id));
    }
    buffer = TakeSavedBuffer(size);
    return true;
}

// Appends one record: the mark for a top-level object, the object's own data, its class attribute
// values and then its instance attributes. ReadRecord expects the same order.
void Stream::WriteRecord(Object& object)
{
    if (IsTopLevel(&object)) {
        Write4(kTopLevelMarkLength);
        WriteBytes(kTopLevelMarkLength, kTopLevelMark);
    }
    // Taken after the mark, so being top-level has no influence on the record's id.
    const int32_t start = GetPosition();
    RO3_OBJECT_TRACE("Saving Object '%s', class '%s', address %X", object.GetName().GetText(),
                     object.GetType().GetName(), AddressBits(&object));
    object.Save(*this);
    for (const ValueSlot& slot : PlanFor(object.GetType()).saving) {
        if (slot.view == nullptr)
            continue;
        slot.declaration->Bind(*slot.view, object);
        if (gLogObjectsystem.level >= LOG_INFO && slot.view->IsDerived(AttributeObject::TYPE)) {
            const Object* target = static_cast<AttributeObject*>(slot.view)->GetObject();
            LogInfoTo(gLogObjectsystem, "  saving Cattribute %s [Object] pointing to %s [%s] %X",
                      slot.declaration->GetName().GetText(), target != nullptr ? target->GetName().GetText() : "NULL",
                      target != nullptr ? target->GetType().GetName() : "", AddressBits(target));
        } else {
            RO3_OBJECT_TRACE("  saving Cattribute %s", slot.declaration->GetName().GetText());
        }
        slot.view->SaveValue(*this);
    }
    int32_t instanceCount = 0;
    // Attributes without a value are not stored, and the count written ahead must leave them out
    // as well, or the reader would expect more than follows.
    for (int32_t i = 0; i < object.GetInstanceAttributeQuantity(); ++i)
        if (object.GetInstanceAttribute(i)->GetValueAttribute() != nullptr)
            ++instanceCount;
    Write4(instanceCount);
    for (int32_t i = 0; i < object.GetInstanceAttributeQuantity(); ++i) {
        const InstanceAttributeDeclaration* declaration = object.GetInstanceAttribute(i);
        Attribute* value = declaration->GetValueAttribute();
        if (value == nullptr)
            continue;
        RO3_OBJECT_TRACE("   saving Iattribute %s", declaration->GetName().GetText());
        WriteString(declaration->GetName());
        WriteString(value->GetType().GetName());
        value->SaveValue(*this);
    }
    // After an overrun the buffer does not hold the whole record, so no id is made; Save sees the
    // overrun and fails.
    if (HasOverrun())
        return;
    const uint32_t id = UniqueId(ComputeObjectHash(GetBuffer(), start, GetPosition(), mPointerPositions));
    mIdsByObject.Insert(AddressKey(&object), id);
}

// ---- loading

void Stream::ReleaseLoad()
{
    // Links first, then the tables that point into the objects they hold.
    mLinks.clear();
    mPending.clear();
    ReleaseLoadedTables();
    mResolvedExternals.Clear();
    mExternals.clear();
    mExternalIndex.Clear();
    mDefinitions.clear();
    mPlanIndex.Clear();
    mPlans.clear();
    mLastPlanType = nullptr;
    mLastPlan = nullptr;
    mSaveOrder.SetQuantity(0);
    mTopLevelSet.Clear();
    mTopLevelSetStale = false;
    mTopLevel.SetQuantity(0);
    mLastTypeName = String();
    mLastFactory = nullptr;
    mLoadFailed = false;
    mValueNesting = 0;
    mSpareBytesGranted = 0;
    mUnknownType = false;
}

bool Stream::CheckCount(int32_t count, int32_t minimumBytes, const char* what)
{
    // Keeps a corrupt count from causing a huge reservation or a long loop: 1000 elements of at
    // least 12 bytes need 12000 bytes left. The product is taken in 64 bits, and a minimum below 1
    // counts as 1.
    if (count >= 0 && static_cast<int64_t>(count) * std::max(minimumBytes, 1) <= GetRemaining())
        return true;
    LogError("Stream::Load: %s count %d does not fit into the %d bytes left", what, count, GetRemaining());
    mLoadFailed = true;
    return false;
}

// Bounds how deep a file can nest values inside values. Each successful call needs one
// LeaveNestedValue; a refused one has not raised the level and needs none.
bool Stream::EnterNestedValue(const char* what)
{
    if (mValueNesting >= MAX_VALUE_NESTING) {
        LogError("Stream::Load: %s values nest deeper than %d levels", what, MAX_VALUE_NESTING);
        mLoadFailed = true;
        return false;
    }
    ++mValueNesting;
    return true;
}

void Stream::LeaveNestedValue()
{
    if (mValueNesting > 0)
        --mValueNesting;
}

// The budget grows with the size of the data being read and is one sum for the whole load: what
// GrantSpareBytes hands out is not given back before ReleaseLoad.
int64_t Stream::GetSpareBytesLeft() const
{
    const int64_t budget = SPARE_ALLOWANCE_BYTES + SPARE_BYTES_PER_FILE_BYTE * std::max(GetEnd(), 0);
    return std::max<int64_t>(budget - mSpareBytesGranted, 0);
}

bool Stream::GrantSpareBytes(int64_t bytes)
{
    if (bytes < 0 || bytes > GetSpareBytesLeft())
        return false;
    mSpareBytesGranted += bytes;
    return true;
}

// The count is 0 after a failure, so a loop over it does nothing.
bool Stream::ReadCount(int32_t& count, int32_t minimumBytes, const char* what)
{
    count = 0;
    if (Read4(count) != 4) {
        mLoadFailed = true;
        return false;
    }
    if (CheckCount(count, minimumBytes, what))
        return true;
    count = 0;
    return false;
}

// Gives a view into the load buffer instead of a copy. The text has no terminator and is good only
// until the buffer is reset, so it must be used with its length. A stored length below 1 counts as
// empty text, and that is success.
bool Stream::ReadText(const char*& text, int32_t& length)
{
    text = "";
    length = 0;
    int32_t stored = 0;
    if (Read4(stored) != 4)
        return false;
    if (stored < 1)
        return true;
    if (!CanRead(stored, "ReadString"))
        return false;
    text = reinterpret_cast<const char*>(GetBuffer() + GetPosition());
    length = stored;
    SetPosition(GetPosition() + stored);
    return true;
}

bool Stream::Load(const uint8_t* bytes, int32_t size)
{
    // Bytes that are no object file leave the stream and its objects as they
    // were, without a message: callers try files of other kinds this way.
    if (bytes == nullptr || size <= 28)
        return false;
    mVersion = StreamVersion::FromHeader(bytes, size);
    if (!mVersion.IsValid())
        return false;
    ReleaseLoad();
    ResetBuffer();
    BeginLoad(bytes + kHeaderSize, size - kHeaderSize);
    // Room for one record per 48 bytes to begin with (a small object with a
    // name and a few values takes about 60), so that a file of small records
    // does not grow the lists on the way; they grow beyond when needed, and
    // what a file of larger records leaves unused goes after the load or the
    // link. The id table, which stays while the stream lives and is made
    // whole at once, starts from one record per 64 bytes.
    const int32_t expectedRecords = GetEnd() / 48;
    mLoadedIndex.Reserve(GetEnd() / 64);
    mLoadedObjects.reserve(static_cast<size_t>(expectedRecords));
    mLoadedLinks.reserve(static_cast<size_t>(expectedRecords));
    mPending.reserve(static_cast<size_t>(expectedRecords));
    mTopLevel.Reserve(std::max(16, GetEnd() / 64), true);
    mSizeFlag = false;
    bool loaded = true;
    if (!(mVersion < kFirstWithSizeFlag)) {
        int32_t sizeFlag = 0;
        Read4(sizeFlag);
        mSizeFlag = sizeFlag != 0;
    }
    int32_t externalCount = 0;
    loaded = !HasLoadFailed() && ReadCount(externalCount, 12, "external reference");
    for (int32_t i = 0; loaded && i < externalCount; ++i) {
        External external{Ptr<Object>(), String(), String(), 0};
        Read4(external.id);
        ReadString(external.text);
        ReadString(external.name);
        loaded = !HasLoadFailed();
        if (loaded)
            mExternals.push_back(std::move(external));
    }
    RO3_OBJECT_TRACE("--------------------Loading------------------------------");
    if (loaded && !(mVersion < kFirstWithAttributes))
        loaded = ReadDefinitions();
    {
        // The block ends the batch before the failure branch, so this hold on the lock is gone
        // when ReleaseLoad gives up the objects. No record count is read: records follow each
        // other to the end of the data.
        ReferenceLockBatch batch;
        while (loaded && GetPosition() < GetEnd()) {
            loaded = ReadRecord();
            batch.Step();
        }
    }
    // A file is loaded whole or not at all. The logged byte counts from the start of the file, so
    // the size of the header, which BeginLoad was not given, is added.
    if (!loaded || HasLoadFailed()) {
        // An unknown type has said all there is to say.
        if (!mUnknownType)
            LogError("Stream::Load: the object file is truncated or corrupt at byte %d; nothing was loaded",
                     GetPosition() + kHeaderSize);
        ReleaseLoad();
        ResetBuffer();
        return false;
    }
    RO3_OBJECT_TRACE("loaded %d objects", static_cast<int32_t>(mLinks.size()));
    // The room reserved at the start was guessed from the file's size; what a
    // file of larger records left over would stay with the stream.
    if (mLoadedObjects.capacity() > mLoadedObjects.size() + mLoadedObjects.size() / 4)
        mLoadedObjects.shrink_to_fit();
    // Plans point at this file's definitions.
    mPlanIndex.Clear();
    mPlans.clear();
    mLastPlanType = nullptr;
    mLastPlan = nullptr;
    mDefinitions.clear();
    ResetBuffer();
    return true;
}

bool Stream::ReadDefinitions()
{
    int32_t classCount = 0;
    // Even an empty class takes 8 bytes, a name length and a count; a definition takes at least 9,
    // a name length, an index and a flag.
    if (!ReadCount(classCount, 8, "class definition"))
        return false;
    for (int32_t c = 0; c < classCount; ++c) {
        String className;
        ReadString(className);
        int32_t definitionCount = 0;
        if (!ReadCount(definitionCount, 9, "attribute definition"))
            return false;
        RO3_OBJECT_TRACE("Stream::Load: loading class definitions for %s", className.GetText());
        std::vector<Definition> definitions;
        definitions.reserve(static_cast<size_t>(definitionCount));
        for (int32_t k = 0; k < definitionCount; ++k) {
            Definition definition{nullptr, String(), 0, 0};
            ReadString(definition.typeName);
            Read4(definition.index);
            char flag = 0;
            ReadChar(flag);
            definition.flag = static_cast<uint8_t>(flag);
            if (HasLoadFailed())
                return false;
            RO3_OBJECT_TRACE("\tloading attribute %s", definition.typeName.GetText());
            // An unknown type gives null and is no error yet; the load fails only when a record
            // holds such a value and SkipValue has to pass it. The stored index serves the trace,
            // as PlanFor goes by position.
            definition.type = Rtti::Find(definition.typeName);
            definitions.push_back(std::move(definition));
        }
        // A class the program does not know has no objects to read; of a class
        // defined twice the first definition counts.
        if (const Rtti* record = Rtti::Find(className))
            mDefinitions.emplace(record, std::move(definitions));
    }
    return !HasLoadFailed();
}

Object* Stream::CreateObject(const char* typeName, int32_t length)
{
    // Files hold long runs of one type: the last type's factory is kept.
    if (mLastFactory != nullptr && length == mLastTypeName.GetLength() &&
        std::memcmp(typeName, mLastTypeName.GetText(), static_cast<size_t>(length)) == 0)
        return mLastFactory();
    const String name(length, typeName);
    const Rtti* type = Rtti::Find(name);
    if (!IsAllowedType(type)) {
        LogError("Stream::Load: objects of type '%s' are not allowed in this file", name.GetText());
        // Said all there is to say: no further line about a corrupt file.
        mUnknownType = true;
        mLoadFailed = true;
        return nullptr;
    }
    Object::FactoryFunction factory = type != nullptr ? Object::FindFactory(*type) : nullptr;
    if (factory == nullptr)
        return Object::New(name);
    // Kept only after the type has passed IsAllowedType, which is why the shortcut above needs no
    // check of its own and why SetAllowedTypes has to clear it.
    mLastTypeName = name;
    mLastFactory = factory;
    return factory();
}

void Stream::SetAllowedTypes(const std::vector<const Rtti*>& types)
{
    mAllowedTypes = types;
    mLastTypeName = String();
    mLastFactory = nullptr;
}

// An empty list allows everything. Otherwise the type has to pass IsDerived for one of the listed
// types, and a name that leads to no known type is refused.
bool Stream::IsAllowedType(const Rtti* type) const
{
    if (mAllowedTypes.empty())
        return true;
    if (type == nullptr)
        return false;
    for (const Rtti* allowed : mAllowedTypes) {
        if (allowed != nullptr && type->IsDerived(*allowed))
            return true;
    }
    return false;
}

bool Stream::ReadRecord()
{
    const char* text = nullptr;
    int32_t length = 0;
    if (!ReadText(text, length))
        return false;
    // The mark stands where an ordinary record has its type name, so after it the text is read
    // once more.
    const bool topLevel = length == kTopLevelMarkLength && std::memcmp(text, kTopLevelMark, 9) == 0;
    if (topLevel && !ReadText(text, length))
        return false;
    RO3_OBJECT_TRACE("loading object class %s", String(length, text).GetText());
    Object* object = CreateObject(text, length);
    if (object == nullptr && mLoadFailed)
        return false;
    if (object == nullptr) {
        LogError("Stream::Load() unable to deserialize object type '%s'!", String(length, text).GetText());
        mUnknownType = true;
        return false;
    }
    // The link takes hold of the object before it is filled, so a failure further on leaves it to
    // ReleaseLoad. mLoadedLinks may keep this link's address, so mLinks must not move its elements
    // when it grows.
    mLinks.emplace_back(object, &mPending);
    StreamLink& link = mLinks.back();
    object->Load(*this, link);
    if (HasLoadFailed())
        return false;
    // Files with the size flag carry three more numbers here, 12 bytes, which are read only to get
    // past them.
    if (mSizeFlag) {
        int32_t ignored = 0;
        for (int i = 0; i < 3; ++i)
            Read4(ignored);
    }
    if (!(mVersion < kFirstWithAttributes)) {
        if (!ReadClassAttributes(*object, link) || !ReadInstanceAttributes(*object, link))
            return false;
    }
    if (topLevel) {
        // A new object cannot be top-level yet: the address index is brought up
        // to date when it is next asked.
        mTopLevel.Append(Ptr<Object>(object));
        mTopLevelSetStale = true;
    }
    return !HasLoadFailed();
}

bool Stream::SkipValue(const Definition& definition)
{
    Object* created = definition.type != nullptr && definition.type->IsDerived(Attribute::TYPE)
                          ? Object::NewFromRtti(*definition.type)
                          : nullptr;
    if (created == nullptr) {
        LogError("Stream::Load: a stored value of type '%s' cannot be read: no attribute class of that name",
                 definition.typeName.GetText());
        mLoadFailed = true;
        return false;
    }
    Ptr<Attribute> skipped(static_cast<Attribute*>(created));
    skipped->CreateValue();
    // Its object references go nowhere: the value is read only to pass it.
    StreamLink scratch(nullptr);
    // A slot inside the temporary, queued in the object's own link, would be filled after the
    // temporary is gone; scratch ends with this function and drops it.
    skipped->LoadValue(*this, scratch);
    if (mSizeFlag) {
        int32_t stored = 0;
        Read4(stored);
        if (stored != skipped->GetValueDiskSize())
            LogErrorTo(gLogObjectsystem, " stream inconsistent!");
    }
    return !HasLoadFailed();
}

bool Stream::ReadClassAttributes(Object& object, StreamLink& link)
{
    // Follows the order WriteRecord used. A slot without a view still has bytes in the file, and
    // these must be passed, or every later value would be read from the wrong place.
    for (const LoadStep& step : PlanFor(object.GetType()).loading) {
        RO3_OBJECT_TRACE("Loading Attribute data for %s, class %s", object.GetName().GetText(), step.record->GetName());
        RO3_OBJECT_TRACE(" found class attributes");
        for (size_t k = 0; k < step.slots.size(); ++k) {
            const ValueSlot& slot = step.slots[k];
            if (slot.view == nullptr) {
                RO3_OBJECT_TRACE(" loading Attribute without definition: %s",
                                 (*step.definitions)[k].typeName.GetText());
                if (!SkipValue((*step.definitions)[k]))
                    return false;
                continue;
            }
            RO3_OBJECT_TRACE(" class %s, index %d", slot.declaration->GetName().GetText(), (*step.definitions)[k].index);
            RO3_OBJECT_TRACE(" loading Attribute: %s", slot.declaration->GetName().GetText());
            // As the declaration's Bind, with the view's kind known from the plan.
            slot.view->BindValue(slot.declaration->GetMemberAddress(object));
            if (slot.objectView)
                static_cast<AttributeObject*>(slot.view)->SetPointeeType(slot.declaration->GetPointeeType());
            slot.view->LoadValue(*this, link);
            if (mSizeFlag) {
                int32_t stored = 0;
                Read4(stored);
                // A mismatch is only logged; it neither moves the read position nor fails the
                // load.
                if (stored != slot.view->GetValueDiskSize())
                    LogErrorTo(gLogObjectsystem, " stream inconsistent for object %s class %s, attribute %s",
                               object.GetName().GetText(), step.record->GetName(),
                               slot.declaration->GetName().GetText());
            }
            if (HasLoadFailed())
                return false;
        }
    }
    return !HasLoadFailed();
}

bool Stream::ReadInstanceAttributes(Object& object, StreamLink& link)
{
    int32_t count = 0;
    if (!ReadCount(count, 9, "instance attribute"))
        return false;
    if (count != 0)
        RO3_OBJECT_TRACE(" loading %d instance attributes", count);
    for (int32_t i = 0; i < count; ++i) {
        String name;
        String typeName;
        ReadString(name);
        ReadString(typeName);
        if (HasLoadFailed())
            return false;
        const Rtti* type = Rtti::Find(typeName);
        if (type == nullptr || !type->IsDerived(Attribute::TYPE)) {
            LogError("Stream::Load: instance attribute '%s' of object '%s' has the unknown type '%s'", name.GetText(),
                     object.GetName().GetText(), typeName.GetText());
            return false;
        }
        Attribute* value = object.AddInstanceAttribute(name, *type)->GetValueAttribute();
        if (value == nullptr) {
            LogError("Stream::Load: instance attribute '%s' of object '%s': no factory for '%s'", name.GetText(),
                     object.GetName().GetText(), typeName.GetText());
            return false;
        }
        // Into the attribute just added: an earlier one of the same name would
        // shadow it for a lookup by name.
        value->LoadValue(*this, link);
        if (HasLoadFailed())
            return false;
    }
    return true;
}

// ---- linking

bool Stream::Link(StreamGroup* group)
{
    LinkGraph graph;
    std::vector<Object*> loaded;
    // Has to come before LinkWith, which empties mLinks.
    CollectLoaded(loaded);
    graph.Begin(std::move(loaded));
    if (!LinkWith(group, graph))
        return false;
    // Counted pointers in a cycle would keep each other alive for good, so such a file is refused.
    // FindCycle gives a node on a cycle, or a negative number when there is none.
    const int32_t onCycle = graph.FindCycle();
    if (onCycle < 0)
        return true;
    LogCycle(*graph.GetObject(onCycle));
    std::vector<int32_t> held(static_cast<size_t>(graph.GetNodeQuantity()), 0);
    // The stream's own holds are counted while it still has them, because the ReleaseLoad passed
    // to DeleteUnreachable drops them. After this the stream is empty, unlike after a missing
    // external.
    CountHolds(graph, held);
    Object::DeleteUnreachable(graph.FindUnreachable(held), [this] {
        ReleaseLoad();
        ResetBuffer();
    });
    return false;
}

void Stream::CollectLoaded(std::vector<Object*>& objects) const
{
    objects.reserve(objects.size() + mLinks.size());
    for (const StreamLink& link : mLinks)
        objects.push_back(link.GetObject());
}

bool Stream::LinkWith(StreamGroup* group, LinkGraph& graph)
{
    RO3_OBJECT_TRACE("------------------------Linking-----------------------------");
    mResolvedExternals.Clear();
    if (group != nullptr) {
        // All externals are looked up before the first object is linked, so a missing one leaves
        // no object half linked. Without a group the table stays empty, and ids found only among
        // the externals resolve to null.
        for (External& external : mExternals) {
            Object* object = group->FindObject(external.text, external.name);
            if (object == nullptr) {
                // The loaded objects stay, still waiting to be linked.
                LogError("Stream::Link: external object '%s' of part '%s' not found", external.name.GetText(),
                         external.text.GetText());
                return false;
            }
            external.object = object;
            mResolvedExternals.Insert(external.id, AddressKey(object));
        }
    }
    mSaveOrder.SetQuantity(0);
    mSaveOrder.Reserve(static_cast<int32_t>(mLinks.size()), true);
    // From here until it is cleared below, each lookup by id reports its target to the graph;
    // BeginLink and EndLink mark which object the lookups belong to.
    mLinkGraph = &graph;
    graph.BeginStream();
    ReferenceLockBatch batch;
    for (StreamLink& link : mLinks) {
        batch.Step();
        Object* object = link.GetObject();
        RO3_OBJECT_TRACE("Linking object '%s', hash = %X to pointer %X", object->GetName().GetText(),
                         link.GetId(), AddressBits(object));
        graph.BeginLink(graph.FindNextLinked(object));
        object->Link(*this, link);
        graph.EndLink();
        // mSaveOrder takes its own hold before mLinks is cleared, so an object that no pointer
        // leads to stays alive as well.
        mSaveOrder.Append(Ptr<Object>(object));
    }
    mLinkGraph = nullptr;
    mLinks.clear();
    // The loaded ids stay for lookups after linking; their links and waiting
    // slots are gone, with their room.
    std::vector<StreamLink*>().swap(mLoadedLinks);
    std::vector<StreamLink::PendingSlot>().swap(mPending);
    return true;
}

void Stream::LogCycle(const Object& object)
{
    LogError("Stream::Link: object '%s' [%s] holds itself through a cycle of counted pointers; the file is refused "
             "and its objects released",
             object.GetName().GetText(), object.GetType().GetName());
}

// Counts how often the stream itself holds each node. After a complete link mLinks is empty, so a
// top-level object counts 2, once for mSaveOrder and once for mTopLevel. Objects the graph does
// not know are passed over.
void Stream::CountHolds(const LinkGraph& graph, std::vector<int32_t>& held) const
{
    auto hold = [&graph, &held](const Object* object) {
        const int32_t node = graph.FindNode(object);
        if (node >= 0 && static_cast<size_t>(node) < held.size())
            ++held[static_cast<size_t>(node)];
    };
    for (const StreamLink& link : mLinks)
        hold(link.GetObject());
    for (int32_t i = 0; i < mSaveOrder.GetQuantity(); ++i)
        hold(mSaveOrder[i].Get());
    for (int32_t i = 0; i < mTopLevel.GetQuantity(); ++i)
        hold(mTopLevel[i].Get());
    for (const External& external : mExternals)
        hold(external.object.Get());
}

// A pass of its own after linking, so that an object's OnLinked finds the stream's other objects
// linked already. It goes by mSaveOrder, which LinkWith fills in file order, and returns true in
// every case.
bool Stream::NotifyLinked()
{
    for (int32_t i = 0; i < mSaveOrder.GetQuantity(); ++i)
        mSaveOrder[i]->OnLinked();
    return true;
}

} // namespace Ro3
