/*
 * Guards the appearance settings behind plain Object pointers: each getter tests the type first,
 * returning null for a null or foreign object.
 */
#include "race/records/RecordAppearance.h"

#include "profile/settings/AppearanceSettings.h"

namespace Ro3::RecordAppearance {

bool IsAppearanceSettings(const Object* object)
{
    return object != nullptr && object->IsDerived(AppearanceSettings::TYPE);
}

Ptr<Object> NewAppearanceSettings() { return Ptr<Object>(new AppearanceSettings()); }

Ptr<Object> GetSkierAppearance(Object* appearanceSettings)
{
    if (!IsAppearanceSettings(appearanceSettings))
        return Ptr<Object>();
    // The static_cast has no check of its own and relies on the IsDerived test above.
    return Ptr<Object>(static_cast<AppearanceSettings*>(appearanceSettings)->GetSkierAppearance());
}

Ptr<Object> GetSkiSettings(Object* appearanceSettings, int32_t trackId, int32_t weatherId)
{
    if (!IsAppearanceSettings(appearanceSettings))
        return Ptr<Object>();
    return Ptr<Object>(static_cast<AppearanceSettings*>(appearanceSettings)->GetSkiSettingsById(trackId, weatherId));
}

} // namespace Ro3::RecordAppearance
