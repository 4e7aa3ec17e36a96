/*
 * Keeps the process-wide registry of type records and answers questions about ancestry and
 * declared attributes. Constructing a record enters it in a name map and a linked list and marks
 * the tree numbering stale; destroying it undoes both and marks the numbering stale again. The
 * next depth or derivation query renumbers the whole tree once, after which derivation costs two
 * integer comparisons. Attribute lookups instead follow the base pointers upwards from the record
 * asked.
 */
#include "core/objects/Rtti.h"

#include "core/containers/HashTable.h"
#include "core/objects/AttributeDeclaration.h"
#include "core/system/Log.h"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Ro3 {

namespace {
// Both are constant-initialised, so records built by any static initialiser find
// them in a defined state.
HashTable<String, Rtti*>* gNameMap = nullptr;
// Head of the list linked through mNextRecord, newest first. It also holds records that lost their
// name to an earlier one and so are absent from the map.
Rtti* gFirstRecord = nullptr;
// Besides sizing the renumbering table, this bounds walks along base pointers, so a cycle of bases
// ends the loop instead of hanging it.
int32_t gRecordCount = 0;

std::mutex gNumberingLock;
std::atomic<bool> gNumberingValid{false};
} // namespace

// Numbers the records in a pre-order walk of the tree their base pointers form.
class RttiNumbering {
public:
    // Gives each record reachable from a root its own index and the last index in its subtree. If
    // A has children B and C, visited in that order, and B has child D, the ranges are A 0-3, B
    // 1-2, D 2-2 and C 3-3. D derives from B because 2 lies within 1-2; C does not, because 3 lies
    // outside.
    static void Renumber()
    {
        std::lock_guard<std::mutex> guard(gNumberingLock);
        // Another thread may have finished the numbering while this one waited for the lock.
        if (gNumberingValid.load(std::memory_order_acquire))
            return;
        std::unordered_map<const Rtti*, std::vector<Rtti*>> children;
        std::vector<Rtti*> roots;
        children.reserve(static_cast<size_t>(gRecordCount));
        // Every listed record gets its entry before any base is looked up, so a failed lookup
        // below means the base is not in the list, whatever the list order.
        for (Rtti* record = gFirstRecord; record != nullptr; record = record->mNextRecord)
            children.emplace(record, std::vector<Rtti*>());
        for (Rtti* record = gFirstRecord; record != nullptr; record = record->mNextRecord) {
            record->mTreeIndex = -1;
            record->mTreeLast = -1;
            record->mDepth = -1;
            auto base = children.find(record->mBase);
            // A record whose base is not registered starts a tree of its own; its numbers then say
            // nothing about that base.
            if (record->mBase == nullptr || base == children.end())
                roots.push_back(record);
            else
                base->second.push_back(record);
        }
        // Records caught in a cycle of base pointers are reached from no root and
        // keep index -1; IsDerived then walks their chain.
        int32_t next = 0;
        struct Step {
            Rtti* record;
            size_t child;
        };
        // An explicit stack replaces recursion; each step remembers which child comes next.
        std::vector<Step> path;
        for (Rtti* root : roots) {
            root->mTreeIndex = next++;
            root->mDepth = 0;
            path.push_back({root, 0});
            while (!path.empty()) {
                Step& step = path.back();
                const std::vector<Rtti*>& list = children[step.record];
                if (step.child < list.size()) {
                    Rtti* child = list[step.child++];
                    child->mTreeIndex = next++;
                    child->mDepth = step.record->mDepth + 1;
                    // This may reallocate the stack and leave step dangling, so everything needed
                    // from step is read or advanced before it.
                    path.push_back({child, 0});
                } else {
                    step.record->mTreeLast = next - 1;
                    path.pop_back();
                }
            }
        }
        // Published last: a thread that reads true with acquire order also sees the finished
        // numbers.
        gNumberingValid.store(true, std::memory_order_release);
    }

    // Both callers hold gNumberingLock, so a change to the list cannot slip into the middle of a
    // renumbering.
    static void Invalidate() { gNumberingValid.store(false, std::memory_order_release); }
};

