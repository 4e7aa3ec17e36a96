#include "render/textures/LTextureData.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(LTextureData, "Ro3.LTextureData", Object);

namespace {
// The four words and the flag of the 32-bit layout the memory figure counts.
const int32_t kDataMemoryBytes = 17;
} // namespace

LTextureData::LTextureData() : mWidth(0), mHeight(0), mDepth(0), mOmittedLevels(0), mIsCreated(false) {}

LTextureData::~LTextureData() = default;

int32_t LTextureData::GetMemoryUsed() const { return Object::GetMemoryUsed() + kDataMemoryBytes; }

} // namespace Ro3
