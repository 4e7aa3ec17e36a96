// Binary eco maps come with track content and content updates: any bytes
// must parse within themselves, and a map that parses must fill a grid
// (cells, levels of detail, merged meshes) without reading past its records.
#include "effects/ecomaps/BinEcoGrid.h"
#include "scene/CameraProjections.h"
#include "scene/geometry/LMesh.h"
#include "scene/geometry/VertexDeclaration.h"

#include <cstdint>
#include <cstdlib>

namespace EcoMapFuzzLocal {

namespace {

using namespace Ro3;

Ptr<LMesh> EcoMapFuzzMesh(int32_t vertexCount)
{
    Ptr<LMesh> mesh(new LMesh(vertexCount, vertexCount, 4, 4, 0));
    VertexAccess* indices = mesh->GetIndices()->GetIndexAccess(IndexInterface::WRITE, true);
    for (int32_t i = 0; i < vertexCount; ++i)
        *indices->Get<uint32_t>(i) = static_cast<uint32_t>(i);
    mesh->GetIndices()->ReleaseIndexAccess(indices);
    return mesh;
}

// Placeholders "tree" (two levels), "rock" (none) and "pole" (one).
Ptr<Node> EcoMapFuzzRepository()
{
    Ptr<Node> repository(new Node());
    const char* names[3] = {"tree", "rock", "pole"};
    const int32_t meshes[3] = {2, 0, 1};
    for (int p = 0; p < 3; ++p) {
        Ptr<Node> node(new Node());
        node->SetName(names[p]);
        for (int32_t m = 0; m < meshes[p]; ++m)
            node->AttachChild(EcoMapFuzzMesh(3 * (m + 1)).Get());
        repository->AttachChild(node.Get());
    }
    return repository;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    Array<String> names;
    Array<EcoPlacement> records;
    if (BinEcoGrid::ParseBinMap(data, size, names, records)) {
        // What was read fits in what was given.
        size_t used = 4 + static_cast<size_t>(records.GetQuantity()) * BinEcoGrid::RECORD_BYTES;
        for (const String& name : names)
            used += 4 + static_cast<size_t>(name.GetLength());
        if (used != size || records.GetQuantity() == 0)
            std::abort();
    }
    Array<float> distances(0, 1);
    distances.Append(200.0f);
    distances.Append(50.0f);
    Ptr<Node> gridNode(new Node());
    BinEcoGrid grid(data, size, EcoMapFuzzRepository().Get(), gridNode.Get(), 1, 100.0f, 10.0f, &distances);
    if (grid.GetCellCount() != grid.GetCellList().GetQuantity())
        std::abort();
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    camera->UpdateGS(0.0);
    grid.Update(*camera);
    if (gridNode->GetUsedQuantity() > grid.GetCellCount())
        std::abort();
    return 0;
}

} // namespace EcoMapFuzzLocal