// A null name is replaced here, which leaves a null mName to mean a record not constructed yet;
// IsDerived relies on that.
Rtti::Rtti(const char* name, const Rtti* base)
    : mName(name != nullptr ? name : ""), mAliases(0, 1), mBase(base), mClassAttributes(1, 1), mMethods(0, 1),
      mJavaFactory(nullptr), mAllAttributeNames(nullptr), mTreeIndex(-1), mTreeLast(-1), mDepth(-1),
      mNextRecord(nullptr)
{
    Initialize({});
}

Rtti::Rtti(const char* name, const Rtti* base, std::initializer_list<const char*> aliases)
    : mName(name != nullptr ? name : ""), mAliases(0, 1), mBase(base), mClassAttributes(1, 1), mMethods(0, 1),
      mJavaFactory(nullptr), mAllAttributeNames(nullptr), mTreeIndex(-1), mTreeLast(-1), mDepth(-1),
      mNextRecord(nullptr)
{
    Initialize(aliases);
}

void Rtti::Initialize(std::initializer_list<const char*> aliases)
{
    for (const char* alias : aliases)
        AddAlias(alias);
    // Created by whichever record is constructed first, since the order of static initialisers
    // across source files is not fixed.
    if (gNameMap == nullptr)
        gNameMap = new HashTable<String, Rtti*>(256);
    // A name already taken keeps its first record; this one stays out of the map.
    gNameMap->Insert(String(mName), this);
    std::lock_guard<std::mutex> guard(gNumberingLock);
    mNextRecord = gFirstRecord;
    gFirstRecord = this;
    ++gRecordCount;
    RttiNumbering::Invalidate();
}

Rtti::~Rtti()
{
    if (gNameMap != nullptr) {
        const String key(mName);
        // Only the record the map holds leaves it: a later record of the same name
        // must not take the first one's entry with it.
        Rtti** entry = gNameMap->Find(key);
        if (entry != nullptr && *entry == this)
            gNameMap->Remove(key);
        // The last entry to leave takes the map with it; lookups treat a null map as empty, and a
        // later record would create a new one.
        if (gNameMap->GetCount() == 0) {
            delete gNameMap;
            gNameMap = nullptr;
        }
    }
    {
        std::lock_guard<std::mutex> guard(gNumberingLock);
        // Walking the links rather than the records lets the head and a middle record be removed
        // in the same way.
        for (Rtti** link = &gFirstRecord; *link != nullptr; link = &(*link)->mNextRecord) {
            if (*link == this) {
                *link = mNextRecord;
                --gRecordCount;
                break;
            }
        }
        RttiNumbering::Invalidate();
    }
    ReleaseAttributeData();
}

// The record owns the declarations it accepted. Emptying the array and clearing the name list
// leaves no stale pointers behind.
void Rtti::ReleaseAttributeData()
{
    for (ClassAttributeDeclaration* declaration : mClassAttributes)
        delete declaration;
    mClassAttributes.SetQuantity(0);
    delete mAllAttributeNames;
    mAllAttributeNames = nullptr;
}

// Ownership passes to the record only when this returns true. Names must be unique along the whole
// base chain, but an index only within this record, so a base may use the same index.
bool Rtti::AddClassAttribute(ClassAttributeDeclaration* declaration)
{
    if (declaration == nullptr)
        return false;
    for (const ClassAttributeDeclaration* existing : mClassAttributes) {
        if (existing->GetName() == declaration->GetName()) {
            LogError("Class-attribute %s already exists in class %s", declaration->GetName().GetText(), mName);
            return false;
        }
        if (existing->GetIndex() == declaration->GetIndex()) {
            LogError("Class-Attribute %s, index %i already used", declaration->GetName().GetText(),
                     declaration->GetIndex());
            return false;
        }
    }
    // This record's own names were checked above, so a match here comes from a base.
    if (FindClassAttribute(declaration->GetName()) != nullptr) {
        LogError("Class-attribute with name %s already exists", declaration->GetName().GetText());
        return false;
    }
    mClassAttributes.Append(declaration);
    return true;
}

// Takes ownership either way: a rejected declaration is deleted, and the caller must not touch it
// after false.
bool Rtti::DeclareClassAttribute(ClassAttributeDeclaration* declaration)
{
    if (AddClassAttribute(declaration))
        return true;
    delete declaration;
    return false;
}

