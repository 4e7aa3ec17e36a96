/*
 * Presents arrays, sets, lists and hash tables as attributes, with their elements seen through
 * further attributes. An owned container holds one attribute per element, so the types may differ;
 * a bound one belongs to someone else, and its raw elements are viewed through element attributes
 * pointed at their addresses. AttributeSequence does sizing, saving, registering and loading for
 * array, set and list through small hooks, and the hash table follows the same scheme with pairs.
 * The stored form begins with the ownership flag, which selects one of two layouts, so the size,
 * save and load methods must change together.
 */
#include "core/objects/AttributeCollections.h"

#include "core/objects/AttributeValues.h"
#include "core/objects/ObjectTrace.h"
#include "core/objects/Stream.h"
#include "core/system/Log.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(AttributeCollection, "Ro3.AttributeCollection", Attribute);
RO3_IMPLEMENT_RTTI(AttributeArray, "Ro3.AttributeArray", AttributeCollection);
RO3_IMPLEMENT_RTTI(AttributeSet, "Ro3.AttributeSet", AttributeCollection);
RO3_IMPLEMENT_RTTI(AttributeSetSorted, "Ro3.AttributeSetSorted", AttributeSet);
RO3_IMPLEMENT_RTTI(AttributeDoubleLinkedList, "Ro3.AttributeDoubleLinkedList", AttributeCollection);
RO3_IMPLEMENT_RTTI(AttributeHashTable, "Ro3.AttributeHashTable", AttributeCollection);

RO3_REGISTER_FACTORY(AttributeArray);
RO3_REGISTER_FACTORY(AttributeSet);
RO3_REGISTER_FACTORY(AttributeSetSorted);
RO3_REGISTER_FACTORY(AttributeDoubleLinkedList);
RO3_REGISTER_FACTORY(AttributeHashTable);

namespace {
int32_t TextLength(const char* text) { return static_cast<int32_t>(std::strlen(text)); }

// The fewest bytes one value of the element attribute takes in a file: what a
// fresh value writes (a plain value, an empty text, a null pointer, an empty
// owned container).
int32_t MinimumValueBytes(const Attribute& element) { return std::max(1, element.GetValueDiskSize()); }

// Containers count as well, since their elements may be objects. The answer is cautious: a
// container of plain numbers also gives true.
bool CanReferenceObjects(const Attribute& element)
{
    return element.IsDerived(AttributeObject::TYPE) || element.IsDerived(AttributeCollection::TYPE);
}

void SetPointee(Attribute& element, const Rtti* pointeeType)
{
    if (element.IsDerived(AttributeObject::TYPE))
        static_cast<AttributeObject&>(element).SetPointeeType(pointeeType);
}
} // namespace

// ---- AttributeCollection

AttributeCollection::AttributeCollection()
{
    // Being non-plain keeps the byte-wise paths of the base (SetValue, CopyValueFrom, the memcmp
    // comparison and the byte-array delete) away from a container object. There is no fixed run of
    // value bytes, hence size 0.
    mNonPlain = true;
    mValueSize = 0;
}

void AttributeCollection::CreateValue() { mOwnsStorage = true; }

// The one byte is the ownership flag that SaveValue writes.
int32_t AttributeCollection::GetValueDiskSize() const { return 1; }

void AttributeCollection::CopyValueFrom(const Attribute& /*other*/) {}

void AttributeCollection::LoadValue(Stream& stream, StreamLink& /*link*/)
{
    // The stored flag tells the value's form; it never changes who owns the
    // storage (a bound attribute taking it would free its owner's member).
    bool storedOwning = false;
    stream.ReadBool(storedOwning);
}

void AttributeCollection::SaveValue(Stream& stream) { stream.WriteBool(mOwnsStorage); }

const Rtti* AttributeCollection::GetElementRtti() const { return FindRtti(GetElementTypeName()); }

// Turns a type name, often one read from a file, into an attribute ready to load into. Names of
// types not derived from Attribute are refused, so the cast below is valid. CreateValue gives the
// new attribute storage of its own, which lets it take a value before it is bound to anything.
// Failure is logged and gives null, so callers have to test the result.
Ptr<Attribute> AttributeCollection::NewElementAttribute(const String& typeName, const char* operation)
{
    const Rtti* type = Rtti::Find(typeName);
    Object* created = type != nullptr && type->IsDerived(Attribute::TYPE) ? Object::NewFromRtti(*type) : nullptr;
    if (created == nullptr) {
        LogError("%s: no attribute factory for element type '%s'", operation, typeName.GetText());
        return nullptr;
    }
    Ptr<Attribute> element(static_cast<Attribute*>(created));
    element->CreateValue();
    return element;
}

// Decides whether raw container elements may be viewed through the attribute, by comparing the
// element size with the type the attribute works on. A plain 4-byte value does not fit 12-byte
// elements. Two different 4-byte types both pass, which is why loading compares type names too.
bool AttributeCollection::ElementFits(const Attribute& element, int32_t elementSize)
{
    if (element.IsDerived(AttributeObject::TYPE))
        return elementSize == static_cast<int32_t>(sizeof(PtrBase));
    if (element.IsDerived(AttributeString::TYPE))
        return elementSize == static_cast<int32_t>(sizeof(String));
    if (element.IsDerived(AttributeWstring::TYPE))
        return elementSize == static_cast<int32_t>(sizeof(std::wstring));
    // Container attributes have value size 0, so there is no size to compare and the type name
    // alone has to be right.
    if (element.IsDerived(AttributeCollection::TYPE))
        return true;
    return !element.IsNonPlain() && element.GetValueSize() > 0 && element.GetValueSize() == elementSize;
}

