/*
 * Turns parameter text into typed entries and pushes their values into an effect's parameters.
 * ParseFrom cuts the text into pieces and hands each usable one to AddEntry, which stores a
 * CgParamEntry that the set owns. Setup then connects entries to the effect's parameters by name,
 * and Apply sends the values through CgParameter::SetFromParamEntry. Apply passes over unconnected
 * entries, so Setup has to run first for any value to arrive.
 */
#include "render/shaders/CgParamSet.h"

#include "core/system/Log.h"
#include "render/shaders/CgEffect.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CgParamSet, "Ro3.CgParamSet", Object);

namespace {

int32_t ValueCountOf(int32_t type)
{
    switch (type) {
    case CG_PARAM_FLOAT1: return 1;
    case CG_PARAM_FLOAT3: return 3;
    case CG_PARAM_FLOAT4: return 4;
    case CG_PARAM_FLOAT4X4: return 16;
    case CG_PARAM_INT: return 1;
    default: return 0;
    }
}

// The value truncated toward zero, held inside the int range (NaN gives 0).
int32_t TruncatedInt(double value)
{
    // NaN is the only value unequal to itself. It and the out-of-range values must return before
    // the cast, because converting a double that int32_t cannot hold is undefined.
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(std::trunc(value));
}

} // namespace

CgParamEntry::CgParamEntry(const String& name_, int32_t type_) : name(name_), type(type_)
{
    switch (type) {
    case CG_PARAM_FLOAT1:
    case CG_PARAM_FLOAT3:
    case CG_PARAM_FLOAT4:
    case CG_PARAM_FLOAT4X4:
        for (int32_t i = 0; i < ValueCountOf(type); ++i)
            floats.Append(0.0f);
        break;
    case CG_PARAM_SAMPLER2D:
        ints.Append(-1);
        break;
    case CG_PARAM_INT:
        ints.Append(0);
        break;
    default:
        break;
    }
}

CgParamSet::CgParamSet() : mEntries(0, 1)
{
}

CgParamSet::~CgParamSet()
{
    for (CgParamEntry* entry : mEntries)
        delete entry;
}

void CgParamSet::ParseFrom(const String& text)
{
    std::unique_ptr<Array<String>> entries(text.Split(';'));
    for (const String& part : *entries) {
        String entry = part;
        // In "float1 a = 1;\nfloat1 b = 2" the second piece starts with the newline, which would
        // otherwise become part of the type name. A lone newline is kept, but has no '=' and is
        // skipped below.
        if (entry.GetLength() > 1 && entry.GetText()[0] == '\n')
            entry = entry.MidFrom(1);
        std::unique_ptr<Array<String>> sides(entry.Split('='));
        if (sides->GetQuantity() != 2)
            continue;
        std::unique_ptr<Array<String>> tokens((*sides)[0].Trim().Split(' '));
        std::unique_ptr<Array<String>> values((*sides)[1].Split(','));
        if (tokens->GetQuantity() != 2 || values->GetQuantity() == 0) {
            LogError("CgParamSet::ParseFrom: could not parse '%s'", entry.GetText());
            continue;
        }
        AddEntry((*tokens)[1], (*tokens)[0], *values);
    }
}

bool CgParamSet::AddEntry(const String& name, const String& typeName, const Array<String>& valueTexts)
{
    const int32_t type = FindCgParameterType(typeName.GetText());
    if (type <= CG_PARAM_UNKNOWN)
        return false;
    auto* entry = new CgParamEntry(name, type);
    // With "float3 a = 1, 2" the counts are 2 and 3, so the entry keeps 0, 0, 0. A sampler type
    // counts 0 values, so its -1 stays and the loop never writes into its empty floats.
    if (valueTexts.GetQuantity() == ValueCountOf(type)) {
        for (int32_t i = 0; i < valueTexts.GetQuantity(); ++i) {
            const char* valueText = valueTexts[i].GetText();
            if (type == CG_PARAM_INT)
                entry->ints[i] = TruncatedInt(std::strtod(valueText, nullptr));
            else
                entry->floats[i] = std::strtof(valueText, nullptr);
        }
    }
    mEntries.Append(entry);
    return true;
}

bool CgParamSet::Setup(CgEffect* effect)
{
    for (CgParamEntry* entry : mEntries)
        entry->connected = nullptr;
    if (effect == nullptr)
        return false;
    bool all = true;
    for (CgParamEntry* entry : mEntries) {
        CgParameter* parameter = effect->GetParameter(entry->name.GetText());
        if (parameter == nullptr) {
            LogInfo("CgParamSet::Setup: parameter '%s' not found in effect", entry->name.GetText());
            all = false;
            continue;
        }
        entry->connected = parameter;
    }
    return all;
}

bool CgParamSet::Apply()
{
    // Entries are applied in the order they were added, so when two share a name the later value
    // stands.
    for (CgParamEntry* entry : mEntries) {
        CgParameter* parameter = entry->connected.Get();
        if (parameter == nullptr || parameter->GetSemanticIndex() >= 0)
            continue;
        if (!parameter->SetFromParamEntry(*entry))
            return false;
    }
    return true;
}

} // namespace Ro3
