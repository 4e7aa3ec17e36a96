#pragma once
// A named, reference-counted, streamable engine object with attributes. One
// process-wide re-entrant lock guards every reference count and the set of live
// objects; an object is deleted, still inside the lock, when its count drops from
// 1 to 0. The objects its destructor releases for the last time are deleted
// after that destructor, before the release that started it all returns (depth
// first, in release order, without nesting: long chains need no deep stack).
// Objects are shared through counted pointers (core/objects/Ptr.h). The live objects are
// reported oldest first.
#include "core/containers/Array.h"
#include "core/objects/RttiObject.h"
#include "core/objects/StartupPhases.h"
#include "core/text/String.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace Ro3 {

class Attribute;
class InstanceAttributeDeclaration;
class Stream;
class StreamLink;
template <class T> class Ptr;

class Object : public RttiObject {
    RO3_DECLARE_RTTI
public:
    // Makes a new object of its class with reference count 0, or null.
    using FactoryFunction = Object* (*)();

    Object();
    Object(const Object&) = delete;
    // Objects live in ObjectPool's size classes (see ObjectPool.h), taken and
    // given back inside the reference lock.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size);
    // Over-aligned classes and placement keep the usual forms.
    static void* operator new(std::size_t size, std::align_val_t alignment);
    static void operator delete(void* block, std::size_t size, std::align_val_t alignment);
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    Object& operator=(const Object&) = delete;
    ~Object() override;

    virtual void SetName(const String& name);
    // This object when its name equals the argument, else null; containers search
    // their children as well.
    virtual Object* GetObjectByName(const String& name);
    // Appends this object (uncounted) when its name equals the argument.
    virtual void GetAllObjectsByName(const String& name, Array<Object*>& objects);

    // Object file operations: the base writes and reads the type name, the id and
    // the name; subclasses call the base first, then handle their own fields.
    virtual void Load(Stream& stream, StreamLink& link);
    virtual void Link(Stream& stream, StreamLink& link);
    // Enters the object into the stream for saving (or as an external reference
    // when a reference text is given); true when it was new and its own
    // references should be registered as well.
    virtual bool Register(Stream& stream, Object* context, const char* referenceText);
    virtual void Save(Stream& stream);
    // Called on every linked object once a stream has linked them all.
    virtual void OnLinked();
    virtual int32_t GetMemoryUsed() const;
    // Bytes that Save writes; must match exactly.
    virtual int32_t GetDiskUsed(const Stream& stream) const;

    const String& GetName() const { return mName; }
    int32_t GetReferenceCount() const { return mReferenceCount; }
    void IncrementReferences();
    void DecrementReferences();
    // A counted pointer's release: DecrementReferences, except for an object
    // that DeleteUnreachable is deleting, whose releases no longer count.
    static void Release(Object* object);
    // Deletes objects that keep each other alive through counted pointers
    // (a cycle) when nothing else holds them: first releaseHolders lets the
    // remaining holders, which the caller knows, forget them; then every
    // object breaks its links (BreakLinks) while all of them still live;
    // then each object is destroyed. Meanwhile every release of these
    // objects is ignored, so each is destroyed exactly once and none is
    // touched once gone, in whatever order they hold each other. The caller
    // must be sure that no other holder exists.
    static void DeleteUnreachable(const std::vector<Object*>& objects, const std::function<void()>& releaseHolders);
    // Lets go of every object this one points at, counted or not, and makes
    // those that point back at it forget it, so that its destructor touches
    // no other object. DeleteUnreachable calls it on objects that are about
    // to be destroyed in no particular order; an object whose destructor
    // reaches other objects (a node's children, a scene object's
    // controllers) overrides it. The base has nothing to break.
    virtual void BreakLinks();

    // Deep copies through the object file: the object and everything it
    // registers, saved and loaded again, so objects shared inside are copied
    // once and the copy's references point into the copy. The objects of other
    // parts that it references stay shared. Null on any failure.
    Ptr<Object> Copy();
    // A deep copy that copies the referenced objects of the other parts as
    // well; with markNames every copied object with a name gets "#" appended.
    Ptr<Object> CopyList(bool markNames);
    // The object and everything it registers as text (base64 of a compressed
    // blob headed by the caller's tag); empty on failure.
    String SaveToString(int32_t tag);
    // The reverse; null when the text does not decode, the tag differs or the
    // object file does not load and link. A non-empty list of type records
    // limits the types the file may make (Stream::SetAllowedTypes).
    static Ptr<Object> LoadFromString(const String& text, int32_t tag,
                                      const std::vector<const Rtti*>& allowedTypes = {});

