#pragma once
// Container attributes: a whole array, set, list or hash table presented as one
// attribute value and saved element by element, each element through an element
// attribute of its type. A container attribute is either bound to a container
// member of an object (its elements are plain values of the member) or owns a
// container whose elements are attributes with storage of their own (container-
// typed instance attributes).
//
// Value forms in an object file (after a flag byte: 0 bound form, 1 owning form):
//   bound array, set, list: int32 count, String element attribute type, values;
//   bound hash table: int32 count, String key type, String value type, then per
//     entry the key's value and the value's value;
//   owning array, set, list: int32 count, then per element String attribute type
//     and value;
//   owning hash table: int32 count, then per entry String key type, key value,
//     String value type, value value.
// Either form loads into either kind of attribute: an owning attribute takes the
// elements of a bound form as attributes; a bound attribute skips (with an error
// line) elements that do not fit its member. Elements may be containers again;
// a load refuses values nested deeper than Stream::MAX_VALUE_NESTING levels.
#include "core/containers/ArraySet.h"
#include "core/containers/DoubleLinkedList.h"
#include "core/containers/HashTable.h"
#include "core/objects/Attribute.h"
#include "core/objects/Ptr.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace Ro3 {

class AttributeCollection : public Attribute {
    RO3_DECLARE_RTTI
public:
    AttributeCollection();

    void CreateValue() override;
    int32_t GetValueDiskSize() const override;
    void CopyValueFrom(const Attribute& other) override;
    void LoadValue(Stream& stream, StreamLink& link) override;
    void SaveValue(Stream& stream) override;

    virtual int32_t GetQuantity() const = 0;
    // FindRtti of the element type name; null for hash tables.
    virtual const Rtti* GetElementRtti() const;
    // The qualified name of the element attribute type the container reports.
    virtual const char* GetElementTypeName() const = 0;

protected:
    // Creates an attribute by its type record name, with storage of its own; null
    // (and an error line) when the name has no attribute factory.
    static Ptr<Attribute> NewElementAttribute(const String& typeName, const char* operation);
    // Whether an element attribute can present a container element of the size.
    static bool ElementFits(const Attribute& element, int32_t elementSize);
};

// What the array, set and list attributes share: the two value forms over a
// sequence of elements; each kind supplies access to its containers.
class AttributeSequence : public AttributeCollection {
public:
    int32_t GetQuantity() const override;
    int32_t GetValueDiskSize() const override;
    void RegisterValue(Stream& stream, Object* context, const char* referenceText) override;
    void LoadValue(Stream& stream, StreamLink& link) override;
    void SaveValue(Stream& stream) override;

protected:
    ~AttributeSequence() override = default;

    // The bound container.
    virtual int32_t BoundQuantity() const = 0;
    virtual String BoundElementTypeName() const = 0;
    virtual int32_t BoundElementSize() const = 0;
    virtual const Rtti* BoundElementObjectType() const = 0;
    // Calls visit with each element's address in order.
    virtual void ForEachBound(const std::function<void(void*)>& visit) const = 0;
    // Makes room for count loaded elements; then the address for each in turn.
    virtual void BeginBoundLoad(int32_t count) = 0;
    virtual void* BoundLoadAddress(int32_t index) = 0;
    // The owned container.
    virtual int32_t OwnedQuantity() const = 0;
    virtual void ForEachOwned(const std::function<void(Attribute&)>& visit) const = 0;
    virtual void AppendOwned(Attribute* element) = 0;

    // The element attribute that presents the bound elements, or null when the
    // container's elements have no attribute class that fits them.
    Ptr<Attribute> NewBoundElement() const;
    Ptr<Attribute> GetBoundElement(void* address) const;

private:
    bool LoadBoundForm(Stream& stream, StreamLink& link);
    bool LoadOwningForm(Stream& stream, StreamLink& link);
};

class AttributeArray : public AttributeSequence {
    RO3_DECLARE_RTTI
public:
    template <class M> static constexpr bool CanBind() { return std::is_base_of_v<ArrayBase, M>; }
    AttributeArray();
    ~AttributeArray() override;
    int32_t GetMemoryUsed() const override;
    void CreateValue() override;
    const char* GetElementTypeName() const override;
    // The element at the clamped index: owning, the element attribute itself;
    // bound, a new attribute bound to the element. Null when empty.
    Ptr<Attribute> GetElement(int32_t index) const;
    // The owned elements (owning attributes only).
    Array<Ptr<Attribute>>* GetOwnedArray() const;

protected:
    void ReleaseOwnedValue() override;
    int32_t BoundQuantity() const override;
    String BoundElementTypeName() const override;
    int32_t BoundElementSize() const override;
    const Rtti* BoundElementObjectType() const override;
    void ForEachBound(const std::function<void(void*)>& visit) const override;
    void BeginBoundLoad(int32_t count) override;
    void* BoundLoadAddress(int32_t index) override;
    int32_t OwnedQuantity() const override;
    void ForEachOwned(const std::function<void(Attribute&)>& visit) const override;
    void AppendOwned(Attribute* element) override;

private:
    ArrayBase* Container() const { return static_cast<ArrayBase*>(mValue); }
};

