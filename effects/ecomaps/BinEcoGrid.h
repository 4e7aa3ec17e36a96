#pragma once
// An eco grid read from a binary eco map: placeholder names, then 48-byte
// placement records (placeholder, position, rotation, scale, highest level
// of detail, minimum scenery level). The meshes of each placeholder come
// from a repository scene; the placements are sorted into square cells and
// every cell becomes a distance level-of-detail node whose levels are merged
// meshes. From then on it is updated like any eco grid.
#include "core/containers/Array.h"
#include "core/text/String.h"
#include "effects/ecogrid/EcoGrid.h"

#include <cstddef>
#include <cstdint>

namespace Ro3 {

// One record of the file, copied byte for byte (little-endian).
struct EcoPlacement {
    int32_t placeholder;
    float position[3];
    float rotation[3];
    float scale[3];
    int32_t highestLevel;
    int32_t minimumScenery;
};
static_assert(sizeof(EcoPlacement) == 48, "a placement record is 48 bytes");

class BinEcoGrid : public EcoGrid {
public:
    static constexpr int32_t RECORD_BYTES = 48;

    // Does all the work: a view distance of 0 or less becomes 200, a cell
    // size of 0 or less becomes view distance x 2.2 / 5 (a window of five
    // cells); the repository's triangle meshes become lockable meshes, and
    // a map that parses fills the cells. The distances (may be null) stay
    // the caller's and must outlive the grid.
    BinEcoGrid(const uint8_t* data, size_t size, Node* repository, Node* gridNode, int32_t sceneryLevel,
               float viewDistance, float cellSize, const Array<float>* lodDistances);
    ~BinEcoGrid() override;

    // Copies length bytes from the cursor and moves it on; false, logged,
    // when fewer remain.
    static bool ReadData(void* destination, const uint8_t*& cursor, size_t length, size_t& remaining);
    // The names and records of a map; false (usually logged) for anything
    // that does not fit: every count is checked against the bytes left
    // before anything is allocated.
    static bool ParseBinMap(const uint8_t* data, size_t size, Array<String>& names, Array<EcoPlacement>& records);
    bool Fill(Node* repository, const Array<String>& names, const Array<EcoPlacement>& records,
              int32_t sceneryLevel);

    int32_t GetCellsWithoutLevels() const { return mCellsWithoutLevels; }
    int32_t GetMeshesBeforeMerging() const { return mMeshesBefore; }
    int32_t GetMeshesAfterMerging() const { return mMeshesAfter; }

private:
    int32_t mCellsWithoutLevels = 0;
    int32_t mMeshesBefore = 0;
    int32_t mMeshesAfter = 0;
};

} // namespace Ro3
