#include "ads/world/AdReplacer.h"

#include "ads/AdDefinitions.h"
#include "ads/world/LocatorColumn.h"

#include <algorithm>
#include <cstring>

namespace Ro3 {

String AdReplacer::MakeAlphaFileName(const String& name)
{
    int32_t dot = 0;
    for (int32_t i = name.GetLength() - 1; i >= 1; --i) {
        if (name.GetText()[i] == '.') {
            dot = i;
            break;
        }
    }
    return name.Mid(0, dot - 1) + "_alpha" + name.MidFrom(dot);
}

String AdReplacer::MakeReplacementFileName(const String& name)
{
    String result(name);
    result.ReplaceAll(".jpg", ".dds");
    result.ReplaceAll(".png", ".dds");
    return result;
}

int32_t AdReplacer::GetLocatorRowHeight(int32_t height, int32_t count)
{
    if (count <= 0)
        return 1;
    const double limit = static_cast<double>(height) / static_cast<double>(count);
    int32_t d = 0;
    while (d < 30 && static_cast<double>(int64_t(1) << (d + 1)) <= limit)
        ++d;
    return 1 << d;
}

std::string AdReplacer::MakeLocatorCacheList(AdLocatorDefinition& definition)
{
    std::string text;
    for (int32_t k = 0; k < definition.GetUniqueCount(); ++k) {
        const AdLocatorItem* item = definition.GetUniqueItem(k);
        if (item != nullptr)
            text.append(item->source.GetText(), static_cast<size_t>(item->source.GetLength()));
    }
    return text;
}

bool AdReplacer::IsLocatorListValid(const uint8_t* bytes, int64_t size, AdLocatorDefinition& definition)
{
    if (bytes == nullptr || size <= 0 || size > MAX_LOCATOR_LIST_BYTES)
        return false;
    const std::string expected = MakeLocatorCacheList(definition);
    return static_cast<int64_t>(expected.size()) == size && std::memcmp(expected.data(), bytes, expected.size()) == 0;
}

bool AdReplacer::PlaceCachedRows(AdLocatorDefinition& definition, int32_t textureHeight)
{
    const int32_t height = textureHeight == 0 ? 1 : textureHeight;
    const int32_t count = definition.GetUniqueCount();
    // A texture with less than a pixel row per banner cannot be the one made
    // for these banners: its ranges would run past the texture.
    if (height < count || height < 1)
        return false;
    const int32_t rowHeight = GetLocatorRowHeight(height, count);
    definition.SetRows(height / rowHeight);
    const int32_t placed = definition.GetType() == AdDefinition::kRotating ? count - 1 : count;
    for (int32_t k = 0; k < placed; ++k) {
        AdLocatorItem* item = definition.GetUniqueItemToPlace(k);
        if (item == nullptr)
            continue;
        const double top = static_cast<double>(k) * rowHeight / height;
        const double bottom = static_cast<double>(k + 1) * rowHeight / height;
        item->SetCorner(0, 0.0f, static_cast<float>(top));
        item->SetCorner(1, 1.0f, static_cast<float>(bottom));
    }
    return true;
}

void AdReplacer::PlaceColumnRows(AdLocatorDefinition& definition, const LocatorColumn& column)
{
    definition.SetRows(column.GetRows());
    const auto& places = column.GetPlaces();
    int32_t count = std::min(definition.GetUniqueCount(), static_cast<int32_t>(places.size()));
    // A rotating definition's last entry is its first banner again: placing
    // it would move the first banner's range to the bottom of the strip.
    if (definition.GetType() == AdDefinition::kRotating)
        --count;
    for (int32_t k = 0; k < count; ++k) {
        AdLocatorItem* item = definition.GetUniqueItemToPlace(k);
        if (item == nullptr || !places[static_cast<size_t>(k)].placed)
            continue;
        item->SetCorner(0, 0.0f, places[static_cast<size_t>(k)].v0);
        item->SetCorner(1, 1.0f, places[static_cast<size_t>(k)].v1);
    }
}

} // namespace Ro3
