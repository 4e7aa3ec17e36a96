#pragma once
// The slices of a sliced mesh: per grid cell, the indices of the triangles
// that lie in it and an oriented box around them, in a chained table keyed by
// the cell (hashed by its x index). Both sliced meshes read and write slices
// in the same record.
#include "core/containers/Array.h"
#include "core/containers/HashTable.h"
#include "core/objects/Ptr.h"
#include "scene/BoxBV.h"
#include "scene/GridCulling.h"

#include <cstdint>
#include <memory>

namespace Ro3 {

class Stream;

struct Slice {
    Array<int32_t> Indices;
    Ptr<BoxBV> Bound;
};

using SliceTable = HashTable<CellCoord, Slice>;

namespace SliceRecords {

// Bytes of one stored slice record without its indices.
int32_t GetFixedBytes(const Stream& stream);
// Every slice with at least one index, in table order: cell x, cell y, box
// centre and extents (and axes in the current layout), index count, indices.
int32_t CountStored(SliceTable& slices);
void Save(Stream& stream, SliceTable& slices);
int32_t GetDiskUsed(const Stream& stream, SliceTable& slices);
// Reads count slice records into the table. A count or index count beyond
// the bytes left, a negative index or a cell index out of range fails the
// load (false, logged with the class and name given); a second slice for a
// cell is left out, logged.
bool Load(Stream& stream, int32_t count, SliceTable& slices, const char* className, const char* name);
// Drops, logged, every slice with an index at or beyond the vertex count.
void DropSlicesBeyond(SliceTable& slices, int32_t vertexCount, const char* className, const char* name);
// The sum of all slices' index counts.
int32_t CountIndices(SliceTable& slices);

} // namespace SliceRecords

} // namespace Ro3
