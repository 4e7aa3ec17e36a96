/*
 * Exercises the vertex and index buffers directly, with no device behind them. Each test creates a
 * buffer with new, locks a byte range, copies data through the pointer it receives and reads it
 * back as raw bytes or as indices. Locks are counted, so every successful Lock needs its own
 * Unlock, and the buffer is given up through Release.
 */
#include "platform/d3d9/IDirect3DVertexBuffer9.h"

#include "platform/d3d9/IDirect3DIndexBuffer9.h"

#include <gtest/gtest.h>

#include <cstring>

namespace IDirect3DVertexBuffer9TestLocal {

using namespace Ro3;

TEST(IDirect3DVertexBuffer9, LocksHandOutRangesInsideTheBufferOnly)
{
    auto* buffer = new IDirect3DVertexBuffer9(64, D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT);
    struct Case {
        uint32_t offset;
        uint32_t size;
        bool granted;
    };
    // Offset 64 with size 0 is the last legal start; 65 is past the end. The last two cases wrap
    // in 32 bits: 1 + 0xFFFFFFFF gives 0 and 0xFFFFFFF0 + 0x20 gives 16, so a plain 32-bit sum
    // would wrongly look inside the 64 bytes.
    const Case cases[] = {
        {0, 0, true},  {0, 64, true},  {60, 4, true},           {64, 0, true},
        {60, 5, false}, {65, 0, false}, {1, 0xFFFFFFFFu, false}, {0xFFFFFFF0u, 0x20, false},
    };
    for (const Case& c : cases) {
        // Starts non-null so that the nullptr check below proves a refused Lock clears the
        // pointer.
        void* data = reinterpret_cast<void*>(1);
        const HRESULT result = buffer->Lock(c.offset, c.size, &data, 0);
        if (c.granted) {
            EXPECT_EQ(result, D3D_OK) << c.offset << "+" << c.size;
            EXPECT_EQ(data, buffer->GetBytes() + c.offset);
            EXPECT_EQ(buffer->Unlock(), D3D_OK);
        } else {
            EXPECT_EQ(result, D3DERR_INVALIDCALL) << c.offset << "+" << c.size;
            EXPECT_EQ(data, nullptr);
        }
    }
    // Holds only if refused locks were not counted, since just the granted ones were unlocked.
    EXPECT_FALSE(buffer->IsLocked());
    EXPECT_EQ(buffer->Lock(0, 0, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(buffer->Release(), 0u);
}

TEST(IDirect3DVertexBuffer9, LocksNestAndWritesStay)
{
    auto* buffer = new IDirect3DVertexBuffer9(16, 0, D3DPOOL_MANAGED);
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &first, D3DLOCK_DISCARD), D3D_OK);
    ASSERT_EQ(buffer->Lock(8, 8, &second, D3DLOCK_NOOVERWRITE), D3D_OK);
    std::memset(second, 0xAB, 8);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    EXPECT_TRUE(buffer->IsLocked());
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    EXPECT_FALSE(buffer->IsLocked());
    EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);
    // Byte 7 lies just before the second lock's range of 8 to 15, so it must still hold the zero
    // of a new buffer.
    EXPECT_EQ(buffer->GetBytes()[7], 0);
    EXPECT_EQ(buffer->GetBytes()[8], 0xAB);
    EXPECT_EQ(buffer->GetBytes()[15], 0xAB);
    buffer->AddRef();
    EXPECT_EQ(buffer->Release(), 1u);
    EXPECT_EQ(buffer->Release(), 0u);
}

TEST(IDirect3DIndexBuffer9, ReadsIndicesOfItsSizeAndStopsAtTheEnd)
{
    // Six bytes hold three 16-bit indices and eight bytes hold two 32-bit ones, so 3 and 2 are the
    // first indices refused below.
    auto* shorts = new IDirect3DIndexBuffer9(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED);
    auto* longs = new IDirect3DIndexBuffer9(8, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED);
    EXPECT_EQ(shorts->GetIndexSize(), 2u);
    EXPECT_EQ(longs->GetIndexSize(), 4u);
    void* data = nullptr;
    ASSERT_EQ(shorts->Lock(0, 0, &data, 0), D3D_OK);
    const uint16_t small[3] = {1, 65535, 7};
    std::memcpy(data, small, sizeof(small));
    shorts->Unlock();
    ASSERT_EQ(longs->Lock(4, 4, &data, 0), D3D_OK);
    const uint32_t big = 70000;
    std::memcpy(data, &big, 4);
    longs->Unlock();

    uint32_t index = 0;
    ASSERT_TRUE(shorts->ReadIndex(1, index));
    EXPECT_EQ(index, 65535u);
    ASSERT_TRUE(shorts->ReadIndex(2, index));
    EXPECT_EQ(index, 7u);
    EXPECT_FALSE(shorts->ReadIndex(3, index));
    // In 32 bits (0xFFFFFFFF + 1) * 2 wraps to 0, so a careless end check would let this index
    // through.
    EXPECT_FALSE(shorts->ReadIndex(0xFFFFFFFFu, index));
    ASSERT_TRUE(longs->ReadIndex(1, index));
    EXPECT_EQ(index, 70000u);
    EXPECT_FALSE(longs->ReadIndex(2, index));
    EXPECT_EQ(shorts->Lock(4, 4, &data, 0), D3DERR_INVALIDCALL);
    shorts->Release();
    longs->Release();
}

} // namespace IDirect3DVertexBuffer9TestLocal
