#include "core/objects/Object.h"

#include "core/containers/HashTable.h"
#include "core/containers/IdIndex.h"
#include "core/objects/AttributeDeclaration.h"
#include "core/objects/ObjectPool.h"
#include "core/objects/ScriptTypes.h"
#include "core/system/Log.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace Ro3 {

namespace {
// The reference lock itself: 0 free, 1 held, 2 held while another thread
// sleeps on it. Every counted pointer's copy and release takes it, thousands
// of times when a dialog is built, so the free case is one exchange of this
// word instead of a library mutex call; the thread-local depth below makes it
// re-entrant. Constant-initialised, it works before the first static
// constructor and after the last static destructor.
constinit std::atomic<int32_t> gReferenceLockWord{0};

void LockReferenceWord()
{
    int32_t seen = 0;
    if (gReferenceLockWord.compare_exchange_strong(seen, 1, std::memory_order_acquire, std::memory_order_relaxed))
        return;
    // Held: mark it as waited for, and sleep until a leave frees it. Whoever
    // takes it from here keeps the mark, so its leave wakes the next sleeper.
    if (seen != 2)
        seen = gReferenceLockWord.exchange(2, std::memory_order_acquire);
    while (seen != 0) {
        gReferenceLockWord.wait(2, std::memory_order_relaxed);
        seen = gReferenceLockWord.exchange(2, std::memory_order_acquire);
    }
}

void UnlockReferenceWord()
{
    if (gReferenceLockWord.exchange(0, std::memory_order_release) == 2)
        gReferenceLockWord.notify_one();
}
// How often this thread has entered the reference lock and not yet left it.
// A thread that holds the lock already enters again by counting alone: a
// loaded file changes counts and the live set about fourteen times an
// object, and the mutex is taken once for a whole batch of them.
thread_local int32_t tReferenceLockDepth = 0;
// The live objects: an intrusive list through the objects themselves, oldest
// first, so that adding and removing take constant time however many objects
// live (a loaded scene holds hundreds of thousands). It exists from the first
// construction until RunPostMainTerminators deletes it.
struct LiveObjects {
    Object* first = nullptr;
    Object* last = nullptr;
    int32_t count = 0;
};
LiveObjects* gLiveObjects = nullptr;
// The addresses that were alive at the last snapshot.
IdIndex* gSnapshot = nullptr;
HashTable<String, Object::FactoryFunction>* gFactories = nullptr;

const int32_t kFactoryBuckets = 256;

// The deletion cascade of this thread. A destructor that releases counted
// pointers would otherwise delete the next object from inside its own
// deletion, one stack frame set per object: a long chain (which a crafted
// object file can link) would overflow the stack. Instead, an object whose
// count reaches 0 while this thread is already deleting waits here, and the
// outermost deletion deletes the waiting objects before it leaves the lock.
// The list lives in the outermost deletion's frame and the thread only points
// at it: a thread-local list with a destructor is destroyed when the program
// ends, before the static objects, whose counted pointers then released into
// freed memory.
thread_local std::vector<Object*>* tPendingDeletions = nullptr;

// The objects that DeleteUnreachable is deleting on this thread, by address:
// releases of them are ignored, so that no release reaches an object that is
// already destroyed.
thread_local const IdIndex* tUnreachable = nullptr;

// Holds the reference lock for one scope.
class ReferenceLockScope {
public:
    ReferenceLockScope() { Object::EnterReferenceLock(); }
    ~ReferenceLockScope() { Object::LeaveReferenceLock(); }
    ReferenceLockScope(const ReferenceLockScope&) = delete;
    ReferenceLockScope& operator=(const ReferenceLockScope&) = delete;
};
} // namespace

RO3_IMPLEMENT_RTTI(Object, "Ro3.Object", RttiObject);

Object::Object()
    : mReferenceCount(0), mInLiveSet(false), mPreviousLive(nullptr), mNextLive(nullptr)
{
    ReferenceLockScope lock;
    if (gLiveObjects == nullptr)
        gLiveObjects = new LiveObjects();
    mPreviousLive = gLiveObjects->last;
    if (gLiveObjects->last != nullptr)
        gLiveObjects->last->mNextLive = this;
    else
        gLiveObjects->first = this;
    gLiveObjects->last = this;
    ++gLiveObjects->count;
    mInLiveSet = true;
}

void* Object::operator new(std::size_t size)
{
    ReferenceLockScope lock;
    return ObjectPool::Allocate(size);
}