// ---- AttributeSequence

int32_t AttributeSequence::GetQuantity() const
{
    // The owned hook copes with a missing container by itself, while the bound one uses the
    // container directly and needs the null test.
    if (mOwnsStorage)
        return OwnedQuantity();
    return mValue != nullptr ? BoundQuantity() : 0;
}

// Makes one attribute that can be pointed at the raw elements in turn. It starts with storage of
// its own, which the first BindValue releases. The result is null when nothing is bound, when the
// attribute owns its container, or when the element type is unknown or of another size.
Ptr<Attribute> AttributeSequence::NewBoundElement() const
{
    if (mValue == nullptr || mOwnsStorage)
        return nullptr;
    const String typeName = BoundElementTypeName();
    Ptr<Attribute> element = NewElementAttribute(typeName, GetType().GetName());
    if (!element)
        return nullptr;
    if (!ElementFits(*element, BoundElementSize())) {
        LogError("%s: elements of %d bytes cannot be presented by %s", GetType().GetName(), BoundElementSize(),
                 typeName.GetText());
        return nullptr;
    }
    SetPointee(*element, BoundElementObjectType());
    return element;
}

// The result is a view: it holds the bare address and does not keep the container alive, so it
// must not be used after the element has moved or gone. Writing through it changes the container.
Ptr<Attribute> AttributeSequence::GetBoundElement(void* address) const
{
    if (address == nullptr)
        return nullptr;
    Ptr<Attribute> element = NewBoundElement();
    if (element)
        element->BindValue(address);
    return element;
}

// Mirrors SaveValue byte for byte. The owned form takes 1 byte for the flag and 4 for the count,
// then per element 4 for the name length, the name and the value. The bound form has a single type
// name, giving 1 + 4 + 4 = 9 plus its text: a name of 18 characters and three plain values of 4
// bytes make 9 + 18 + 12 = 39.
int32_t AttributeSequence::GetValueDiskSize() const
{
    if (mOwnsStorage) {
        int32_t size = 5;
        ForEachOwned([&size](Attribute& element) {
            size += 4 + TextLength(element.GetType().GetName()) + element.GetValueDiskSize();
        });
        return size;
    }
    if (mValue == nullptr)
        return 9;
    int32_t size = 9 + BoundElementTypeName().GetLength();
    Ptr<Attribute> element = NewBoundElement();
    // Elements that cannot be presented are not saved, so the header is the whole value.
    if (!element)
        return size;
    // Plain elements share one size and can be multiplied; texts and nested containers differ and
    // are measured one by one.
    if (!element->IsNonPlain())
        return size + BoundQuantity() * element->GetValueDiskSize();
    ForEachBound([&size, &element](void* address) {
        element->BindValue(address);
        size += element->GetValueDiskSize();
    });
    return size;
}

// Writes the flag and the count, followed by a type name per element in the owned form or a single
// name in the bound form. LoadOwningForm and LoadBoundForm read back exactly these orders.
void AttributeSequence::SaveValue(Stream& stream)
{
    stream.WriteBool(mOwnsStorage);
    if (mOwnsStorage) {
        stream.Write4(OwnedQuantity());
        ForEachOwned([&stream](Attribute& element) {
            stream.WriteString(element.GetType().GetName());
            element.SaveValue(stream);
        });
        return;
    }
    if (mValue == nullptr) {
        stream.Write4(int32_t(0));
        stream.WriteString(String());
        return;
    }
    Ptr<Attribute> element = NewBoundElement();
    // When no element attribute can be made, the count must be 0: no element bytes follow, and a
    // reader would otherwise take the next data for elements.
    stream.Write4(element ? BoundQuantity() : 0);
    stream.WriteString(BoundElementTypeName());
    if (!element)
        return;
    ForEachBound([&stream, &element](void* address) {
        element->BindValue(address);
        element->SaveValue(stream);
    });
}

void AttributeSequence::RegisterValue(Stream& stream, Object* context, const char* referenceText)
{
    if (mOwnsStorage) {
        ForEachOwned([&](Attribute& element) { element.RegisterValue(stream, context, referenceText); });
        return;
    }
    // This first attribute is only a probe for the element type. Containers whose elements cannot
    // lead to objects are left without visiting them.
    Ptr<Attribute> element = NewBoundElement();
    if (!element || !CanReferenceObjects(*element))
        return;
    // A fresh element attribute per element: registering an element registers
    // further objects, whose own containers are walked meanwhile.
    std::vector<void*> addresses;
    ForEachBound([&addresses](void* address) { addresses.push_back(address); });
    for (void* address : addresses) {
        Ptr<Attribute> bound = GetBoundElement(address);
        if (bound)
            bound->RegisterValue(stream, context, referenceText);
    }
}

// The stored flag selects the layout to parse, while mOwnsStorage decides where the elements go.
// The two may disagree, so both loaders handle an owned and a bound target.
void AttributeSequence::LoadValue(Stream& stream, StreamLink& link)
{
    bool storedOwning = false;
    stream.ReadBool(storedOwning);
    // Elements may be containers again: each level loads inside the one before.
    if (!stream.EnterNestedValue(GetType().GetName()))
        return;
    const bool loaded = storedOwning ? LoadOwningForm(stream, link) : LoadBoundForm(stream, link);
    // The nesting level is left before the result is examined, so a failed load keeps enter and
    // leave paired as well.
    stream.LeaveNestedValue();
    if (!loaded)
        stream.FailLoad();
}

