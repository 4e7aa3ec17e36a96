#pragma once
// Four floats in one register, for the per-element arithmetic of the scene
// passes. Each lane computes what the scalar formula computes for it, in the
// same order (floating-point contraction is off), so results stay bit for bit
// those of the scalar code. Only rearrangements that one SSE instruction does
// are offered, so the compiler never spills lanes through memory to build one.
// Loads and stores go through bytes: a block may start at any float of a
// field, and one that runs into the next field reads or writes nothing that a
// caller keeps.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Ro3 {

#if defined(__SSE2__)
using Float4 = __m128;
#else
typedef float Float4 __attribute__((vector_size(16)));
#endif

inline Float4 LoadFloat4(const void* bytes)
{
    Float4 lanes;
    std::memcpy(&lanes, bytes, sizeof(Float4));
    return lanes;
}

inline void StoreFloat4(void* bytes, Float4 lanes) { std::memcpy(bytes, &lanes, sizeof(Float4)); }

// (a[A0], a[A1], b[B0], b[B1]).
template <int A0, int A1, int B0, int B1> inline Float4 ShuffleFloat4(Float4 a, Float4 b)
{
#if defined(__SSE2__)
    return _mm_shuffle_ps(a, b, _MM_SHUFFLE(B1, B0, A1, A0));
#else
    return __builtin_shufflevector(a, b, A0, A1, 4 + B0, 4 + B1);
#endif
}

// (v[L0], v[L1], v[L2], v[L3]).
template <int L0, int L1, int L2, int L3> inline Float4 PermuteFloat4(Float4 v)
{
#if defined(__SSE2__)
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(L3, L2, L1, L0)));
#else
    return __builtin_shufflevector(v, v, L0, L1, L2, L3);
#endif
}

// Every lane set to lane Lane of the argument.
template <int Lane> inline Float4 BroadcastLane(Float4 v) { return PermuteFloat4<Lane, Lane, Lane, Lane>(v); }

inline float FirstLane(Float4 v)
{
#if defined(__SSE2__)
    return _mm_cvtss_f32(v);
#else
    return v[0];
#endif
}

} // namespace Ro3
