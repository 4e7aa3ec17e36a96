#pragma once
// A read-only stream over a block of bytes that it does not own: what the
// video readers read a file held in memory through. Positions stay inside
// [0, length], so a seek before the start or past the end can never make a
// later read touch memory outside the block.
#include <cstdint>

namespace Ro3 {

class MemoryStream {
public:
    enum Origin : int32_t { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };
    // The results: a read at the end succeeds with nothing read and its own
    // code, so a reader can tell the end from an error.
    static constexpr int32_t kOk = 0;
    static constexpr int32_t kEndOfStream = 38;
    static constexpr int32_t kInvalidFunction = static_cast<int32_t>(0x80030001u);

    MemoryStream(const uint8_t* data, int64_t length);

    // Copies min(count, length - position) bytes and advances the position.
    int32_t Read(uint8_t* buffer, int64_t count, int64_t& read);
    // Moves the position relative to the origin, clamped to [0, length].
    int32_t Seek(int64_t offset, int32_t origin, int64_t* newPosition);

    int64_t GetLength() const { return mLength; }
    int64_t GetPosition() const { return mPosition; }
    const uint8_t* GetData() const { return mData; }

private:
    const uint8_t* mData;
    int64_t mLength;
    int64_t mPosition;
};

} // namespace Ro3