// Reads count, type name and then bare values. An owned target gets one attribute per element, a
// matching bound container is filled in place, and for any other target the values are read and
// dropped.
bool AttributeSequence::LoadBoundForm(Stream& stream, StreamLink& link)
{
    const char* operation = GetType().GetName();
    int32_t count = 0;
    stream.Read4(count);
    String typeName;
    stream.ReadString(typeName);
    if (stream.HasLoadFailed())
        return false;
    Ptr<Attribute> element = NewElementAttribute(typeName, operation);
    // The count comes from the file, so it is checked against the smallest possible element before
    // a container is sized by it.
    if (!element || !stream.CheckCount(count, MinimumValueBytes(*element), "container element"))
        return false;
    if (mOwnsStorage) {
        for (int32_t i = 0; i < count && !stream.HasLoadFailed(); ++i) {
            // The attribute made for the check becomes the first element; a count of 3 creates two
            // more.
            Ptr<Attribute> owned = i == 0 ? element : NewElementAttribute(typeName, operation);
            if (!owned)
                return false;
            owned->LoadValue(stream, link);
            AppendOwned(owned.Get());
        }
        return !stream.HasLoadFailed();
    }
    // Equal sizes do not make equal types, so the stored name must match as well.
    const bool fits = mValue != nullptr && typeName == BoundElementTypeName() &&
                      ElementFits(*element, BoundElementSize());
    if (!fits) {
        LogError("%s: stored elements of type %s do not fit '%s'; skipped", operation, typeName.GetText(),
                 mName.GetText());
        // The bytes must still be consumed, or the data after this container would be read from
        // the wrong place. The values land in the probe's own storage, and the scratch link keeps
        // their references out of the real one.
        StreamLink scratch(nullptr);
        for (int32_t i = 0; i < count && !stream.HasLoadFailed(); ++i)
            element->LoadValue(stream, scratch);
        return !stream.HasLoadFailed();
    }
    SetPointee(*element, BoundElementObjectType());
    // The container is prepared before an address is asked for, since sizing it may move its
    // elements. From then on one attribute travels from slot to slot and loads straight into the
    // container.
    BeginBoundLoad(count);
    for (int32_t i = 0; i < count && !stream.HasLoadFailed(); ++i) {
        element->BindValue(BoundLoadAddress(i));
        element->LoadValue(stream, link);
    }
    element->BindValue(nullptr);
    return !stream.HasLoadFailed();
}

// Reads elements that bring their own type names, so neighbours may differ in type. A bound target
// cannot hold such attributes; it has them parsed against the scratch link and discarded.
bool AttributeSequence::LoadOwningForm(Stream& stream, StreamLink& link)
{
    const char* operation = GetType().GetName();
    int32_t count = 0;
    // An element takes at least 5 bytes: the 4-byte length of its type name and one byte of value.
    if (!stream.ReadCount(count, 5, "container element"))
        return false;
    if (!mOwnsStorage)
        LogError("%s: '%s' was stored with elements of its own; they are skipped", operation, mName.GetText());
    StreamLink scratch(nullptr);
    for (int32_t i = 0; i < count && !stream.HasLoadFailed(); ++i) {
        String typeName;
        stream.ReadString(typeName);
        Ptr<Attribute> element = NewElementAttribute(typeName, operation);
        // Without an attribute the length of the value is unknown, so the next element cannot be
        // found and the load ends.
        if (!element)
            return false;
        element->LoadValue(stream, mOwnsStorage ? link : scratch);
        if (mOwnsStorage)
            AppendOwned(element.Get());
    }
    return !stream.HasLoadFailed();
}

// ---- AttributeArray

AttributeArray::AttributeArray() { mValueTypeName = "Array"; }

// The release is repeated in the destructor of each class with its own container type, because a
// base destructor no longer reaches the overrides of derived classes. It clears mOwnsStorage, so
// the base destructors that follow find nothing left to free.
AttributeArray::~AttributeArray() { AttributeArray::ReleaseOwnedValue(); }

void AttributeArray::ReleaseOwnedValue()
{
    // The pointer is cast back to the type CreateValue allocated before it is deleted. A bound
    // container is not touched, as it belongs to another object.
    if (mOwnsStorage && mValue != nullptr)
        delete static_cast<Array<Ptr<Attribute>>*>(Container());
    if (mOwnsStorage)
        mValue = nullptr;
    mOwnsStorage = false;
}

int32_t AttributeArray::GetMemoryUsed() const { return Attribute::GetMemoryUsed() + 4; }

void AttributeArray::CreateValue()
{
    if (mOwnsStorage && mValue != nullptr)
        return;
    // The pointer becomes an ArrayBase* before it is kept as void*, because it is later used as an
    // ArrayBase*. Storing the derived pointer directly would be wrong wherever the two addresses
    // differ.
    mValue = static_cast<ArrayBase*>(new Array<Ptr<Attribute>>(0, 1));
    mOwnsStorage = true;
}

