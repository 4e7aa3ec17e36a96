#include "profile/store/Appearance.h"

#include "core/system/Log.h"

#include <ctime>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Appearance, "Ro3.Appearance", Object);

Appearance::Appearance() : mGender(0) {}

Appearance::~Appearance() = default;

void Appearance::Randomize() { mGender = static_cast<int32_t>(std::time(nullptr) & 1); }

void Appearance::ApplyEditionLimits() {}

int32_t Appearance::RepairValues()
{
    if (mGender == 0 || mGender == 1)
        return 0;
    mGender = 0;
    return 1;
}

String Appearance::GetSerializedString()
{
    LogInfo("Ro3Appearance::GetSerializedString(): overwrite this function!");
    return String();
}

} // namespace Ro3
