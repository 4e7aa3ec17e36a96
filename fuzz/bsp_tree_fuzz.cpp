// Object files of compressed BSP trees, as scene content brings them: a file
// the reader accepts must hold only trees whose references stay inside the
// node array and never come back round, so that point queries end; it must
// save again with sizes that add up and leave no object behind.
#include "ObjectFileFuzzing.h"

#include "scene/generated/CompressedSolidBspTree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace BspTreeFuzzLocal {

namespace {

const size_t kMaxInputSize = 64u << 10;

template <class Tree, class Point> void Query(const Tree& tree)
{
    if (!Ro3::CompressedSolidBspTrees::IsWalkable(tree.Nodes, "fuzz"))
        std::abort();
    for (int32_t i = -4; i <= 4; ++i)
        (void)tree.Contains(Point(i * 0.75f, i * -1.5f, i * 0.25f));
}

void Run(Ro3::Stream& stream)
{
    for (int32_t i = 0; i < stream.GetOrderedQuantity(); ++i) {
        Ro3::Object* object = stream.GetOrdered(i);
        if (object == nullptr)
            continue;
        if (object->IsDerived(Ro3::CompressedSolidBspTreef::TYPE))
            Query<Ro3::CompressedSolidBspTreef, Ro3::Vector3f>(*static_cast<Ro3::CompressedSolidBspTreef*>(object));
        else if (object->IsDerived(Ro3::CompressedSolidBspTreed::TYPE))
            Query<Ro3::CompressedSolidBspTreed, Ro3::Vector3d>(*static_cast<Ro3::CompressedSolidBspTreed*>(object));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ro3Fuzz::ObjectFileFuzzing how;
    how.maxSize = kMaxInputSize;
    how.linkMustSucceed = true;
    how.saveMustSucceed = true;
    how.beforeSave = [](Ro3::Stream& stream) { Run(stream); };
    return Ro3Fuzz::FuzzObjectFile(data, size, how);
}

} // namespace BspTreeFuzzLocal