    // Attributes by name: the first instance attribute of that name, else the class
    // attribute declared on the type record or a base; null when there is none.
    Ptr<Attribute> GetAttribute(const String& name);
    InstanceAttributeDeclaration* FindInstanceAttribute(const String& name) const;
    // Always appends, even when the name is taken (lookups find the first one).
    InstanceAttributeDeclaration* AddInstanceAttribute(const String& name, const Rtti& attributeType);
    Array<String> GetInstanceAttributeNames() const;
    int32_t GetInstanceAttributeQuantity() const { return mExtras ? mExtras->instanceAttributes.GetQuantity() : 0; }
    InstanceAttributeDeclaration* GetInstanceAttribute(int32_t index) const;
    // Registers the objects the attribute values reference (before a save).
    void RegisterAttributes(Stream& stream, Object* context, const char* referenceText);
    // Resolves the object-valued attributes read by the last load (the link step).
    void LinkClassAttributes(Stream& stream, StreamLink& link);

    // The address of script slot index (index >= 0), growing the slots with null
    // entries on demand; the Java bridge keeps the object's peer there.
    void** GetScriptSlot(int32_t index);
    int32_t GetScriptSlotQuantity() const { return mExtras ? mExtras->scriptSlots.GetQuantity() : 0; }

    // The process-wide reference lock; re-entrant.
    static void EnterReferenceLock();
    static void LeaveReferenceLock();
    // Logs the end of the object system; the very last step of shut-down.
    static void Destroy();

    // Creation by type name through the factory table: New logs when the name is
    // not registered; NewFromRtti answers null silently when no factory exists.
    static Object* New(const String& typeName);
    static Object* NewFromRtti(const Rtti& type);
    static FactoryFunction FindFactory(const Rtti& type);
    // Enters the factory under the record's name and each of its aliases; a name
    // already present keeps its first factory.
    static void AddFactory(const Rtti& type, FactoryFunction factory);
    static Object* FactoryNew();
    static void RegisterFactory();
    // Object's start-up registrations: the script type table (phase 0), its
    // factory and its script methods (phase 2). Runs once.
    static void RegisterInitialize();
    static void RegisterScriptMethods();

    // Live-object reports, appended to a text file.
    static void PrintInUse(const char* fileName, const char* message);
    static void SnapshotInUse();
    static void PrintNewObjects(const char* fileName, const char* message);
    // Live objects now; 0 when the live set does not exist.
    static int32_t GetLiveObjectCount();
    static bool HasLiveObjectSet();
    // Empties and deletes the live set; objects destroyed later skip the removal.
    static void DeleteLiveObjectSet();

protected:
    String mName;
    int32_t mReferenceCount;

private:
    // What few objects have: instance attributes and script slots. Made on
    // first use, so that the many objects of a loaded file carry one pointer
    // instead of two empty arrays.
    struct Extras {
        Array<InstanceAttributeDeclaration*> instanceAttributes{0, 1};
        Array<void*> scriptSlots{0, 1};
    };
    Extras& GetExtras();
    void ReleaseInstanceAttributes();

    bool mInLiveSet;
    std::unique_ptr<Extras> mExtras;
    // Links of the live-object list (see Object.cpp).
    Object* mPreviousLive;
    Object* mNextLive;
};

// Every source file that includes this header makes Object's start-up
// registrations before its own, so the script type table is filled first.
inline const bool gObjectRegistered = (Object::RegisterInitialize(), true);

template <class T> Object* NewObjectOf() { return new T(); }
// The factory registration callback of class T (a phase-2 start-up callback).
template <class T> void RegisterFactoryOf() { Object::AddFactory(T::TYPE, &NewObjectOf<T>); }

} // namespace Ro3

// Registers Class's factory under its record's name and aliases at start-up.
#define RO3_REGISTER_FACTORY(Class) RO3_REGISTER_INITIALIZER(&::Ro3::RegisterFactoryOf<Class>, 2)
