/*
 * Keeps the list of elements that make up one vertex, together with a sorted array of integer keys
 * derived from it. Lookups, positional access and saving use the list, while comparisons between
 * declarations read the keys alone. Every change to the list, loading included, therefore ends in
 * RebuildSignature, and a new method that edits mElements has to do the same. The lookups by usage
 * return a position or -1, and the range-checked getters turn that -1 into a neutral answer, so
 * the two can be chained without a test in between.
 */
#include "scene/geometry/VertexDeclaration.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(VertexDeclaration, "Ro3.VertexDeclaration", Object);
RO3_REGISTER_FACTORY(VertexDeclaration);

namespace {
// Bytes per vertex, indexed by VertexElementType, so the entries must follow the order of the
// enum: TYPE_FLOAT3 is 3 and finds 12, TYPE_SHORT1 is 6 and finds 2.
const int32_t kTypeSizes[VertexDeclaration::TYPE_COUNT] = {0, 4, 8, 12, 16, 4, 2, 4, 6, 8, 4, 4, 4};
// Type, usage, usage index and hint bytes, and the name's length.
const int32_t kElementRecordBytes = 8;
} // namespace

VertexDeclaration::VertexDeclaration() : mElements(0, 1), mSignature(0, 1) {}

VertexDeclaration::~VertexDeclaration() = default;

void VertexDeclaration::AddElement(int32_t usage, int32_t type, int32_t usageIndex, int32_t hint, const String& name)
{
    Element element;
    element.type = type;
    element.usage = usage;
    element.usageIndex = static_cast<uint8_t>(usageIndex);
    element.hint = hint;
    element.name = name;
    mElements.Append(element);
    RebuildSignature();
}

void VertexDeclaration::RemoveElement(int32_t i)
{
    const int32_t count = mElements.GetQuantity();
    if (count == 0)
        return;
    // A position outside the list is pulled to the nearest end, so 7 in a list of three removes
    // the last element. The order changes: removing 0 from A, B, C leaves C, B.
    i = std::clamp(i, 0, count - 1);
    mElements[i] = mElements[count - 1];
    mElements.SetQuantity(count - 1);
    RebuildSignature();
}

void VertexDeclaration::AppendElementsOf(const VertexDeclaration& other)
{
    // A copy first, so appending a declaration to itself doubles it once.
    const Array<Element> elements(other.mElements);
    for (int32_t i = 0; i < elements.GetQuantity(); ++i)
        mElements.Append(elements[i]);
    RebuildSignature();
}

void VertexDeclaration::GetElement(int32_t i, int32_t& usage, int32_t& type, int32_t& usageIndex, int32_t& hint) const
{
    const Element* element = mElements.At(i);
    if (element == nullptr)
        return;
    usage = element->usage;
    type = element->type;
    usageIndex = element->usageIndex;
    hint = element->hint;
}

String VertexDeclaration::GetElementInfo(int32_t i, int32_t& usage, int32_t& type, int32_t& usageIndex,
                                         int32_t& hint) const
{
    const Element* element = mElements.At(i);
    if (element == nullptr)
        return String();
    GetElement(i, usage, type, usageIndex, hint);
    return element->name;
}

int32_t VertexDeclaration::GetElementType(int32_t i) const
{
    return i >= 0 && i < mElements.GetQuantity() ? mElements[i].type : 0;
}

int32_t VertexDeclaration::GetElementUsage(int32_t i) const
{
    return i >= 0 && i < mElements.GetQuantity() ? mElements[i].usage : 0;
}

int32_t VertexDeclaration::GetElementUsageIndex(int32_t i) const
{
    return i >= 0 && i < mElements.GetQuantity() ? mElements[i].usageIndex : -1;
}

int32_t VertexDeclaration::GetElementHint(int32_t i) const
{
    return i >= 0 && i < mElements.GetQuantity() ? mElements[i].hint : 0;
}

String VertexDeclaration::GetElementName(int32_t i) const
{
    return i >= 0 && i < mElements.GetQuantity() ? mElements[i].name : String();
}

int32_t VertexDeclaration::FindElement(int32_t usage, int32_t usageIndex) const
{
    for (int32_t i = 0; i < mElements.GetQuantity(); ++i) {
        if (mElements[i].usage == usage && mElements[i].usageIndex == usageIndex)
            return i;
    }
    return -1;
}

int32_t VertexDeclaration::FindElementByName(const String& name) const
{
    for (int32_t i = 0; i < mElements.GetQuantity(); ++i) {
        if (mElements[i].name == name)
            return i;
    }
    return -1;
}

// A missing element makes FindElement return -1, which GetElementType answers with 0, that is
// TYPE_UNDEFINED.
int32_t VertexDeclaration::GetElementTypeOf(int32_t usage, int32_t usageIndex) const
{
    return GetElementType(FindElement(usage, usageIndex));
}

int32_t VertexDeclaration::GetElementHintOf(int32_t usage, int32_t usageIndex) const
{
    return GetElementHint(FindElement(usage, usageIndex));
}

// The answer is an index, not a count: texture coordinates with usage indices 0 and 2 give 2.
int32_t VertexDeclaration::GetMaxUsageIndex(int32_t usage) const
{
    int32_t largest = -1;
    for (int32_t i = 0; i < mElements.GetQuantity(); ++i) {
        if (mElements[i].usage == usage)
            largest = std::max(largest, static_cast<int32_t>(mElements[i].usageIndex));
    }
    return largest;
}

