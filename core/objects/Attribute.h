#pragma once
// A named, typed value of an object, reachable by name at run time: the engine's
// reflection layer, through which object files save and load values and script
// code reads and writes them. An attribute either points at storage it created
// itself (it then frees it) or is bound to a member of another object.
#include "core/objects/Object.h"

#include <cstdint>

namespace Ro3 {

class Stream;
class StreamLink;

class Attribute : public Object {
    RO3_DECLARE_RTTI
public:
    Attribute();
    ~Attribute() override;

    // Gives the attribute storage of its own; the base only sets the flag.
    virtual void CreateValue();
    // Bytes the value takes in an object file.
    virtual int32_t GetValueDiskSize() const;
    // No attribute type answers true.
    virtual bool IsReadOnly() const;
    virtual void* GetValuePointer() const;
    // Copies the value bytes between attributes of one plain value type.
    virtual void CopyValueFrom(const Attribute& other);
    // Registers the objects the value references with the stream before a save.
    virtual void RegisterValue(Stream& stream, Object* context, const char* referenceText);
    virtual void LoadValue(Stream& stream, StreamLink& link);
    virtual void SaveValue(Stream& stream);
    virtual void LinkValue(Stream& stream, StreamLink& link);
    // Copies the value at the address into the value storage.
    virtual void SetValue(const void* value);

    // Points the attribute at storage owned elsewhere (releasing storage it owned).
    void BindValue(void* address);
    const char* GetTypeName() const { return mValueTypeName; }
    int32_t GetValueSize() const { return mValueSize; }
    bool IsNonPlain() const { return mNonPlain; }
    bool OwnsStorage() const { return mOwnsStorage; }
    // Same value size, same value type and equal values. Plain values compare as
    // bytes; texts compare as texts, objects by identity, containers by storage.
    bool IsEqualValue(const Attribute& other) const;

protected:
    // Frees storage the attribute created; every class with storage of its own
    // type overrides it and calls it from its destructor.
    virtual void ReleaseOwnedValue();
    // Plain values: storage of the value size, zero-filled.
    void CreatePlainValue();
    // Non-plain values compare through this; the base compares storage addresses.
    virtual bool IsEqualNonPlain(const Attribute& other) const;

    void* mValue;
    int32_t mValueSize;
    bool mNonPlain;
    bool mOwnsStorage;
    const char* mValueTypeName;
};

} // namespace Ro3