void Object::operator delete(void* block, std::size_t size)
{
    ReferenceLockScope lock;
    ObjectPool::Free(block, size);
}

void* Object::operator new(std::size_t size, std::align_val_t alignment) { return ::operator new(size, alignment); }

void Object::operator delete(void* block, std::size_t size, std::align_val_t alignment)
{
    (void)size;
    ::operator delete(block, alignment);
}

Object::~Object()
{
    {
        ReferenceLockScope lock;
        if (gLiveObjects != nullptr && mInLiveSet) {
            (mPreviousLive != nullptr ? mPreviousLive->mNextLive : gLiveObjects->first) = mNextLive;
            (mNextLive != nullptr ? mNextLive->mPreviousLive : gLiveObjects->last) = mPreviousLive;
            --gLiveObjects->count;
        }
        mInLiveSet = false;
    }
    ReleaseInstanceAttributes();
}

Object::Extras& Object::GetExtras()
{
    if (!mExtras)
        mExtras = std::make_unique<Extras>();
    return *mExtras;
}

void Object::ReleaseInstanceAttributes()
{
    if (!mExtras)
        return;
    for (InstanceAttributeDeclaration* declaration : mExtras->instanceAttributes)
        delete declaration;
    mExtras->instanceAttributes.SetQuantity(0);
}

void Object::SetName(const String& name) { mName = name; }

Object* Object::GetObjectByName(const String& name) { return mName == name ? this : nullptr; }

void Object::GetAllObjectsByName(const String& name, Array<Object*>& objects)
{
    if (mName == name)
        objects.Append(this);
}

int32_t Object::GetMemoryUsed() const { return 61 + mName.GetLength(); }

void Object::IncrementReferences()
{
    ReferenceLockScope lock;
    ++mReferenceCount;
}

void Object::DecrementReferences()
{
    // The deletion runs inside the lock, and so does the whole cascade it
    // starts: no other thread can take a new reference to an object that is
    // being deleted or waits for its deletion.
    ReferenceLockScope lock;
    if (mReferenceCount-- != 1)
        return;
    if (tPendingDeletions != nullptr) {
        tPendingDeletions->push_back(this);
        return;
    }
    std::vector<Object*> pending;
    tPendingDeletions = &pending;
    // Depth first, in release order: the objects one destructor released are
    // reversed onto the stack so the first released is deleted next, as a
    // nested deletion would have done; only each destructor now finishes
    // before the objects it released are deleted.
    for (Object* next = this; next != nullptr;) {
        const size_t released = pending.size();
        delete next;
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(released), pending.end());
        next = nullptr;
        if (!pending.empty()) {
            next = pending.back();
            pending.pop_back();
        }
    }
    tPendingDeletions = nullptr;
}

void Object::Release(Object* object)
{
    // Decided by the address alone: the object may be destroyed already.
    if (tUnreachable != nullptr && tUnreachable->Contains(AddressKey(object)))
        return;
    object->DecrementReferences();
}

void Object::DeleteUnreachable(const std::vector<Object*>& objects, const std::function<void()>& releaseHolders)
{
    ReferenceLockScope lock;
    IdIndex unreachable;
    unreachable.Reserve(static_cast<int32_t>(objects.size()));
    std::vector<Object*> deleted;
    deleted.reserve(objects.size());
    for (Object* object : objects)
        if (object != nullptr && unreachable.Insert(AddressKey(object), 1))
            deleted.push_back(object);
    const IdIndex* outer = tUnreachable;
    tUnreachable = &unreachable;
    if (releaseHolders)
        releaseHolders();
    // Destructors that reach other objects (a node detaching its children)
    // would reach objects deleted before them: the links go first, while
    // every object still lives.
    for (Object* object : deleted)
        object->BreakLinks();
    // A destructor that releases one of the others, deleted before it or
    // not, is ignored by the address alone.
    for (Object* object : deleted)
        delete object;
    tUnreachable = outer;
}

void Object::BreakLinks() {}

void** Object::GetScriptSlot(int32_t index)
{
    if (index < 0)
        index = 0;
    Array<void*>& slots = GetExtras().scriptSlots;
    if (slots.GetQuantity() < index + 1) {
        const int32_t oldCount = slots.GetQuantity();
        slots.SetQuantity(index + 1);
        for (int32_t i = oldCount; i <= index; ++i)
            slots[i] = nullptr;
    }
    return &slots[index];
}

void Object::EnterReferenceLock()
{
    if (tReferenceLockDepth++ > 0)
        return;
    LockReferenceWord();
}

