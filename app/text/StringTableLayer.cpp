/*
 * Keeps the texts of one layer in a hash table of 128 buckets and passes insertion, lookup and
 * clearing straight through to it.
 */
#include "app/text/StringTableLayer.h"

namespace Ro3 {

namespace {
constexpr int32_t kBucketCount = 128;
} // namespace

StringTableLayer::StringTableLayer() : mTexts(kBucketCount) {}

bool StringTableLayer::Insert(const String& id, const std::wstring& text) { return mTexts.Insert(id, text); }

const std::wstring* StringTableLayer::Find(const String& id) { return mTexts.Find(id); }

void StringTableLayer::RemoveAll() { mTexts.RemoveAll(); }

} // namespace Ro3
