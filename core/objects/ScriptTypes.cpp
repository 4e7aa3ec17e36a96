/*
 * Keeps the list of types that script signatures may name and answers lookups by name, index and
 * attribute class. Fill loads the built-in entries, then makes the names of registered classes
 * aliases of the object entry, so a class is referred to by that entry's index plus an alias
 * position. An entry's index is its position in the list, and entries are not removed.
 */
#include "core/objects/ScriptTypes.h"

#include "core/objects/Rtti.h"

#include <algorithm>

namespace Ro3 {

namespace {
Array<ScriptType*>*& Table()
{
    static Array<ScriptType*>* table = nullptr;
    return table;
}
} // namespace

int32_t ScriptTypeTable::Add(const String& name, int32_t size, int32_t kind, const Rtti* attributeType)
{
    if (Table() == nullptr)
        Table() = new Array<ScriptType*>(0, 1);
    ScriptType* type = new ScriptType();
    type->index = Table()->GetQuantity();
    type->name = name;
    type->size = size;
    type->kind = kind;
    type->attributeType = attributeType;
    Table()->Append(type);
    return type->index;
}

void ScriptTypeTable::AddAlias(int32_t index, const String& alias)
{
    // Checked rather than clamped, since clamping would attach the alias to another entry; the -1
    // of an unknown name is dropped here.
    if (Table() == nullptr || index < 0 || index >= Table()->GetQuantity())
        return;
    (*Table())[index]->aliases.Append(alias);
}

ScriptTypeRef ScriptTypeTable::FindByName(const String& name)
{
    ScriptTypeRef found;
    if (Table() == nullptr)
        return found;
    // Add does not refuse duplicates, so the lowest index wins. After Fill, a class name stored as
    // alias 4 of "Ro3.Object" comes back as index 6, alias 4.
    for (const ScriptType* type : *Table()) {
        if (type->name == name) {
            found.index = type->index;
            return found;
        }
        for (int32_t i = 0; i < type->aliases.GetQuantity(); ++i) {
            if (type->aliases[i] == name) {
                found.index = type->index;
                found.alias = i;
                return found;
            }
        }
    }
    return found;
}

const ScriptType* ScriptTypeTable::At(int32_t index)
{
    if (Table() == nullptr)
        return nullptr;
    ScriptType* const* type = Table()->At(index);
    return type != nullptr ? *type : nullptr;
}

const ScriptType* ScriptTypeTable::FindByAttributeType(const Rtti& attributeType)
{
    if (Table() == nullptr)
        return nullptr;
    for (const ScriptType* type : *Table())
        if (type->attributeType == &attributeType)
            return type;
    return nullptr;
}

String ScriptTypeTable::GetName(const ScriptTypeRef& reference)
{
    const ScriptType* type = At(reference.index);
    if (type == nullptr)
        return String("null");
    // The quantity test matters because At gives null for an empty list, which must not be
    // dereferenced.
    if (reference.alias >= 0 && type->aliases.GetQuantity() > 0)
        return *type->aliases.At(reference.alias);
    return type->name;
}

int32_t ScriptTypeTable::GetQuantity() { return Table() != nullptr ? Table()->GetQuantity() : 0; }

void ScriptTypeTable::Fill()
{
    // An entry added earlier stops the whole fill, built-in types included.
    if (GetQuantity() > 0)
        return;
    // The attribute classes are found by name: their records are built by static
    // initialisers of their own source files, all done before the start-up phases.
    struct BuiltIn {
        const char* name;
        int32_t size;
        int32_t kind;
        const char* attributeType;
    };
    static const BuiltIn builtIns[] = {
        {"void", 0, SCRIPT_KIND_NONE, nullptr},
        {"bool", 1, SCRIPT_KIND_INTEGER, "Ro3.AttributeBool"},
        {"int", 1, SCRIPT_KIND_INTEGER, "Ro3.AttributeInt"},
        {"float", 1, SCRIPT_KIND_FLOATING, "Ro3.AttributeFloat"},
        {"double", 2, SCRIPT_KIND_FLOATING, "Ro3.AttributeDouble"},
        {"String", 1, SCRIPT_KIND_REFERENCE, "Ro3.AttributeString"},
        {"Ro3.Object", 1, SCRIPT_KIND_REFERENCE, "Ro3.AttributeObject"},
    };
    for (const BuiltIn& builtIn : builtIns)
        Add(builtIn.name, builtIn.size, builtIn.kind,
            builtIn.attributeType != nullptr ? Rtti::Find(builtIn.attributeType) : nullptr);
    const int32_t objectIndex = FindByName("Ro3.Object").index;
    // The walk keeps its state in the name map, so the loop body must not start another one.
    // Records registered later get no alias.
    for (const Rtti* record = Rtti::FirstRegistered(); record != nullptr; record = Rtti::NextRegistered())
        AddAlias(objectIndex, record->GetName());
}

} // namespace Ro3
