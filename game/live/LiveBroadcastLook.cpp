/*
 * Converts a player's look to text for a broadcast and back. Write copies the parts a race needs
 * into a temporary settings object and serialises that, so the player's own settings are not
 * changed. Read gives back a usable look in either case: the loaded one after limits and repairs,
 * or a default one.
 */
#include "game/live/LiveBroadcastLook.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "profile/settings/AppearanceSettings.h"
#include "profile/settings/SkiSettings.h"
#include "profile/settings/SkierAppearance.h"

namespace Ro3::LiveBroadcastLook {

String Write(AppearanceSettings* own, const String& trackName, int32_t weatherId)
{
    if (own == nullptr)
        return String();
    Ptr<AppearanceSettings> sent(new AppearanceSettings());
    sent->SetSkierAppearance(own->GetSkierAppearance());
    sent->SetSkiSettings(own->GetSkiSettings(trackName, weatherId));
    return sent->ToText();
}

Ptr<Object> Read(const String& text)
{
    const Ptr<Object> object = Object::LoadFromString(
        text, AppearanceSettings::kTextTag, {&AppearanceSettings::TYPE, &SkierAppearance::TYPE, &SkiSettings::TYPE});
    // The type is checked before the cast because the text may load as nothing or as another kind
    // of object; both fall through to the default look below.
    if (object && object->GetType().IsDerived(AppearanceSettings::TYPE)) {
        auto* look = static_cast<AppearanceSettings*>(object.Get());
        look->ApplyEditionLimits();
        if (const int32_t repairs = look->RepairValues())
            LogWarningTo(gLogBroadcast, "LiveBroadcastLook: the broadcast's look held %d values out of range; they "
                                        "were reset", repairs);
        return object;
    }
    LogWarningTo(gLogBroadcast, "LiveBroadcastLook: the broadcast carries no look; the racer races in the default one");
    return Ptr<Object>(new AppearanceSettings());
}

} // namespace Ro3::LiveBroadcastLook