class AttributeSet : public AttributeSequence {
    RO3_DECLARE_RTTI
public:
    template <class M> static constexpr bool CanBind() { return std::is_base_of_v<SetBase, M>; }
    AttributeSet();
    ~AttributeSet() override;
    void CreateValue() override;
    const char* GetElementTypeName() const override;
    Ptr<Attribute> GetElement(int32_t index) const;
    ArraySet<Ptr<Attribute>>* GetOwnedSet() const;

protected:
    void ReleaseOwnedValue() override;
    int32_t BoundQuantity() const override;
    String BoundElementTypeName() const override;
    int32_t BoundElementSize() const override;
    const Rtti* BoundElementObjectType() const override;
    void ForEachBound(const std::function<void(void*)>& visit) const override;
    void BeginBoundLoad(int32_t count) override;
    void* BoundLoadAddress(int32_t index) override;
    int32_t OwnedQuantity() const override;
    void ForEachOwned(const std::function<void(Attribute&)>& visit) const override;
    void AppendOwned(Attribute* element) override;

private:
    SetBase* Container() const { return static_cast<SetBase*>(mValue); }
};

// The same set; nothing in the attribute sorts.
class AttributeSetSorted : public AttributeSet {
    RO3_DECLARE_RTTI
public:
    AttributeSetSorted();
};

class AttributeDoubleLinkedList : public AttributeSequence {
    RO3_DECLARE_RTTI
public:
    template <class M> static constexpr bool CanBind() { return std::is_base_of_v<DoubleLinkedListBase, M>; }
    AttributeDoubleLinkedList();
    ~AttributeDoubleLinkedList() override;
    void CreateValue() override;
    const char* GetElementTypeName() const override;
    DoubleLinkedList<Ptr<Attribute>>* GetOwnedList() const;

protected:
    void ReleaseOwnedValue() override;
    int32_t BoundQuantity() const override;
    String BoundElementTypeName() const override;
    int32_t BoundElementSize() const override;
    const Rtti* BoundElementObjectType() const override;
    void ForEachBound(const std::function<void(void*)>& visit) const override;
    void BeginBoundLoad(int32_t count) override;
    void* BoundLoadAddress(int32_t index) override;
    int32_t OwnedQuantity() const override;
    void ForEachOwned(const std::function<void(Attribute&)>& visit) const override;
    void AppendOwned(Attribute* element) override;

private:
    DoubleLinkedListBase* Container() const { return static_cast<DoubleLinkedListBase*>(mValue); }
};

// The owned container of a hash table attribute: key and value attributes,
// looked up with Attribute::IsEqualValue.
class AttributePairTable {
public:
    struct Pair {
        Ptr<Attribute> key;
        Ptr<Attribute> value;
    };
    int32_t GetQuantity() const { return static_cast<int32_t>(mPairs.size()); }
    // Replaces the value of an equal key, else adds the pair.
    void Insert(Attribute* key, Attribute* value);
    Attribute* Find(const Attribute& key) const;
    const std::vector<Pair>& GetPairs() const { return mPairs; }

private:
    static uint64_t HashOf(const Attribute& key);

    std::vector<Pair> mPairs;
    std::unordered_multimap<uint64_t, size_t> mIndex;
};

class AttributeHashTable : public AttributeCollection {
    RO3_DECLARE_RTTI
public:
    template <class M> static constexpr bool CanBind() { return std::is_base_of_v<HashTableBase, M>; }
    AttributeHashTable();
    ~AttributeHashTable() override;
    int32_t GetMemoryUsed() const override;
    void CreateValue() override;
    int32_t GetQuantity() const override;
    const Rtti* GetElementRtti() const override;
    const char* GetElementTypeName() const override;
    int32_t GetValueDiskSize() const override;
    void RegisterValue(Stream& stream, Object* context, const char* referenceText) override;
    void LoadValue(Stream& stream, StreamLink& link) override;
    void SaveValue(Stream& stream) override;
    AttributePairTable* GetOwnedTable() const;

protected:
    void ReleaseOwnedValue() override;

private:
    HashTableBase* Container() const { return static_cast<HashTableBase*>(mValue); }
    // Key and value attributes for the bound table's entries; false when its key
    // or value type has no attribute class that fits.
    bool NewBoundPair(Ptr<Attribute>& key, Ptr<Attribute>& value) const;
    // Visits each entry with the key attribute holding a copy of the key and the
    // value attribute bound to the entry's value.
    void ForEachBoundEntry(Attribute& key, Attribute& value, const std::function<void()>& visit) const;
    bool LoadBoundForm(Stream& stream, StreamLink& link);
    bool LoadOwningForm(Stream& stream, StreamLink& link);
};

} // namespace Ro3