// Null also for a bound array, which is how callers tell the two modes apart before treating the
// elements as attributes.
Array<Ptr<Attribute>>* AttributeArray::GetOwnedArray() const
{
    return mOwnsStorage && mValue != nullptr ? static_cast<Array<Ptr<Attribute>>*>(Container()) : nullptr;
}

const char* AttributeArray::GetElementTypeName() const
{
    return mValue != nullptr ? Container()->GetElementTypeName(true) : "";
}

// An owned array hands out the stored attribute itself, so repeated calls give the same object. A
// bound one makes a new view per call. An index without an element gives null in both modes.
Ptr<Attribute> AttributeArray::GetElement(int32_t index) const
{
    if (mValue == nullptr)
        return nullptr;
    if (Array<Ptr<Attribute>>* owned = GetOwnedArray()) {
        Ptr<Attribute>* element = owned->At(index);
        return element != nullptr ? *element : Ptr<Attribute>();
    }
    return GetBoundElement(Container()->AtAddress(index));
}

int32_t AttributeArray::BoundQuantity() const { return Container()->GetQuantity(); }
String AttributeArray::BoundElementTypeName() const { return String(Container()->GetElementTypeName(true)); }
int32_t AttributeArray::BoundElementSize() const { return Container()->GetElementSize(); }
const Rtti* AttributeArray::BoundElementObjectType() const { return Container()->GetElementObjectType(); }

void AttributeArray::ForEachBound(const std::function<void(void*)>& visit) const
{
    ArrayBase* container = Container();
    // Quantity and address are asked for again on each turn, so no address is kept across a visit.
    for (int32_t i = 0; i < container->GetQuantity(); ++i)
        visit(container->AtAddress(i));
}

// The array gets exactly the stored number of elements; what it held before is overwritten or cut
// off.
void AttributeArray::BeginBoundLoad(int32_t count)
{
    RO3_OBJECT_TRACE("  AttributeArray loading, membercount=%d", count);
    Container()->SetQuantity(count);
}

void* AttributeArray::BoundLoadAddress(int32_t index) { return Container()->AtAddress(index); }

int32_t AttributeArray::OwnedQuantity() const { return GetOwnedArray() != nullptr ? GetOwnedArray()->GetQuantity() : 0; }

void AttributeArray::ForEachOwned(const std::function<void(Attribute&)>& visit) const
{
    if (Array<Ptr<Attribute>>* owned = GetOwnedArray())
        for (Ptr<Attribute>& element : *owned)
            if (element)
                visit(*element);
}

// The array holds a counted reference, so the attribute outlives the loader's local one.
void AttributeArray::AppendOwned(Attribute* element)
{
    if (Array<Ptr<Attribute>>* owned = GetOwnedArray())
        owned->Append(Ptr<Attribute>(element));
}

// ---- AttributeSet

AttributeSet::AttributeSet() { mValueTypeName = "Set"; }

AttributeSet::~AttributeSet() { AttributeSet::ReleaseOwnedValue(); }

void AttributeSet::ReleaseOwnedValue()
{
    if (mOwnsStorage && mValue != nullptr)
        delete static_cast<ArraySet<Ptr<Attribute>>*>(Container());
    if (mOwnsStorage)
        mValue = nullptr;
    mOwnsStorage = false;
}

void AttributeSet::CreateValue()
{
    if (mOwnsStorage && mValue != nullptr)
        return;
    // Kept as a SetBase*, the type through which the set is used later.
    mValue = static_cast<SetBase*>(new ArraySet<Ptr<Attribute>>(1, 1));
    mOwnsStorage = true;
}

ArraySet<Ptr<Attribute>>* AttributeSet::GetOwnedSet() const
{
    return mOwnsStorage && mValue != nullptr ? static_cast<ArraySet<Ptr<Attribute>>*>(Container()) : nullptr;
}

const char* AttributeSet::GetElementTypeName() const
{
    return mValue != nullptr ? Container()->GetElementTypeName(true) : "";
}

// As with arrays, an owned set returns its stored attribute and a bound one a new view.
Ptr<Attribute> AttributeSet::GetElement(int32_t index) const
{
    if (mValue == nullptr)
        return nullptr;
    if (ArraySet<Ptr<Attribute>>* owned = GetOwnedSet()) {
        Ptr<Attribute>* element = owned->At(index);
        return element != nullptr ? *element : Ptr<Attribute>();
    }
    return GetBoundElement(Container()->AtAddress(index));
}

int32_t AttributeSet::BoundQuantity() const { return Container()->GetQuantity(); }

// Unlike arrays and lists, a set composes the attribute type name itself: an element name of Float
// would give Ro3.AttributeFloat. Saving writes this name and loading compares with it, so both
// sides have to go on using this method rather than GetElementTypeName.
String AttributeSet::BoundElementTypeName() const
{
    return String("Ro3.Attribute") + String(Container()->GetElementTypeName(false));
}

int32_t AttributeSet::BoundElementSize() const { return Container()->GetElementSize(); }
const Rtti* AttributeSet::BoundElementObjectType() const { return Container()->GetElementObjectType(); }

void AttributeSet::ForEachBound(const std::function<void(void*)>& visit) const
{
    SetBase* container = Container();
    for (int32_t i = 0; i < container->GetQuantity(); ++i)
        visit(container->AtAddress(i));
}

// Elements are loaded into their slots in stored order, without an insertion for each, so the set
// relies on the saved elements already obeying its rules.
void AttributeSet::BeginBoundLoad(int32_t count) { Container()->Resize(count); }

