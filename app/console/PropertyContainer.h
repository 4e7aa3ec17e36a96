#pragma once
// A flat, ordered list of key and value texts with a one-line text form
// "key=value;key=value". Keys match ignoring case, values exactly. The
// application keeps its context in one; the game keeps server data and stored
// statistics in others.
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

// The engine's shared null string: a String holding "null" whose identity (not
// its text) means "any value" to PropertyContainer::HasValue.
const String& GetNullString();

class PropertyContainer {
public:
    PropertyContainer();
    // Reads the text form; a malformed text keeps the pairs read before the fault.
    explicit PropertyContainer(const String& text);

    // The index of the first key at an even index >= start equal to key ignoring
    // case; -1 when none.
    int32_t FindKey(const String& key, int32_t start = 0) const;
    String& GetString(String& out, const String& key) const;
    String GetString(const String& key) const;
    bool Has(const String& key) const { return FindKey(key) >= 0; }
    // False when the key is missing or its value is empty; otherwise the value's
    // leading decimal integer.
    bool GetInt(const String& key, int32_t& out) const;
    bool HasValue(const String& key, const String& value) const;
    bool HasIntValue(const String& key, int32_t value) const;

    // The setters change the first pair of the key, or append a new pair.
    void SetString(const String& key, const String& value);
    void SetInt(const String& key, int32_t value);
    void AddInt(const String& key, int32_t amount);
    void SetMaxInt(const String& key, int32_t value);

    bool GetFirst(String& key, String& value);
    bool GetNext(String& key, String& value);
    int32_t GetPairCount() const { return mEntries.GetQuantity() / 2; }

    // Writes no quotes: a value holding ';' or '=' does not read back the same.
    String& ToString(String& out, bool withKeys);
    bool ReadString(const String& text);

private:
    // Entry 2i is a key, entry 2i + 1 its value.
    Array<String> mEntries;
    int32_t mPosition;
};

// True when the text begins with a decimal integer (blanks and a sign may lead).
bool IsIntegerText(const String& text);
// True when the text does not begin with an integer but does begin with a real
// number, such as ".5" or "-.25e3".
bool IsRealNotIntegerText(const String& text);

} // namespace Ro3
