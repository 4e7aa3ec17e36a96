#pragma once
// The streamed collision geometry of a track ("Collision.PolySoup"): triangles
// over a shared vertex list, each tagged with the index of its material in the
// list of material names. It only holds, saves and loads the data.
//
// Record after the Object part, five sequences in this order, each an int32
// count followed by the elements: vertices (three float32 each), triangles (three
// int32 vertex indices each), material names (Strings), triangle materials (one
// int32 each), extra records (six int32 each). Loading refuses negative counts
// and counts whose elements cannot fit into the bytes that remain; the soup then
// keeps what it held and the load fails.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/objects/Object.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

// The soup stores and reads only the three vertex indices.
struct PolySoupTriangle {
    int32_t vertex[3];
};

// Kept unchanged through save and load; nothing reads them.
struct PolySoupExtraRecord {
    int32_t value[6];
};

class PolySoup : public Object {
    RO3_DECLARE_RTTI
public:
    PolySoup();
    ~PolySoup() override;

    Array<Vector3f>& GetVertices() { return mVertices; }
    const Array<Vector3f>& GetVertices() const { return mVertices; }
    Array<PolySoupTriangle>& GetTriangles() { return mTriangles; }
    const Array<PolySoupTriangle>& GetTriangles() const { return mTriangles; }
    Array<String>& GetMaterialNames() { return mMaterialNames; }
    const Array<String>& GetMaterialNames() const { return mMaterialNames; }
    // One per triangle: the index of its material in the material names.
    Array<int32_t>& GetTriangleMaterials() { return mTriangleMaterials; }
    const Array<int32_t>& GetTriangleMaterials() const { return mTriangleMaterials; }
    Array<PolySoupExtraRecord>& GetExtraRecords() { return mExtraRecords; }
    const Array<PolySoupExtraRecord>& GetExtraRecords() const { return mExtraRecords; }

    // The position of the first material name equal to the name, or -1.
    int32_t GetMaterialIndex(const String& name) const;

    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    Array<Vector3f> mVertices;
    Array<PolySoupTriangle> mTriangles;
    Array<String> mMaterialNames;
    Array<int32_t> mTriangleMaterials;
    Array<PolySoupExtraRecord> mExtraRecords;
};

} // namespace Ro3