void* AttributeSet::BoundLoadAddress(int32_t index) { return Container()->AtAddress(index); }

int32_t AttributeSet::OwnedQuantity() const { return GetOwnedSet() != nullptr ? GetOwnedSet()->GetQuantity() : 0; }

void AttributeSet::ForEachOwned(const std::function<void(Attribute&)>& visit) const
{
    ArraySet<Ptr<Attribute>>* owned = GetOwnedSet();
    if (owned == nullptr)
        return;
    // Slots without an attribute are passed over, so the visitor can take a reference.
    for (int32_t i = 0; i < owned->GetQuantity(); ++i)
        if (Ptr<Attribute>* element = owned->At(i); element != nullptr && *element)
            visit(**element);
}

void AttributeSet::AppendOwned(Attribute* element)
{
    // This goes through Insert, so the set itself decides what happens to a duplicate.
    if (ArraySet<Ptr<Attribute>>* owned = GetOwnedSet())
        owned->Insert(Ptr<Attribute>(element));
}

// Storage and file layout are inherited from AttributeSet. The separate type name matters for
// comparison: IsEqualValue never finds a sorted and an unsorted set equal.
AttributeSetSorted::AttributeSetSorted() { mValueTypeName = "SetSorted"; }

// ---- AttributeDoubleLinkedList

AttributeDoubleLinkedList::AttributeDoubleLinkedList() { mValueTypeName = "DoubleLinkedList"; }

AttributeDoubleLinkedList::~AttributeDoubleLinkedList() { AttributeDoubleLinkedList::ReleaseOwnedValue(); }

// Same order as for the array: delete through the allocated type, forget the pointer, then drop
// the flag. A second call does nothing.
void AttributeDoubleLinkedList::ReleaseOwnedValue()
{
    if (mOwnsStorage && mValue != nullptr)
        delete static_cast<DoubleLinkedList<Ptr<Attribute>>*>(Container());
    if (mOwnsStorage)
        mValue = nullptr;
    mOwnsStorage = false;
}

void AttributeDoubleLinkedList::CreateValue()
{
    if (mOwnsStorage && mValue != nullptr)
        return;
    mValue = static_cast<DoubleLinkedListBase*>(new DoubleLinkedList<Ptr<Attribute>>());
    mOwnsStorage = true;
}

DoubleLinkedList<Ptr<Attribute>>* AttributeDoubleLinkedList::GetOwnedList() const
{
    return mOwnsStorage && mValue != nullptr ? static_cast<DoubleLinkedList<Ptr<Attribute>>*>(Container()) : nullptr;
}

const char* AttributeDoubleLinkedList::GetElementTypeName() const
{
    // Owned lists answer without asking the container, so the name is there even before one
    // exists.
    if (mOwnsStorage)
        return "Ro3.Attribute";
    return mValue != nullptr ? Container()->GetElementTypeName(true) : "";
}

int32_t AttributeDoubleLinkedList::BoundQuantity() const { return Container()->GetQuantity(); }

String AttributeDoubleLinkedList::BoundElementTypeName() const
{
    return String(Container()->GetElementTypeName(true));
}

int32_t AttributeDoubleLinkedList::BoundElementSize() const { return Container()->GetElementSize(); }

const Rtti* AttributeDoubleLinkedList::BoundElementObjectType() const { return Container()->GetElementObjectType(); }

void AttributeDoubleLinkedList::ForEachBound(const std::function<void(void*)>& visit) const
{
    // The collected addresses are those of the list's elements, so a visit must not remove
    // elements from this list.
    DoubleLinkedListBase* container = Container();
    // Collected first: the list keeps one cursor, and a visit may walk lists too.
    std::vector<void*> addresses;
    for (void* address = container->GetFirstAddress(); address != nullptr; address = container->GetNextAddress())
        addresses.push_back(address);
    for (void* address : addresses)
        visit(address);
}

// A list is not sized ahead; its elements are appended one by one during the load, behind those it
// already holds.
void AttributeDoubleLinkedList::BeginBoundLoad(int32_t /*count*/) {}

// The index plays no part and each call adds an element, so it must be called once per stored
// element and in order, as LoadBoundForm does.
void* AttributeDoubleLinkedList::BoundLoadAddress(int32_t /*index*/) { return Container()->AppendDefaultAddress(); }

int32_t AttributeDoubleLinkedList::OwnedQuantity() const
{
    return GetOwnedList() != nullptr ? GetOwnedList()->GetQuantity() : 0;
}

void AttributeDoubleLinkedList::ForEachOwned(const std::function<void(Attribute&)>& visit) const
{
    DoubleLinkedList<Ptr<Attribute>>* owned = GetOwnedList();
    if (owned == nullptr)
        return;
    // Walking the nodes directly leaves the list's shared cursor alone, so a visit may walk lists
    // of its own.
    for (auto* node = owned->GetHead(); node != nullptr; node = node->next)
        if (node->value)
            visit(*node->value);
}

void AttributeDoubleLinkedList::AppendOwned(Attribute* element)
{
    if (DoubleLinkedList<Ptr<Attribute>>* owned = GetOwnedList())
        owned->Append(Ptr<Attribute>(element));
}

// ---- AttributePairTable

