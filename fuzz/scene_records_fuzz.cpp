// Object files of typed shared arrays, collision soups and scene objects: a file
// the reader accepts must link and save again with sizes that add up.
#include "ObjectFileFuzzing.h"

#include <cstddef>
#include <cstdint>

namespace SceneRecordsFuzzLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ro3Fuzz::ObjectFileFuzzing how;
    how.saveMustSucceed = true;
    return Ro3Fuzz::FuzzObjectFile(data, size, how);
}

} // namespace SceneRecordsFuzzLocal