int32_t VertexDeclaration::GetTypeSize(int32_t type)
{
    return type >= 0 && type < TYPE_COUNT ? kTypeSizes[type] : 0;
}

bool VertexDeclaration::IsValidElement(int32_t type, int32_t usage, int32_t usageIndex, int32_t hint)
{
    return type >= 0 && type < TYPE_COUNT && usage >= 0 && usage < MAX_USAGE && usageIndex >= 0 &&
           usageIndex < MAX_USAGE && hint >= 0 && hint < HINT_COUNT;
}

// Packs type, usage and usage index into the upper three bytes and leaves the lowest byte zero:
// TYPE_FLOAT3 with USAGE_POSITION and index 0 becomes 0x03010000. The type is the most significant
// part, so signatures sort by type first. The fields stay apart only while each is below 256.
uint32_t VertexDeclaration::SignatureKey(const Element& element)
{
    return ((static_cast<uint32_t>(element.type) * 256u + static_cast<uint32_t>(element.usage)) * 256u +
            element.usageIndex) *
           256u;
}

void VertexDeclaration::RebuildSignature()
{
    const int32_t count = mElements.GetQuantity();
    mSignature.SetQuantity(count);
    for (int32_t i = 0; i < count; ++i)
        mSignature[i] = SignatureKey(mElements[i]);
    // Sorted keys let IsEqual compare position by position and SharesNoElementWith walk both lists
    // in one pass; without the sort, element order would change their answers.
    std::sort(mSignature.begin(), mSignature.end());
}

bool VertexDeclaration::IsEqual(const VertexDeclaration* other) const
{
    if (other == nullptr)
        return false;
    // Duplicates count: a declaration that holds an element twice differs from one that holds it
    // once.
    if (mSignature.GetQuantity() != other->mSignature.GetQuantity())
        return false;
    for (int32_t i = 0; i < mSignature.GetQuantity(); ++i) {
        if (mSignature[i] != other->mSignature[i])
            return false;
    }
    return true;
}

bool VertexDeclaration::SharesNoElementWith(const VertexDeclaration* other) const
{
    if (other == nullptr)
        return false;
    int32_t mine = 0;
    int32_t theirs = 0;
    // Both lists ascend, so the smaller key cannot turn up later in the other list and its side
    // steps on. With keys 1, 4 against 2, 4 the walk passes 1, then 2, then finds 4 on both sides
    // and answers false. An empty signature ends the loop at once and shares nothing.
    while (mine < mSignature.GetQuantity() && theirs < other->mSignature.GetQuantity()) {
        const uint32_t a = mSignature[mine];
        const uint32_t b = other->mSignature[theirs];
        if (a == b)
            return false;
        if (a < b)
            ++mine;
        else
            ++theirs;
    }
    return true;
}

void VertexDeclaration::Load(Stream& stream, StreamLink& link)
{
    Object::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    int32_t count = 0;
    if (!stream.ReadCount(count, kElementRecordBytes, "VertexDeclaration element"))
        return;
    // The elements gather in a local array and are swapped in after the last one has passed, so a
    // failed load leaves the previous list and signature as they were.
    Array<Element> elements(count, 1);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t bytes[4] = {};
        stream.ReadBytes(4, bytes);
        Element element;
        element.type = bytes[0];
        element.usage = bytes[1];
        element.usageIndex = bytes[2];
        element.hint = bytes[3];
        stream.ReadString(element.name);
        if (stream.HasLoadFailed())
            return;
        if (!IsValidElement(element.type, element.usage, element.usageIndex, element.hint)) {
            LogError("VertexDeclaration::Load: element %d has type %d, usage %d, usage index %d, hint %d", i,
                     element.type, element.usage, element.usageIndex, element.hint);
            stream.FailLoad();
            return;
        }
        elements.Append(element);
    }
    mElements.Swap(elements);
    RebuildSignature();
}

void VertexDeclaration::Save(Stream& stream)
{
    Object::Save(stream);
    stream.Write4(mElements.GetQuantity());
    for (int32_t i = 0; i < mElements.GetQuantity(); ++i) {
        const Element& element = mElements[i];
        const uint8_t bytes[4] = {static_cast<uint8_t>(element.type), static_cast<uint8_t>(element.usage),
                                  element.usageIndex, static_cast<uint8_t>(element.hint)};
        stream.WriteBytes(4, bytes);
        stream.WriteString(element.name);
    }
}

int32_t VertexDeclaration::GetMemoryUsed() const
{
    return Object::GetMemoryUsed() + 2 * static_cast<int32_t>(sizeof(Array<uint32_t>));
}

int32_t VertexDeclaration::GetDiskUsed(const Stream& stream) const
{
    // Beyond the object part this counts 4 bytes for the element count, then 8 plus the name's
    // length per element: two elements named "pos" and "" give 4 + 11 + 8 = 23.
    int32_t bytes = Object::GetDiskUsed(stream) + 4;
    for (int32_t i = 0; i < mElements.GetQuantity(); ++i)
        bytes += kElementRecordBytes + mElements[i].name.GetLength();
    return bytes;
}

} // namespace Ro3