uint64_t AttributePairTable::HashOf(const Attribute& key)
{
    // Keys that IsEqualValue finds equal must get the same hash, so the same parts go in: the type
    // name, then the characters of a text, the address of an object or the bytes of a plain value.
    // Other non-plain keys hash by type name alone and are told apart by comparison. As addresses
    // take part, the hash is good only within the running program.
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](const void* bytes, size_t length) {
        const uint8_t* byte = static_cast<const uint8_t*>(bytes);
        for (size_t i = 0; i < length; ++i)
            hash = (hash ^ byte[i]) * 1099511628211ull;
    };
    // With the type name mixed in first, values of different types usually part even when their
    // bytes agree.
    mix(key.GetTypeName(), std::strlen(key.GetTypeName()));
    if (key.IsDerived(AttributeString::TYPE)) {
        const String text = static_cast<const AttributeString&>(key).Get();
        mix(text.GetText(), static_cast<size_t>(text.GetLength()));
    } else if (key.IsDerived(AttributeWstring::TYPE)) {
        const std::wstring text = static_cast<const AttributeWstring&>(key).Get();
        mix(text.data(), text.size() * sizeof(wchar_t));
    } else if (key.IsDerived(AttributeObject::TYPE)) {
        // The pointer itself is hashed, not the object's content, matching the comparison of
        // objects by identity.
        const Object* object = static_cast<const AttributeObject&>(key).GetObject();
        mix(&object, sizeof(object));
    } else if (!key.IsNonPlain() && key.GetValuePointer() != nullptr) {
        mix(key.GetValuePointer(), static_cast<size_t>(key.GetValueSize()));
    }
    return hash;
}

// mIndex maps a hash to positions in mPairs. Different keys may share a hash, so each candidate is
// compared before it counts as found. The table keeps its reference to the returned value; null
// means that the key is absent or was stored with a null value.
Attribute* AttributePairTable::Find(const Attribute& key) const
{
    auto range = mIndex.equal_range(HashOf(key));
    for (auto entry = range.first; entry != range.second; ++entry)
        if (mPairs[entry->second].key->IsEqualValue(key))
            return mPairs[entry->second].value.Get();
    return nullptr;
}

// An equal key keeps its place and its first key object; only the value is exchanged. Inserting A
// with 1, B with 2 and A with 3 leaves two pairs, A with 3 and B with 2. The hash is taken now, so
// a key must not change its value once it is in the table.
void AttributePairTable::Insert(Attribute* key, Attribute* value)
{
    if (key == nullptr)
        return;
    const uint64_t hash = HashOf(*key);
    auto range = mIndex.equal_range(hash);
    for (auto entry = range.first; entry != range.second; ++entry) {
        if (mPairs[entry->second].key->IsEqualValue(*key)) {
            mPairs[entry->second].value = value;
            return;
        }
    }
    // The size before the push is the position of the new pair: with two pairs present the index
    // records 2. Taken after the push, it would point one too far.
    mIndex.emplace(hash, mPairs.size());
    mPairs.push_back(Pair{Ptr<Attribute>(key), Ptr<Attribute>(value)});
}

// ---- AttributeHashTable

AttributeHashTable::AttributeHashTable() { mValueTypeName = "HashTable"; }

AttributeHashTable::~AttributeHashTable() { AttributeHashTable::ReleaseOwnedValue(); }

void AttributeHashTable::ReleaseOwnedValue()
{
    if (mOwnsStorage && mValue != nullptr)
        delete static_cast<AttributePairTable*>(mValue);
    if (mOwnsStorage)
        mValue = nullptr;
    mOwnsStorage = false;
}

int32_t AttributeHashTable::GetMemoryUsed() const { return Attribute::GetMemoryUsed() + 40; }

void AttributeHashTable::CreateValue()
{
    if (mOwnsStorage && mValue != nullptr)
        return;
    // An owned table is kept under its own type, with no HashTableBase behind it, so Container()
    // is for bound tables only.
    mValue = new AttributePairTable();
    mOwnsStorage = true;
}

AttributePairTable* AttributeHashTable::GetOwnedTable() const
{
    return mOwnsStorage ? static_cast<AttributePairTable*>(mValue) : nullptr;
}

int32_t AttributeHashTable::GetQuantity() const
{
    // mValue is an AttributePairTable when owned and a HashTableBase when bound, so the flag must
    // be tested before the pointer is used.
    if (mOwnsStorage)
        return mValue != nullptr ? GetOwnedTable()->GetQuantity() : 0;
    return mValue != nullptr ? Container()->GetQuantity() : 0;
}

// An entry has both a key type and a value type, so no single element type is given, although
// GetElementTypeName names that of the values.
const Rtti* AttributeHashTable::GetElementRtti() const { return nullptr; }

const char* AttributeHashTable::GetElementTypeName() const
{
    if (mOwnsStorage)
        return "Ro3.Attribute";
    return mValue != nullptr ? Container()->GetValueTypeName(true) : "";
}

// Makes the two attributes through which entries of a bound table are viewed. The key keeps its
// own storage, into which the table copies keys, while the value is later bound to addresses
// inside the table. Callers must go by the returned flag, since on failure the outputs may already
// be set.
bool AttributeHashTable::NewBoundPair(Ptr<Attribute>& key, Ptr<Attribute>& value) const
{
    if (mValue == nullptr || mOwnsStorage)
        return false;
    HashTableBase* table = Container();
    key = NewElementAttribute(table->GetKeyTypeName(true), GetType().GetName());
    value = NewElementAttribute(table->GetValueTypeName(true), GetType().GetName());
    if (!key || !value)
        return false;
    // Keys are looked up by value while the table fills, so they cannot be
    // objects, which are only known once the file is linked.
    if (CanReferenceObjects(*key) || !ElementFits(*key, table->GetKeySize()) ||
        !ElementFits(*value, table->GetValueSize())) {
        LogError("%s: entries of '%s' cannot be presented by %s and %s", GetType().GetName(), mName.GetText(),
                 key->GetType().GetName(), value->GetType().GetName());
        return false;
    }
    SetPointee(*value, table->GetValueObjectType());
    return true;
}

