#pragma once
// A whole file loaded into memory, with a read position. Its bytes come through the
// file access (so from a search path or an archive, descrambled when they are
// stored scrambled) or, for callers that already hold them, from memory.
#include "core/objects/Object.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class FileIO;

class FileStream : public Object {
    RO3_DECLARE_RTTI
public:
    // Loads the file through FileIO::Load; no data and size 0 when that fails.
    FileStream(const String& path, FileIO& fileAccess);
    // Copies the bytes; name stands for the path.
    FileStream(const String& name, const uint8_t* bytes, int32_t size);
    ~FileStream() override;

    // False when the position is not below the size (compared unsigned).
    bool Seek(uint32_t position);
    // A new buffer (delete[] frees it; at least one byte) holding length bytes from
    // the position, which does not move; false and no buffer when they run past the
    // end or the length is negative.
    bool Read(int32_t length, uint8_t*& buffer) const;

    uint32_t GetPosition() const { return mPosition; }
    const uint8_t* GetData() const { return mData; }
    int32_t GetSize() const { return mSize; }
    const String& GetFileName() const { return mFileName; }

private:
    uint32_t mPosition;
    uint8_t* mData;
    int32_t mSize;
    String mFileName;
};

} // namespace Ro3