void Object::LeaveReferenceLock()
{
    if (tReferenceLockDepth <= 0)
        return;
    if (--tReferenceLockDepth > 0)
        return;
    UnlockReferenceWord();
}

void Object::Destroy()
{
    // The lock is a word of static storage: nothing is left to free.
    LogInfo("Object::Destroy()");
}

Object* Object::New(const String& typeName)
{
    const Rtti* type = FindRtti(typeName);
    if (type == nullptr) {
        LogError("Object::New failed, typestring=%s", typeName.GetText());
        return nullptr;
    }
    return NewFromRtti(*type);
}

Object* Object::NewFromRtti(const Rtti& type)
{
    FactoryFunction factory = FindFactory(type);
    return factory != nullptr ? factory() : nullptr;
}

Object::FactoryFunction Object::FindFactory(const Rtti& type)
{
    if (gFactories == nullptr)
        return nullptr;
    FactoryFunction* factory = gFactories->Find(String(type.GetName()));
    return factory != nullptr ? *factory : nullptr;
}

void Object::AddFactory(const Rtti& type, FactoryFunction factory)
{
    if (gFactories == nullptr)
        gFactories = new HashTable<String, FactoryFunction>(kFactoryBuckets);
    gFactories->Insert(String(type.GetName()), factory);
    for (int32_t i = 0; i < type.GetAliasQuantity(); ++i)
        gFactories->Insert(String(type.GetAlias(i)), factory);
}

Object* Object::FactoryNew() { return new Object(); }

void Object::RegisterFactory() { AddFactory(Object::TYPE, &Object::FactoryNew); }

void Object::RegisterInitialize()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    Ro3::RegisterInitialize(&ScriptTypeTable::Fill, 0);
    Ro3::RegisterInitialize(&Object::RegisterFactory, 2);
    Ro3::RegisterInitialize(&Object::RegisterScriptMethods, 2);
}

void Object::PrintInUse(const char* fileName, const char* message)
{
    ReferenceLockScope lock;
    FILE* file = std::fopen(fileName, "a");
    if (file == nullptr) {
        LogError("Object::PrintInUse: cannot open %s", fileName);
        return;
    }
    std::fprintf(file, "%s\n", message);
    for (Object* object = gLiveObjects != nullptr ? gLiveObjects->first : nullptr; object != nullptr;
         object = object->mNextLive)
        std::fprintf(file, "type = %s, name = %s\n", object->GetType().GetName(), object->GetName().GetText());
    std::fprintf(file, "\n\n");
    std::fclose(file);
}

void Object::SnapshotInUse()
{
    ReferenceLockScope lock;
    delete gSnapshot;
    gSnapshot = new IdIndex();
    for (Object* object = gLiveObjects != nullptr ? gLiveObjects->first : nullptr; object != nullptr;
         object = object->mNextLive)
        gSnapshot->Insert(AddressKey(object), 1);
}

void Object::PrintNewObjects(const char* fileName, const char* message)
{
    ReferenceLockScope lock;
    if (gSnapshot == nullptr)
        return;
    FILE* file = std::fopen(fileName, "a");
    if (file == nullptr) {
        LogError("Object::PrintNewObjects: cannot open %s", fileName);
        return;
    }
    std::fprintf(file, "%s\n", message);
    for (Object* object = gLiveObjects != nullptr ? gLiveObjects->first : nullptr; object != nullptr;
         object = object->mNextLive) {
        if (gSnapshot->Contains(AddressKey(object)))
            continue;
        std::fprintf(file, "address: %p, type = %s, name = %s\n", static_cast<void*>(object),
                     object->GetType().GetName(), object->GetName().GetText());
    }
    std::fprintf(file, "\n\n");
    std::fclose(file);
}

int32_t Object::GetLiveObjectCount()
{
    ReferenceLockScope lock;
    return gLiveObjects != nullptr ? gLiveObjects->count : 0;
}

bool Object::HasLiveObjectSet()
{
    ReferenceLockScope lock;
    return gLiveObjects != nullptr;
}

void Object::DeleteLiveObjectSet()
{
    ReferenceLockScope lock;
    if (gLiveObjects == nullptr)
        return;
    for (Object* object = gLiveObjects->first; object != nullptr;) {
        Object* next = object->mNextLive;
        object->mPreviousLive = nullptr;
        object->mNextLive = nullptr;
        object->mInLiveSet = false;
        object = next;
    }
    delete gLiveObjects;
    gLiveObjects = nullptr;
}

} // namespace Ro3