void AttributeHashTable::ForEachBoundEntry(Attribute& key, Attribute& value, const std::function<void()>& visit) const
{
    // Saving and sizing visit no other table; registering, which may, collects
    // the entries first (see RegisterValue).
    HashTableBase* table = Container();
    // The table puts the entry's key into the key attribute's storage and returns the address of
    // the value. One pair of attributes thus shows the entries in turn, and a visit has to use
    // them before the next step overwrites them.
    for (void* entry = table->GetFirstAddress(key.GetValuePointer()); entry != nullptr;
         entry = table->GetNextAddress(key.GetValuePointer())) {
        value.BindValue(entry);
        visit();
    }
}

// Follows SaveValue. An owned table takes 5 bytes for flag and count, and each pair adds 8 for two
// name lengths besides names and values. A bound one starts at 1 + 4 + 4 + 4 = 13: with type names
// of 17 and 18 characters and two entries of 4-byte keys and values it comes to 13 + 35 + 16 = 64.
int32_t AttributeHashTable::GetValueDiskSize() const
{
    if (mOwnsStorage) {
        int32_t size = 5;
        if (AttributePairTable* owned = GetOwnedTable())
            for (const AttributePairTable::Pair& pair : owned->GetPairs())
                size += 8 + TextLength(pair.key->GetType().GetName()) + pair.key->GetValueDiskSize() +
                        TextLength(pair.value->GetType().GetName()) + pair.value->GetValueDiskSize();
        return size;
    }
    if (mValue == nullptr)
        return 13;
    HashTableBase* table = Container();
    int32_t size = 13 + TextLength(table->GetKeyTypeName(true)) + TextLength(table->GetValueTypeName(true));
    Ptr<Attribute> key;
    Ptr<Attribute> value;
    if (!NewBoundPair(key, value))
        return size;
    ForEachBoundEntry(*key, *value, [&]() { size += key->GetValueDiskSize() + value->GetValueDiskSize(); });
    return size;
}

// The owned form repeats key type, key, value type and value for each pair; the bound form names
// both types once and then alternates bare keys and values. Both loaders depend on this order.
void AttributeHashTable::SaveValue(Stream& stream)
{
    stream.WriteBool(mOwnsStorage);
    if (mOwnsStorage) {
        AttributePairTable* owned = GetOwnedTable();
        stream.Write4(owned != nullptr ? owned->GetQuantity() : 0);
        if (owned == nullptr)
            return;
        for (const AttributePairTable::Pair& pair : owned->GetPairs()) {
            stream.WriteString(pair.key->GetType().GetName());
            pair.key->SaveValue(stream);
            stream.WriteString(pair.value->GetType().GetName());
            pair.value->SaveValue(stream);
        }
        return;
    }
    if (mValue == nullptr) {
        stream.Write4(int32_t(0));
        stream.WriteString(String());
        stream.WriteString(String());
        return;
    }
    HashTableBase* table = Container();
    Ptr<Attribute> key;
    Ptr<Attribute> value;
    const bool fits = NewBoundPair(key, value);
    // A table that cannot be presented is saved as empty, keeping its type names, so that the
    // count agrees with the entries that follow.
    stream.Write4(fits ? table->GetQuantity() : 0);
    stream.WriteString(table->GetKeyTypeName(true));
    stream.WriteString(table->GetValueTypeName(true));
    if (!fits)
        return;
    ForEachBoundEntry(*key, *value, [&]() {
        key->SaveValue(stream);
        value->SaveValue(stream);
    });
}

void AttributeHashTable::RegisterValue(Stream& stream, Object* context, const char* referenceText)
{
    if (mOwnsStorage) {
        if (AttributePairTable* owned = GetOwnedTable())
            for (const AttributePairTable::Pair& pair : owned->GetPairs()) {
                pair.key->RegisterValue(stream, context, referenceText);
                pair.value->RegisterValue(stream, context, referenceText);
            }
        return;
    }
    Ptr<Attribute> key;
    Ptr<Attribute> value;
    // Only values need a look here, because NewBoundPair refuses keys that could lead to objects.
    // An owned table has no such limit and registers both halves.
    if (!NewBoundPair(key, value) || !CanReferenceObjects(*value))
        return;
    // The walk is finished before the first registration, since registering an object may walk
    // this table again and disturb its iteration.
    std::vector<void*> values;
    for (void* entry = Container()->GetFirstAddress(key->GetValuePointer()); entry != nullptr;
         entry = Container()->GetNextAddress(key->GetValuePointer()))
        values.push_back(entry);
    for (void* entry : values) {
        // A new attribute is made per value, so a nested registration cannot rebind the one in
        // use.
        Ptr<Attribute> bound = NewElementAttribute(value->GetType().GetName(), GetType().GetName());
        if (!bound)
            continue;
        SetPointee(*bound, Container()->GetValueObjectType());
        bound->BindValue(entry);
        bound->RegisterValue(stream, context, referenceText);
    }
}

