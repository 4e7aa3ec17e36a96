#pragma once
// A lockable buffer of up to 4096 line vertices, drawn white, loaded from
// scene files: its indices are 0 to 4095 and its positions are written by
// whoever fills it; LineMode says how they join.
#include "scene/geometry/LockableGeometry.h"

#include <cstdint>

namespace Ro3 {

class LineBatch : public LockableGeometry {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t CAPACITY = 4096;
    // Separate segments, a strip, a loop (primitive types 1, 2, 3).
    enum LineMode : int32_t { MODE_SEGMENTS = 0, MODE_STRIP = 1, MODE_LOOP = 2 };

    // 4096 indices 0 to 4095 (hint IndexDynamicReadWrite), 4096 positions
    // (hint Streaming), separate segments and a white colour state.
    LineBatch();
    ~LineBatch() override;

    int32_t GetLineMode() const { return mLineMode; }
    int32_t GetCapacity() const { return mCapacity; }
    int32_t GetUsedCount() const { return mUsedCount; }

    // Record after the lockable-geometry part: int32 UsedCount, int32
    // LineMode; modes 0, 1 and 2 set the primitive type, others leave it.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    int32_t mLineMode;
    int32_t mCapacity;
    int32_t mUsedCount;
};

} // namespace Ro3
