#pragma once
// Builds object file bytes by hand for layout tests and version fixtures: little-
// endian values, Strings, pointer fields left out of a record's id, and ids as
// zlib's CRC-32 over a record's bytes (an independent reference).
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Ro3Test {

class ObjectFileBytes {
public:
    std::vector<uint8_t> data;

    // The 29-byte header of a version ("1.10", "1.4" is written "1.04").
    void Header(int major, int minor)
    {
        char text[29] = {};
        std::snprintf(text, sizeof(text), "Dovel Quarn Object File %d.%02d", major, minor);
        data.insert(data.end(), text, text + 29);
    }
    void I32(int32_t value)
    {
        uint8_t bytes[4];
        std::memcpy(bytes, &value, 4);
        data.insert(data.end(), bytes, bytes + 4);
    }
    void U32(uint32_t value) { I32(static_cast<int32_t>(value)); }
    void F32(float value)
    {
        int32_t bits;
        std::memcpy(&bits, &value, 4);
        I32(bits);
    }
    void F64(double value)
    {
        uint8_t bytes[8];
        std::memcpy(bytes, &value, 8);
        data.insert(data.end(), bytes, bytes + 8);
    }
    void U8(uint8_t value) { data.push_back(value); }
    void Str(const std::string& text)
    {
        I32(static_cast<int32_t>(text.size()));
        data.insert(data.end(), text.begin(), text.end());
    }
    size_t Position() const { return data.size(); }
    // A pointer field: 4 bytes filled in later and left out of the record's id.
    size_t Pointer()
    {
        const size_t position = data.size();
        pointerPositions.push_back(position);
        I32(0);
        return position;
    }
    void Patch(size_t position, uint32_t value) { std::memcpy(data.data() + position, &value, 4); }

    // The CRC-32 of [start, end) without the pointer fields.
    uint32_t RecordId(size_t start, size_t end) const
    {
        uLong crc = crc32(0, nullptr, 0);
        size_t cursor = start;
        for (size_t position : pointerPositions) {
            if (position < start || position + 4 > end)
                continue;
            crc = crc32(crc, data.data() + cursor, static_cast<uInt>(position - cursor));
            cursor = position + 4;
        }
        crc = crc32(crc, data.data() + cursor, static_cast<uInt>(end - cursor));
        return static_cast<uint32_t>(crc);
    }

    std::vector<size_t> pointerPositions;
};

} // namespace Ro3Test