// Works like the sequence version: the stored flag picks the parser, and the nesting level is left
// whether or not parsing succeeded.
void AttributeHashTable::LoadValue(Stream& stream, StreamLink& link)
{
    bool storedOwning = false;
    stream.ReadBool(storedOwning);
    if (!stream.EnterNestedValue(GetType().GetName()))
        return;
    const bool loaded = storedOwning ? LoadOwningForm(stream, link) : LoadBoundForm(stream, link);
    stream.LeaveNestedValue();
    if (!loaded)
        stream.FailLoad();
}

// Reads count, key type, value type and then the bare pairs. They end up in an owned table, in a
// bound table of matching types, or nowhere, when they are read only to move past them.
bool AttributeHashTable::LoadBoundForm(Stream& stream, StreamLink& link)
{
    const char* operation = GetType().GetName();
    int32_t count = 0;
    stream.Read4(count);
    String keyType;
    String valueType;
    stream.ReadString(keyType);
    stream.ReadString(valueType);
    if (stream.HasLoadFailed())
        return false;
    Ptr<Attribute> key = NewElementAttribute(keyType, operation);
    Ptr<Attribute> value = NewElementAttribute(valueType, operation);
    // An entry needs at least the smallest key plus the smallest value, which bounds the count
    // before the loop relies on it.
    if (!key || !value || !stream.CheckCount(count, MinimumValueBytes(*key) + MinimumValueBytes(*value), "entry"))
        return false;
    if (mOwnsStorage) {
        AttributePairTable* owned = GetOwnedTable();
        for (int32_t i = 0; i < count && !stream.HasLoadFailed(); ++i) {
            Ptr<Attribute> ownKey = i == 0 ? key : NewElementAttribute(keyType, operation);
            Ptr<Attribute> ownValue = i == 0 ? value : NewElementAttribute(valueType, operation);
            if (!ownKey || !ownValue)
                return false;
            ownKey->LoadValue(stream, link);
            ownValue->LoadValue(stream, link);
            // Insertion comes after loading because the table hashes and compares the key's
            // content; an unloaded key would be filed under its default value.
            owned->Insert(ownKey.Get(), ownValue.Get());
        }
        return !stream.HasLoadFailed();
    }
    HashTableBase* table = mValue != nullptr ? Container() : nullptr;
    // Both stored names must match the table and both sizes must fit, since the values are loaded
    // directly into the table's memory.
    const bool fits = table != nullptr && keyType == table->GetKeyTypeName(true) &&
                      valueType == table->GetValueTypeName(true) && !CanReferenceObjects(*key) &&
                      ElementFits(*key, table->GetKeySize()) && ElementFits(*value, table->GetValueSize());
    if (!fits) {
        LogError("%s: stored entries of types %s and %s do not fit '%s'; skipped", operation, keyType.GetText(),
                 valueType.GetText(), mName.GetText());
        StreamLink scratch(nullptr);
        for (int32_t i = 0; i < count && !stream.HasLoadFailed(); ++i) {
            key->LoadValue(stream, scratch);
            value->LoadValue(stream, scratch);
        }
        return !stream.HasLoadFailed();
    }
    SetPointee(*value, table->GetValueObjectType());
    for (int32_t i = 0; i < count && !stream.HasLoadFailed(); ++i) {
        key->LoadValue(stream, link);
        // A key that was not read completely must not create an entry.
        if (stream.HasLoadFailed())
            break;
        // The key is looked up by its loaded content and added if absent, so a repeated key
        // overwrites the earlier value. The value is bound anew on each turn, because a later
        // insertion may move entries.
        value->BindValue(table->FindOrInsertAddress(key->GetValuePointer()));
        value->LoadValue(stream, link);
    }
    value->BindValue(nullptr);
    return !stream.HasLoadFailed();
}

// Reads pairs that carry their own type names. With a bound target they are parsed against the
// scratch link and released at the end of each turn.
bool AttributeHashTable::LoadOwningForm(Stream& stream, StreamLink& link)
{
    const char* operation = GetType().GetName();
    int32_t count = 0;
    // Key and value take at least 5 bytes each, a 4-byte name length and one byte of data, hence
    // 10.
    if (!stream.ReadCount(count, 10, "entry"))
        return false;
    if (!mOwnsStorage)
        LogError("%s: '%s' was stored with entries of its own; they are skipped", operation, mName.GetText());
    StreamLink scratch(nullptr);
    StreamLink& target = mOwnsStorage ? link : scratch;
    for (int32_t i = 0; i < count && !stream.HasLoadFailed(); ++i) {
        String keyType;
        stream.ReadString(keyType);
        Ptr<Attribute> key = NewElementAttribute(keyType, operation);
        if (!key)
            return false;
        key->LoadValue(stream, target);
        String valueType;
        // The value's type name follows the key's data, so it can be read only after the key has
        // been loaded in full.
        stream.ReadString(valueType);
        Ptr<Attribute> value = NewElementAttribute(valueType, operation);
        if (!value)
            return false;
        value->LoadValue(stream, target);
        // Reached with both halves loaded, because Insert hashes the key at once.
        if (mOwnsStorage)
            GetOwnedTable()->Insert(key.Get(), value.Get());
    }
    return !stream.HasLoadFailed();
}

} // namespace Ro3
