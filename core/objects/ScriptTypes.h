#pragma once
// The table of script types: for each type name that script signatures may use,
// how many 32-bit words a value takes in an argument list, how a result of it
// comes back, and which attribute class presents its values.
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class Rtti;

// How a result of a type comes back from a script method.
enum ScriptKind : int32_t {
    SCRIPT_KIND_NONE = 0,
    SCRIPT_KIND_INTEGER = 1,
    SCRIPT_KIND_FLOATING = 2,
    SCRIPT_KIND_REFERENCE = 3,
};

// A type named in a signature or declaration: the table index and, for a name
// that is one of the entry's aliases, its alias position (-1: the entry's own name).
struct ScriptTypeRef {
    int32_t index = -1;
    int32_t alias = -1;
    bool IsValid() const { return index >= 0; }
};

class ScriptType {
public:
    int32_t index = 0;
    String name;
    int32_t size = 0;
    int32_t kind = SCRIPT_KIND_NONE;
    Array<String> aliases{0, 1};
    const Rtti* attributeType = nullptr;
};

class ScriptTypeTable {
public:
    // Appends an entry without aliases; returns its index.
    static int32_t Add(const String& name, int32_t size, int32_t kind, const Rtti* attributeType);
    static void AddAlias(int32_t index, const String& alias);
    // Exact match on the entries' own names first within each entry, then its
    // aliases, entry by entry in index order; index -1 when unknown.
    static ScriptTypeRef FindByName(const String& name);
    // The entry at the clamped index; null while the table is empty.
    static const ScriptType* At(int32_t index);
    static const ScriptType* FindByAttributeType(const Rtti& attributeType);
    // The alias name or the entry's own name; "null" while the table is empty.
    static String GetName(const ScriptTypeRef& type);
    static int32_t GetQuantity();
    // The start-up fill (phase 0): the built-in types, then every type record's
    // name as an alias of "Ro3.Object". Does nothing when the table has entries.
    static void Fill();
};

} // namespace Ro3
