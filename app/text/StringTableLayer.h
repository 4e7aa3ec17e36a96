#pragma once
// The texts of one group selection of the string table, by id.
#include "core/containers/HashTable.h"
#include "core/text/String.h"

#include <string>

namespace Ro3 {

class StringTableLayer {
public:
    StringTableLayer();
    StringTableLayer(const StringTableLayer&) = delete;
    StringTableLayer& operator=(const StringTableLayer&) = delete;

    // False, keeping the first text, when the id is already present.
    bool Insert(const String& id, const std::wstring& text);
    // The text of the id, or null.
    const std::wstring* Find(const String& id);
    void RemoveAll();
    int32_t GetCount() const { return mTexts.GetCount(); }

private:
    HashTable<String, std::wstring> mTexts;
};

} // namespace Ro3
