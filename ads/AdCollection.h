#pragma once
// The ad statistic items of one player profile, with their binary form: a
// big-endian record (version 4, the items, a CRC-32) carried as base64 text in
// the profile file and in the server command.
#include "ads/AdStatItem.h"
#include "core/text/String.h"

#include <memory>
#include <vector>

namespace Ro3 {

class AdLog;
class AdResource;

class AdCollection {
public:
    static constexpr int32_t kVersion = 4;

    explicit AdCollection(const String& profileName);
    // Decodes the text (see DecodeBase64).
    AdCollection(const String& profileName, const String& data);
    // Logs the debug output with group sums and the validation CSV first.
    ~AdCollection();
    AdCollection(const AdCollection&) = delete;
    AdCollection& operator=(const AdCollection&) = delete;

    const String& GetProfileName() const { return mProfileName; }
    // Ignores an item with nothing counted, refuses negative sums, merges into
    // the first item with the same key or appends a copy.
    void AppendItem(const AdStatItemBase& item);
    void Append(const AdCollection& other);
    void ClearItems();
    // Every item's banner must be in the log, its slot and group in the resource.
    bool Validate(const AdResource* resource, const AdLog* adLog) const;
    String EncodeDataBase64() const;
    String GetDataBase64() const { return EncodeDataBase64(); }
    // A version above 4 loads nothing; a bad checksum, a count that does not fit
    // or a read past the end leaves the collection empty. Negative values drop
    // their item. Items are appended as read, not merged.
    void DecodeBase64(const String& text);
    void DebugOutput(bool groupSums) const;
    void LogValidationCsv() const;

    const std::vector<std::unique_ptr<AdStatItem>>& GetItems() const { return mItems; }
    int32_t GetItemCount() const { return static_cast<int32_t>(mItems.size()); }

private:
    String mProfileName;
    std::vector<std::unique_ptr<AdStatItem>> mItems;
};

} // namespace Ro3
