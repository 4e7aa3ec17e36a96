#include "ads/AdCollection.h"

#include "ads/AdLog.h"
#include "ads/AdRecordReader.h"
#include "ads/AdResource.h"
#include "core/codecs/Base64.h"
#include "core/codecs/Crc32.h"
#include "core/streams/BinaryWriter.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"

namespace Ro3 {

namespace {

// Bytes of one stored item: three ids, the size and five time/integral pairs.
constexpr int32_t kAdItemBytes = 15 * 4;
// What an impression-weighted integral of 1 counts as, in thousands of impressions.
constexpr double kMillionImpressionsPerIntegral = 14.0034188;

// A stored value that is negative, or not a number at all, is refused.
bool IsBadAdValue(float value) { return !(value >= 0.0f); }

// Sums of items per group id, each group's sum starting as a copy of its first item.
std::vector<std::unique_ptr<AdStatItem>> SumAdItemsByGroup(const std::vector<std::unique_ptr<AdStatItem>>& items,
                                                           bool worldItems)
{
    std::vector<std::unique_ptr<AdStatItem>> sums;
    for (const auto& item : items) {
        if (item->IsGuiItem() == worldItems)
            continue;
        AdStatItem* sum = nullptr;
        for (const auto& candidate : sums)
            if (candidate->GetGroupId() == item->GetGroupId())
                sum = candidate.get();
        if (sum == nullptr)
            sums.push_back(std::make_unique<AdStatItem>(*item));
        else
            sum->Add(*item, true);
    }
    return sums;
}

} // namespace

AdCollection::AdCollection(const String& profileName) : mProfileName(profileName) {}

AdCollection::AdCollection(const String& profileName, const String& data) : mProfileName(profileName)
{
    DecodeBase64(data);
}

AdCollection::~AdCollection()
{
    DebugOutput(true);
    LogValidationCsv();
    ClearItems();
}

void AdCollection::AppendItem(const AdStatItemBase& item)
{
    const float timeSum = item.GetTimeSum();
    const float integralSum = item.GetIntegralSum();
    if (item.GetCount() == 0 && timeSum == 0.0f && integralSum == 0.0f)
        return;
    if (item.GetCount() < 0 || timeSum < 0.0f || integralSum < 0.0f) {
        LogErrorTo(gLogOmrageneral, "AdCollection::AppendItem: ERROR, item (slot %d, group %d, banner %d) has negative value.",
                   item.GetSlotId(), item.GetGroupId(), item.GetBannerId());
        return;
    }
    for (const auto& stored : mItems)
        if (stored->IsSameKey(item)) {
            stored->Add(item, false);
            return;
        }
    mItems.push_back(std::make_unique<AdStatItem>(item));
}

void AdCollection::Append(const AdCollection& other)
{
    if (other.mProfileName != mProfileName)
        LogErrorTo(gLogOmrageneral, "AdCollection::Append: WARNING: appending data from profile %s to profile %s",
                   other.mProfileName.GetText(), mProfileName.GetText());
    for (const auto& item : other.mItems)
        AppendItem(*item);
}

void AdCollection::ClearItems() { mItems.clear(); }

bool AdCollection::Validate(const AdResource* resource, const AdLog* adLog) const
{
    if (mItems.empty())
        return true;
    bool valid = true;
    for (const auto& item : mItems) {
        if (adLog == nullptr || !adLog->Contains(item->GetBannerId())) {
            LogErrorTo(gLogOmrageneral, "AdCollection::Validate: ERROR: banner %d does not exist in AdLog.",
                       item->GetBannerId());
            valid = false;
        }
        if (resource == nullptr || !resource->HasSlotId(item->GetSlotId())) {
            LogErrorTo(gLogOmrageneral, "AdCollection::Validate: ERROR, AdSlot %d does not exist in AdResource",
                       item->GetSlotId());
            valid = false;
        }
        if (resource == nullptr || !resource->HasGroupId(item->GetGroupId())) {
            LogErrorTo(gLogOmrageneral, "AdCollection::Validate: ERROR, AdSlotGroup %d does not exist in AdResource",
                       item->GetGroupId());
            valid = false;
        }
    }
    if (!valid)
        LogErrorTo(gLogOmrageneral, "AdCollection::Validate: ERROR, validation detected errors");
    return valid;
}

String AdCollection::EncodeDataBase64() const
{
    LogInfoTo(gLogOmrageneral, "Writing ad data for profile '%s', version (%d), %d items", mProfileName.GetText(),
              kVersion, GetItemCount());
    BinaryWriter writer(true);
    writer.WriteInt32(kVersion);
    writer.WriteInt32(GetItemCount());
    for (const auto& item : mItems) {
        writer.WriteInt32(item->GetSlotId());
        writer.WriteInt32(item->GetGroupId());
        writer.WriteInt32(item->GetBannerId());
        float x = 0.0f;
        float y = 0.0f;
        item->GetSize(x, y);
        writer.WriteFloat(x);
        writer.WriteFloat(y);
        bool negative = false;
        for (int32_t i = 0; i < AdStatItemBase::kClassCount; ++i) {
            negative |= item->GetTime(i) < 0.0f || item->GetIntegral(i) < 0.0f;
            writer.WriteFloat(item->GetTime(i));
            writer.WriteFloat(item->GetIntegral(i));
        }
        if (negative)
            LogErrorTo(gLogOmrageneral,
                       "AdCollection::EncodeDataBase64: ERROR, negative values for item (slot %d, group %d, banner %d).",
                       item->GetSlotId(), item->GetGroupId(), item->GetBannerId());
        item->Dump();
    }
    const Array<uint8_t>& bytes = writer.GetBytes();
    const uint32_t crc = Crc32::Instance.Compute(bytes.GetElements(), static_cast<size_t>(bytes.GetQuantity()));
    writer.WriteInt32(static_cast<int32_t>(crc));
    return Base64EncodeArray(writer.GetBytes());
}

void AdCollection::DecodeBase64(const String& text)
{
    // A profile that never counted anything stores no text at all.
    if (text.IsEmpty())
        return;
    const Array<uint8_t> bytes = Base64Decode(text);
    AdRecordReader reader(bytes);
    const int32_t version = reader.ReadInt32();
    if (!reader.HasFailed() && version > kVersion) {
        LogErrorTo(gLogOmraoutput, "Adstatistics unknown binary versions, expected %i, found %i", kVersion, version);
        return;
    }
    LogInfoTo(gLogOmrageneral, "Loading binary ad statistics data for profile %s", mProfileName.GetText());
    const int32_t count = reader.ReadInt32();
    // The count comes from the data: it must fit into what remains before the CRC.
    if (reader.CanHold(count, kAdItemBytes, 4)) {
        for (int32_t n = 0; n < count; ++n) {
            const int32_t slotId = reader.ReadInt32();
            const int32_t groupId = reader.ReadInt32();
            const int32_t bannerId = reader.ReadInt32();
            auto item = std::make_unique<AdStatItem>(slotId, bannerId, groupId);
            const float x = reader.ReadFloat();
            const float y = reader.ReadFloat();
            item->SetSize(x, y);
            bool bad = false;
            for (int32_t i = 0; i < AdStatItemBase::kClassCount; ++i) {
                float time = reader.ReadFloat();
                float integral = reader.ReadFloat();
                if (IsBadAdValue(time) || IsBadAdValue(integral)) {
                    LogErrorTo(gLogOmraoutput,
                               "AdCollection::DecodeBase64: ERROR, aditem (slot %d, group %d, banner %d) has a negative value.",
                               slotId, groupId, bannerId);
                    bad = true;
                    if (IsBadAdValue(time))
                        time = 0.0f;
                    if (IsBadAdValue(integral))
                        integral = 0.0f;
                }
                item->SetTime(i, time);
                item->SetIntegral(i, integral);
            }
            item->Dump();
            if (!bad)
                mItems.push_back(std::move(item));
        }
    }
    const uint32_t stored = reader.ReadUInt32();
    if (reader.HasFailed() || stored != reader.ComputeLeadingCrc()) {
        LogErrorTo(gLogOmraoutput, "Invalid ad collection crc");
        ClearItems();
    }
    LogInfoTo(gLogOmrageneral, "%i ad collection items loaded", GetItemCount());
}

void AdCollection::DebugOutput(bool groupSums) const
{
    if (groupSums) {
        const auto sums = SumAdItemsByGroup(mItems, true);
        LogInfoTo(gLogOmraoutput, "AdCollection debug output for profile '%s', AdSlotGroup sums:",
                  mProfileName.GetText());
        double total = 0.0;
        for (const auto& sum : sums) {
            LogInfoTo(gLogOmraoutput, "group %d, time=%f, integral=%f", sum->GetGroupId(), sum->GetTimeSum(),
                      sum->GetIntegralSum());
            total += sum->GetIntegralSum();
        }
        LogInfoTo(gLogOmraoutput, "Integral total value: %f, m-impressions: %f", total,
                  total * kMillionImpressionsPerIntegral);
        return;
    }
    LogInfoTo(gLogOmraoutput, "AdCollection debug output for profile '%s', detailed view:", mProfileName.GetText());
    for (const auto& item : mItems)
        LogInfoTo(gLogOmraoutput, "slot %d, group %d, banner %d, time=%f, integral=%f", item->GetSlotId(),
                  item->GetGroupId(), item->GetBannerId(), item->GetTimeSum(), item->GetIntegralSum());
}

void AdCollection::LogValidationCsv() const
{
    double totals[2] = {0.0, 0.0};
    String lines[2];
    for (int32_t kind = 0; kind < 2; ++kind) {
        const auto sums = SumAdItemsByGroup(mItems, kind == 0);
        for (const auto& sum : sums) {
            lines[kind] += FormatString("%d,%d,%f,%f\n", sum->GetGroupId(), sum->GetBannerId(), sum->GetTimeSum(),
                                        sum->GetIntegralSum());
            totals[kind] += sum->GetIntegralSum();
        }
    }
    LogInfoTo(gLogOmraoutputcsv, "AdCollection validation for profile '%s'", mProfileName.GetText());
    LogInfoTo(gLogOmraoutputcsv, "AdCollection validation CSV output, 3d ads: \n%s", lines[0].GetText());
    LogInfoTo(gLogOmraoutputcsv, "AdCollection validation CSV output, gui ads: \n%s", lines[1].GetText());
    LogInfoTo(gLogOmraoutputcsv, "3d sums: integral = %f, m-impressions = %f", totals[0],
              totals[0] * kMillionImpressionsPerIntegral);
    LogInfoTo(gLogOmraoutputcsv, "gui sums: integral = %f, m-impressions = %f", totals[1],
              totals[1] * kMillionImpressionsPerIntegral);
    const double total = totals[0] + totals[1];
    LogInfoTo(gLogOmraoutputcsv, "total sums: integral = %f, m-impressions = %f", total,
              total * kMillionImpressionsPerIntegral);
}

} // namespace Ro3
