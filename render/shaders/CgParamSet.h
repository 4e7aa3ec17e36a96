#pragma once
// Parameter values read from a parameter file: entries such as
//     float4 tint = 1, 0.5, 0.5, 1; float1 gloss = 8
// separated by ';' (quoted text is not split), each "type name = values" with
// values separated by ','. Entries are connected to the parameters of the same
// name of an effect and applied when the effect is enabled.
#include "core/containers/Array.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "render/shaders/CgParameter.h"

#include <cstdint>

namespace Ro3 {

class CgEffect;

struct CgParamEntry {
    String name;
    int32_t type = CG_PARAM_UNKNOWN;
    Array<float> floats;
    Array<int32_t> ints;
    String text;
    Ptr<CgParameter> connected;

    // An entry of the type with its default values: zeros for the float types,
    // -1 for a two-dimensional sampler, 0 for an int.
    CgParamEntry(const String& name, int32_t type);
};

class CgParamSet : public Object {
    RO3_DECLARE_RTTI
public:
    CgParamSet();
    ~CgParamSet() override;

    // Adds the entries of a parameter file's text; entries that cannot be read
    // are skipped (those with a type and name but no values are logged).
    void ParseFrom(const String& text);
    // False when the type name is not a known type (or is "unknown"); value
    // texts whose count does not fit the type leave the default values.
    bool AddEntry(const String& name, const String& typeName, const Array<String>& valueTexts);
    // Disconnects every entry, then connects each to the effect's parameter of
    // its name (an entry the effect lacks is logged and stays unconnected);
    // false without an effect or when an entry found no parameter.
    bool Setup(CgEffect* effect);
    // Sets every connected parameter without a semantic from its entry, in
    // order; false at the first that fails, leaving the rest unset.
    bool Apply();

    int32_t GetEntryCount() const { return mEntries.GetQuantity(); }
    CgParamEntry* GetEntry(int32_t index) { return index >= 0 && index < GetEntryCount() ? mEntries[index] : nullptr; }

private:
    Array<CgParamEntry*> mEntries;
};

} // namespace Ro3
