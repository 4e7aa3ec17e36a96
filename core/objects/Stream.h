#pragma once
// The object file: writes a set of objects into one memory buffer (Save), reads
// them back (Load) and, as a separate step, turns the stored references into
// pointers again (Link). In the file every reference is a 32-bit id, the CRC-32
// of the target's record with its pointer fields left out; references to objects
// of other files are named external references. Classes describe their members
// through class attributes, whose definitions the file carries, so a file stays
// readable when a class later gains attributes.
//
// Layout (little-endian): the 29-byte header "Dovel Quarn Object File 1.10" with
// a zero byte; from 1.7 an int32 size flag; int32 external reference count and
// per reference int32 id, String text, String object name; from 1.4 the class
// definitions (int32 count; per class String name, int32 m, m times String
// attribute type, int32 index, uint8 flag); then object records up to the end:
// ["Top Level"] type name, int32 own id, String name, [int32 before 1.2], class
// data, [3 int32 with the size flag], from 1.4 the class attribute values of each
// class of the type chain (most derived first; each followed by an int32 size
// with the size flag) and the instance attributes (int32 count; per attribute
// String name, String type, value).
//
// Loading checks what remains before every read and allocation; a truncated or
// corrupt file fails the load with an error line and releases every object the
// load created. Bytes without an object file header are refused silently.
#include "core/containers/Array.h"
#include "core/containers/IdIndex.h"
#include "core/objects/LoadedIdTable.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/streams/StreamBuffer.h"
#include "core/text/String.h"

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Ro3 {

class Attribute;
class ClassAttributeDeclaration;
class LinkGraph;
class StreamGroup;

// The version of an object file, compared as major * 100 + minor.
class StreamVersion {
public:
    StreamVersion(int32_t major = 1, int32_t minor = 10) : mMajor(major), mMinor(minor) {}
    // Both -1 unless the text has at least 28 characters, a zero byte at index 28
    // and the 24-character prefix "Dovel Quarn Object File ".
    static StreamVersion FromHeader(const uint8_t* header, int32_t length);
    bool IsValid() const { return mMajor >= 1 && mMajor <= 99 && mMinor >= 0 && mMinor <= 99; }
    int32_t GetMajor() const { return mMajor; }
    int32_t GetMinor() const { return mMinor; }
    int32_t GetValue() const { return mMajor * 100 + mMinor; }
    bool operator<(const StreamVersion& other) const { return GetValue() < other.GetValue(); }
    bool operator>(const StreamVersion& other) const { return GetValue() > other.GetValue(); }

private:
    int32_t mMajor;
    int32_t mMinor;
};

// The link record of one loaded object, alive from its record's load to the end
// of linking: the stored ids its class data read (in reading order, taken back in
// the same order by the class's Link) and the object-valued attribute slots that
// wait for their targets.
class StreamLink {
public:
    // An object slot that waits for its target: filled when linking.
    struct PendingSlot {
        PtrBase* slot;
        uint32_t id;
        const Rtti* pointeeType;
    };

    // With shared storage, the link's waiting slots are one run of the stream's
    // list (the slots of one record are added while that record is read).
    explicit StreamLink(Object* object, std::vector<PendingSlot>* sharedPending = nullptr)
        : mObject(object), mId(0), mCursor(0), mIds(0, 1), mShared(sharedPending),
          mSharedBegin(sharedPending != nullptr ? sharedPending->size() : 0), mSharedCount(0)
    {
    }

    Object* GetObject() const { return mObject.Get(); }
    // The object's own stored id.
    uint32_t GetId() const { return mId; }
    void SetId(uint32_t id) { mId = id; }
    void Add(uint32_t id) { mIds.Append(id); }
    // The id at the cursor, advancing it; past the end the last id; 0 without ids.
    uint32_t GetNext();
    int32_t GetIdQuantity() const { return mIds.GetQuantity(); }

    // An object pointer slot that linking fills with the object of the stored id.
    void AddPendingSlot(PtrBase* slot, uint32_t id, const Rtti* pointeeType);
    // Fills the pending slots (an object whose type does not derive from the
    // slot's pointee type is refused with an error line and leaves null).
    void ResolvePendingSlots(Stream& stream);

    // Takes the next stored id and stores its linked object into the field,
    // refusing (with an error line) an object that is not a T.
    template <class T> void LinkNext(Stream& stream, Ptr<T>& field);

private:
    void Resolve(Stream& stream, const PendingSlot& pending);

    Ptr<Object> mObject;
    uint32_t mId;
    int32_t mCursor;
    Array<uint32_t> mIds;
    std::vector<PendingSlot>* mShared;
    size_t mSharedBegin;
    size_t mSharedCount;
    std::vector<PendingSlot> mOwnPending;
};

class Stream : public StreamBuffer {
public:
    static constexpr int32_t kHeaderSize = 29;
    static const char kHeaderText[kHeaderSize];

    Stream();
    ~Stream() override;

    // Top-level objects: the roots inserted for saving or marked in the file.
    bool Insert(Object* object);
    Object* GetTopLevel(int32_t index) const;
    int32_t GetTopLevelQuantity() const { return mTopLevel.GetQuantity(); }
    bool IsTopLevel(const Object* object) const;

    // Prepares a save: empties the tables and registers every top-level object.
    void RemoveAll();
    // Saving: enters an object to save; false when it is registered already.
    bool RegisterObject(Object* object);
    // Saving: enters an object as an external reference; false when known.
    bool RegisterExternal(Object* object, const char* referenceText);
    void AppendExternal(Object* object);
    // Saving: appends an object to the save order. While a registration walk
    // runs, the append waits its turn in the walk (after what was registered
    // before it).
    void AppendOrdered(Object* object);
    // Saving: registers an object that another one references (through
    // object->Register with the context and reference text). The walk over
    // references uses a work list, not the stack, however long a chain of
    // objects is; objects are registered and appended in the same order as if
    // each Register called the next directly.
    void RegisterReference(Object* object, Object* context, const char* referenceText);
    // Loading: the stored id of a record and the object made from it; false
    // (keeping the first) when the id is known already.
    bool RegisterObject(uint32_t id, StreamLink& link);
    bool MapLoadedId(uint32_t id, Object* object);
    // Both of the above for a record's own id, with one look-up in the table.
    void EnterLoaded(uint32_t id, Object* object, StreamLink& link);

    // Writes every registered object into a new buffer that the caller frees with
    // delete[]; false, with no buffer, when the sizes do not add up.
    bool Save(uint8_t*& buffer, int32_t& size);
    // Reads a whole object file from the caller's bytes, which are not kept.
    // Bytes too short for the header, or with a header of no object file, are
    // refused before anything changes: the objects of the last load stay.
    bool Load(const uint8_t* bytes, int32_t size);
    // Resolves the stored ids of the last load; with a group, external
    // references are found in the group's other parts. An external object the
    // group lacks fails the link and leaves the loaded objects unlinked, to be
    // linked again. Counted pointers that come back round to an object (which
    // no stored format needs) fail the link with a log line and release every
    // loaded object, those of the cycle included. The counted references are
    // seen as the rise of each loaded target's count during the Link of the
    // object that resolved it, so a class's Link hands the objects it resolves
    // to nothing outside the file.
    bool Link(StreamGroup* group);
    bool LinkAll(StreamGroup& group) { return Link(&group); }
    bool LinkOnly() { return Link(nullptr); }
    // Calls OnLinked on every object in the save order.
    bool NotifyLinked();

    // The object behind a stored id (a resolved external one first); null when none.
    Object* GetLinkedObject(uint32_t id) const;
    Object* ResolvePointer(uint32_t id) const;

    // External references in file order: the reference text, the object name and,
    // while saving, the object; after linking the object it was resolved to.
    int32_t GetExternalQuantity() const { return static_cast<int32_t>(mExternals.size()); }
    bool GetExtRef(int32_t index, String& referenceText, Object*& object) const;
    bool GetExtRef(int32_t index, String& referenceText, String& objectName, uint32_t& id) const;

    // Objects in save order: registered for saving, or linked after a load.
    int32_t GetOrderedQuantity() const { return mSaveOrder.GetQuantity(); }
    Object* GetOrdered(int32_t index) const;

    const StreamVersion& GetVersion() const { return mVersion; }
    void SetVersion(const StreamVersion& version) { mVersion = version; }

    // Writes a placeholder that the save replaces with the target's id (0 for
    // null); every pointer position is left out of its record's id.
    int32_t WritePointer(Object* object);
    // The id of the bytes [start, end) of the buffer without the 4-byte fields at
    // the positions (sorted ascending).
    static uint32_t ComputeObjectHash(const uint8_t* buffer, int32_t start, int32_t end,
                                      const std::vector<int32_t>& pointerPositions);

    // Reads an element count and checks that count elements of at least
    // minimumBytes each fit into what remains; false (logged) otherwise. Loaders
    // call it before they size anything after a stored count.
    bool ReadCount(int32_t& count, int32_t minimumBytes, const char* what);
    bool CheckCount(int32_t count, int32_t minimumBytes, const char* what);
    // Container values nest (arrays of arrays, tables of lists...), and each
    // level is read by a call inside the one before. Loaders of such values
    // enter a level before reading what it holds and leave it after; past
    // MAX_VALUE_NESTING levels entering fails the load (logged), however few
    // bytes each level takes.
    static constexpr int32_t MAX_VALUE_NESTING = 32;
    bool EnterNestedValue(const char* what);
    void LeaveNestedValue();
    // Room that a loaded object sets aside beyond what the file stores (a shared
    // array's maximum quantity above its quantity) is backed by no bytes of the
    // file, so one load grants at most SPARE_ALLOWANCE_BYTES plus
    // SPARE_BYTES_PER_FILE_BYTE for each byte of the file's data, all its
    // records together. GrantSpareBytes takes bytes out of what is left; false,
    // taking nothing, when they do not fit (the caller logs and fails the load).
    static constexpr int64_t SPARE_ALLOWANCE_BYTES = int64_t(16) << 20;
    static constexpr int64_t SPARE_BYTES_PER_FILE_BYTE = 4;
    bool GrantSpareBytes(int64_t bytes);
    int64_t GetSpareBytesLeft() const;
    // Loading: when the list is not empty, only objects whose type is or derives
    // from one of its records are made; any other type name in the file fails the
    // load (logged) before its factory runs. Readers of bytes from peers set it,
    // so that a record names no engine type they do not expect. Kept until changed.
    void SetAllowedTypes(const std::vector<const Rtti*>& types);
    const std::vector<const Rtti*>& GetAllowedTypes() const { return mAllowedTypes; }
    bool IsAllowedType(const Rtti* type) const;
    // Marks the load as failed; the reason has been logged.
    void FailLoad() { mLoadFailed = true; }
    bool HasLoadFailed() const { return mLoadFailed || HasOverrun(); }

    // One attribute per declaration, rebound to each object's member, so saving
    // and loading do not create an attribute per value. The attribute stays
    // bound only until the next call for the same declaration.
    Attribute* BindClassAttribute(const ClassAttributeDeclaration& declaration, Object& object);

private:
    struct External {
        Ptr<Object> object;
        String text;
        String name;
        uint32_t id;
    };
    struct Definition {
        const Rtti* type;
        String typeName;
        int32_t index;
        uint8_t flag;
    };
    // One class attribute of a type: its declaration and the attribute that is
    // rebound to each object's member (null when the type is no attribute class).
    struct ValueSlot {
        const ClassAttributeDeclaration* declaration;
        Attribute* view;
        // The view holds an object pointer, whose pointee type each binding sets.
        bool objectView;
    };
    // Loading: a class of a type's chain that the file defines, with the value
    // slot of each stored definition (null view: the value is skipped).
    struct LoadStep {
        const Rtti* record;
        const std::vector<Definition>* definitions;
        std::vector<ValueSlot> slots;
    };
    struct TypePlan {
        std::vector<ValueSlot> saving;
        std::vector<LoadStep> loading;
    };

    // A group links all its parts against one graph (counted pointers may
    // come back round through other parts) and releases them all on a cycle.
    friend class StreamGroup;

    void ReleaseLoad();
    // Linking: appends the loaded objects; links them, reporting the counted
    // references they take to the graph; adds, per node of the graph, the
    // references the stream's own tables hold.
    void CollectLoaded(std::vector<Object*>& objects) const;
    bool LinkWith(StreamGroup* group, LinkGraph& graph);
    void CountHolds(const LinkGraph& graph, std::vector<int32_t>& held) const;
    static void LogCycle(const Object& object);
    void ClearSaveTables();
    uint32_t UniqueId(uint32_t id);
    Attribute* ViewFor(const ClassAttributeDeclaration& declaration);
    TypePlan& PlanFor(const Rtti& type);
    int32_t ComputeAttributeBytes(Object& object);
    void WriteRecord(Object& object);
    // A String read in place: the text is not copied.
    bool ReadText(const char*& text, int32_t& length);
    bool ReadDefinitions();
    bool ReadRecord();
    bool ReadClassAttributes(Object& object, StreamLink& link);
    bool ReadInstanceAttributes(Object& object, StreamLink& link);
    bool SkipValue(const Definition& definition);
    Object* CreateObject(const char* typeName, int32_t length);

    StreamVersion mVersion;
    Array<Ptr<Object>> mTopLevel;
    // The top-level objects by address, built when first asked after a load.
    mutable IdIndex mTopLevelSet;
    mutable bool mTopLevelSetStale;
    Array<Ptr<Object>> mSaveOrder;
    std::vector<External> mExternals;
    bool mSizeFlag;
    bool mLoadFailed;
    int32_t mValueNesting;
    int64_t mSpareBytesGranted;
    // The load failed on a type name no factory knows (logged where found).
    bool mUnknownType;

    // Type plans and the attribute views they use, by type record and declaration.
    IdIndex mPlanIndex;
    std::deque<TypePlan> mPlans;
    // Files hold long runs of one type: the last type's plan is kept at hand.
    const Rtti* mLastPlanType = nullptr;
    TypePlan* mLastPlan = nullptr;
    IdIndex mViewIndex;
    std::vector<Ptr<Attribute>> mViews;

    // Saving.
    // One step of the registration walk: register an object, or append one to
    // the save order.
    struct RegistrationStep {
        Object* object;
        Object* context;
        const char* referenceText;
        bool append;
    };
    // While the walk runs an object's Register, the steps it asks for.
    std::vector<RegistrationStep>* mCollecting = nullptr;
    IdIndex mRegistered;
    IdIndex mExternalIndex;
    std::vector<std::pair<Object*, int32_t>> mPointerWrites;
    std::vector<int32_t> mPointerPositions;
    IdIndex mIdsByObject;
    // The ids given in this file, each with the id a search for a free one
    // continues at (see UniqueId), and the ids one search passed.
    IdIndex mUsedIds;
    std::vector<uint32_t> mSearchPath;
    std::vector<int32_t> mObjectSizes;

    // Loading.
    std::deque<StreamLink> mLinks;
    std::vector<StreamLink::PendingSlot> mPending;
    // Stored ids of the loaded records, each with its position in the two
    // tables below: the object made from the record and its link record (both
    // are entered while the record is read). The links go once linked; the
    // ids and objects stay for lookups while the stream lives.
    LoadedIdTable mLoadedIndex;
    std::vector<Object*> mLoadedObjects;
    std::vector<StreamLink*> mLoadedLinks;
    size_t EntryFor(uint32_t id);
    void ReleaseLoadedTables();
    IdIndex mResolvedExternals;
    // While linking, the graph of the counted references the links take;
    // lookups by id report the objects they resolve to it.
    LinkGraph* mLinkGraph = nullptr;
    std::unordered_map<const Rtti*, std::vector<Definition>> mDefinitions;
    String mLastTypeName;
    Object::FactoryFunction mLastFactory;
    std::vector<const Rtti*> mAllowedTypes;
};

// The error line of a linked object of the wrong type.
void LogErrorObjectType(const Object* target, const Rtti& expected);

template <class T> void StreamLink::LinkNext(Stream& stream, Ptr<T>& field)
{
    Object* target = stream.GetLinkedObject(GetNext());
    if (target != nullptr && !target->IsDerived(T::TYPE)) {
        LogErrorObjectType(target, T::TYPE);
        target = nullptr;
    }
    field = static_cast<T*>(target);
}

} // namespace Ro3
