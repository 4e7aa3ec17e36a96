#pragma once
// What one vertex of a mesh holds: an ordered list of elements, each with a
// data type, a usage, a usage index, a buffer hint and a name. Every vertex
// buffer carries one; the vertex interface looks elements up in it to lock
// them, and the renderers turn it into their streams. Equality compares the
// sorted signature of (type, usage, usage index), so element order, hints and
// names do not matter.
#include "core/containers/Array.h"
#include "core/objects/Object.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class VertexDeclaration : public Object {
    RO3_DECLARE_RTTI
public:
    // Data types; the size table has exactly these 13 entries.
    enum VertexElementType : int32_t {
        TYPE_UNDEFINED = 0,
        TYPE_FLOAT1 = 1,
        TYPE_FLOAT2 = 2,
        TYPE_FLOAT3 = 3,
        TYPE_FLOAT4 = 4,
        // A 32-bit packed colour; also the type of an access to 32-bit indices.
        TYPE_PACKED_COLOR = 5,
        // Also the type of an access to 16-bit indices.
        TYPE_SHORT1 = 6,
        TYPE_SHORT2 = 7,
        TYPE_SHORT3 = 8,
        TYPE_SHORT4 = 9,
        TYPE_UBYTE4 = 10,
        TYPE_RESERVED11 = 11,
        TYPE_RESERVED12 = 12,
        TYPE_COUNT = 13
    };
    enum VertexUsage : int32_t {
        USAGE_UNDEFINED = 0,
        USAGE_POSITION = 1,
        USAGE_BLEND_WEIGHT = 2,
        USAGE_BLEND_INDICES = 3,
        USAGE_NORMAL = 4,
        USAGE_COLOR = 5,
        USAGE_SECONDARY_COLOR = 6,
        // The usage index is the texture unit.
        USAGE_TEXCOORD = 7,
        USAGE_BINORMAL = 8,
        USAGE_TANGENT = 9
    };
    // Where the renderer keeps an element's hardware copy and where locks of
    // the element go.
    enum BufferHint : int32_t {
        HINT_DEFAULT = 0,
        HINT_DYNAMIC_READ_WRITE = 1,
        HINT_DYNAMIC_WRITE = 2,
        HINT_STREAMING = 3,
        HINT_STATIC = 4,
        HINT_COUNT = 5
    };
    // Usages and usage indices index 16 × 16 tables of the memory buffers, so
    // a stored declaration must keep both below this.
    static constexpr int32_t MAX_USAGE = 16;

    struct Element {
        int32_t type = TYPE_UNDEFINED;
        int32_t usage = USAGE_UNDEFINED;
        uint8_t usageIndex = 0;
        int32_t hint = HINT_DEFAULT;
        String name;
    };

    VertexDeclaration();
    ~VertexDeclaration() override;

    // Note the order: usage before type.
    void AddElement(int32_t usage, int32_t type, int32_t usageIndex, int32_t hint, const String& name = String());
    // Moves the last element into position i (clamped) and drops the last.
    void RemoveElement(int32_t i);
    // Appends a copy of every element of other, in its order.
    void AppendElementsOf(const VertexDeclaration& other);

    int32_t GetElementQuantity() const { return mElements.GetQuantity(); }
    // i clamped to the elements; nothing is written for an empty declaration.
    void GetElement(int32_t i, int32_t& usage, int32_t& type, int32_t& usageIndex, int32_t& hint) const;
    String GetElementInfo(int32_t i, int32_t& usage, int32_t& type, int32_t& usageIndex, int32_t& hint) const;
    // Outside the elements: type, usage and hint 0, usage index -1, name empty.
    int32_t GetElementType(int32_t i) const;
    int32_t GetElementUsage(int32_t i) const;
    int32_t GetElementUsageIndex(int32_t i) const;
    int32_t GetElementHint(int32_t i) const;
    String GetElementName(int32_t i) const;

    // The first element with this usage and usage index, -1 when none.
    int32_t FindElement(int32_t usage, int32_t usageIndex) const;
    int32_t FindElementByName(const String& name) const;
    int32_t GetElementTypeOf(int32_t usage, int32_t usageIndex) const;
    int32_t GetElementHintOf(int32_t usage, int32_t usageIndex) const;
    // The largest usage index of that usage, -1 when none.
    int32_t GetMaxUsageIndex(int32_t usage) const;
    // Bytes one vertex stores for the type; 0 for a type outside the table.
    static int32_t GetTypeSize(int32_t type);
    // True for every value the stored format may hold.
    static bool IsValidElement(int32_t type, int32_t usage, int32_t usageIndex, int32_t hint);

    // Same keys in the sorted signatures; false for null.
    bool IsEqual(const VertexDeclaration* other) const;
    // No key of one signature equals a key of the other; false for null.
    bool SharesNoElementWith(const VertexDeclaration* other) const;
    const Array<uint32_t>& GetSignature() const { return mSignature; }
    static uint32_t SignatureKey(const Element& element);

    // Record after the object part: int32 count, then per element the type,
    // usage, usage index and hint as bytes and the name. A value outside the
    // tables fails the load.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    void RebuildSignature();

    Array<Element> mElements;
    Array<uint32_t> mSignature;
};

} // namespace Ro3