// The nearest record wins, as the search starts here and moves towards the root.
const ClassAttributeDeclaration* Rtti::FindClassAttribute(const String& name) const
{
    int32_t steps = 0;
    for (const Rtti* record = this; record != nullptr && steps <= gRecordCount; record = record->mBase, ++steps)
        for (const ClassAttributeDeclaration* declaration : record->mClassAttributes)
            if (declaration->GetName() == name)
                return declaration;
    return nullptr;
}

const ClassAttributeDeclaration* Rtti::GetClassAttribute(int32_t index) const
{
    ClassAttributeDeclaration* const* declaration = mClassAttributes.At(index);
    return declaration != nullptr ? *declaration : nullptr;
}

const Array<String>& Rtti::GetAllClassAttributeNames() const
{
    // Built on the first call and kept until ReleaseAttributeData. The recursion puts the base's
    // names first, so a name's position matches a count that starts at the root's attributes.
    if (mAllAttributeNames == nullptr) {
        Array<String>* names = new Array<String>(0, 1);
        if (mBase != nullptr && mBase != this)
            for (const String& name : mBase->GetAllClassAttributeNames())
                names->Append(name);
        for (const ClassAttributeDeclaration* declaration : mClassAttributes)
            names->Append(declaration->GetName());
        mAllAttributeNames = names;
    }
    return *mAllAttributeNames;
}

ScriptMethod* Rtti::GetMethod(int32_t index) const
{
    ScriptMethod* const* method = mMethods.At(index);
    return method != nullptr ? *method : nullptr;
}

int32_t Rtti::GetDepth() const
{
    if (!gNumberingValid.load(std::memory_order_acquire))
        RttiNumbering::Renumber();
    if (mDepth >= 0)
        return mDepth;
    // Reached by records left without a number; counting bases gives 0 for a root, as the
    // numbering does.
    int32_t depth = 0;
    for (const Rtti* record = mBase; record != nullptr && depth <= gRecordCount; record = record->mBase)
        ++depth;
    return depth;
}

// A type counts as derived from itself.
bool Rtti::IsDerived(const Rtti& other) const
{
    if (this == &other)
        return true;
    if (!gNumberingValid.load(std::memory_order_acquire))
        RttiNumbering::Renumber();
    // A record whose static initialiser has not run yet has no name: its numbers
    // mean nothing, so such a question is answered by walking the chain.
    if (other.mName != nullptr && mTreeIndex >= 0 && other.mTreeIndex >= 0)
        return mTreeIndex >= other.mTreeIndex && mTreeIndex <= other.mTreeLast;
    int32_t steps = 0;
    for (const Rtti* record = mBase; record != nullptr && steps <= gRecordCount; record = record->mBase, ++steps)
        if (record == &other)
            return true;
    return false;
}

void Rtti::AddAlias(const char* name)
{
    // Only the pointer is stored, so the text must outlive the record. Aliases do not enter the
    // name map, and Find does not see them.
    if (name != nullptr)
        mAliases.Append(name);
}

const char* Rtti::GetAlias(int32_t index) const
{
    const char* const* alias = mAliases.At(index);
    return alias != nullptr ? *alias : nullptr;
}

const Rtti* Rtti::Find(const String& name)
{
    if (gNameMap == nullptr)
        return nullptr;
    Rtti** record = gNameMap->Find(name);
    return record != nullptr ? *record : nullptr;
}

const Rtti* Rtti::FirstRegistered()
{
    if (gNameMap == nullptr)
        return nullptr;
    Rtti** record = gNameMap->GetFirst();
    return record != nullptr ? *record : nullptr;
}

// No position is passed in, so the map itself keeps it: a second walk started inside the first
// would disturb it.
const Rtti* Rtti::NextRegistered()
{
    if (gNameMap == nullptr)
        return nullptr;
    Rtti** record = gNameMap->GetNext();
    return record != nullptr ? *record : nullptr;
}

// A miss is logged together with every registered name; Rtti::Find is the quiet lookup.
const Rtti* FindRtti(const String& name)
{
    if (const Rtti* record = Rtti::Find(name))
        return record;
    LogError("FindRtti: rtti %s not found", name.GetText());
    for (const Rtti* record = Rtti::FirstRegistered(); record != nullptr; record = Rtti::NextRegistered())
        LogInfo("   %s ", record->GetName());
    return nullptr;
}

} // namespace Ro3
