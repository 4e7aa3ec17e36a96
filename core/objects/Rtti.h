#pragma once
// The run-time type record of a class: its name, its base record, the further
// names its factory answers to, and what the attribute and script layers hang on
// it. Records are found by name through one global map; every class has exactly
// one static record, built by a static initialiser.
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdint>
#include <initializer_list>

namespace Ro3 {

class ClassAttributeDeclaration;
class ScriptMethod;
class ScriptCallback;

class Rtti {
public:
    // The name text is kept, not copied; it must outlive the record (a literal).
    Rtti(const char* name, const Rtti* base);
    Rtti(const char* name, const Rtti* base, std::initializer_list<const char*> aliases);
    Rtti(const Rtti&) = delete;
    Rtti& operator=(const Rtti&) = delete;
    ~Rtti();

    const char* GetName() const { return mName; }
    const Rtti* GetBase() const { return mBase; }
    // 0 for a root, else the base record's depth + 1.
    int32_t GetDepth() const;

    // True when other is this record or a record on its base chain. The chain is
    // the one the records name, which need not be the C++ class hierarchy.
    bool IsDerived(const Rtti& other) const;
    bool IsExactly(const Rtti& other) const { return this == &other; }

    void AddAlias(const char* name);
    int32_t GetAliasQuantity() const { return mAliases.GetQuantity(); }
    const char* GetAlias(int32_t index) const;

    // The record registered under the name, or null, without logging.
    static const Rtti* Find(const String& name);

    // Iterates the name map (bucket order, then chain order); null at the end.
    // The iteration state lives in the map, so one iteration runs at a time.
    static const Rtti* FirstRegistered();
    static const Rtti* NextRegistered();

    // Class attributes: declarations of this record in declaration order. A
    // declaration whose name or index this record already uses, or whose name a
    // base uses, is refused with an error line. The record owns its declarations.
    bool AddClassAttribute(ClassAttributeDeclaration* declaration);
    // Adds the declaration or, when refused, deletes it.
    bool DeclareClassAttribute(ClassAttributeDeclaration* declaration);
    // This record's declarations, then its bases'; exact name comparison.
    const ClassAttributeDeclaration* FindClassAttribute(const String& name) const;
    int32_t GetClassAttributeQuantity() const { return mClassAttributes.GetQuantity(); }
    // This record's declaration at the clamped index; null when it has none.
    const ClassAttributeDeclaration* GetClassAttribute(int32_t index) const;
    // The base's full list, then this record's names; built on the first call.
    const Array<String>& GetAllClassAttributeNames() const;

    // Script methods (core/objects/ScriptMethod.h defines these templates): declares a
    // native function with object (its first parameter) or without one.
    template <class Function> void RegisterMethod(Function function, const char* signature);
    template <class Function> void RegisterStaticMethod(Function function, const char* signature);
    void AddScriptMethod(ScriptMethod* method) { mMethods.Append(method); }
    int32_t GetMethodQuantity() const { return mMethods.GetQuantity(); }
    // This record's method at the clamped index; null when it has none.
    ScriptMethod* GetMethod(int32_t index) const;

    ScriptCallback* GetJavaFactory() const { return mJavaFactory; }
    void SetJavaFactory(ScriptCallback* callback) { mJavaFactory = callback; }

private:
    friend class RttiNumbering;

    const char* mName;
    Array<const char*> mAliases;
    const Rtti* mBase;
    Array<ClassAttributeDeclaration*> mClassAttributes;
    Array<ScriptMethod*> mMethods;
    ScriptCallback* mJavaFactory;
    // Built on first request by the attribute layer, owned by the record.
    mutable Array<String>* mAllAttributeNames;

    // Position in a pre-order walk of the record tree and the last position in
    // this record's subtree, so that IsDerived is two comparisons. Records are
    // built in link order (a subclass may come before its base), so the walk is
    // redone lazily whenever the set of records has changed.
    mutable int32_t mTreeIndex;
    mutable int32_t mTreeLast;
    mutable int32_t mDepth;
    // All records, also those whose name was already taken, in one list.
    Rtti* mNextRecord;

    void Initialize(std::initializer_list<const char*> aliases);
    void ReleaseAttributeData();
};

// The record registered under the name, or null; a miss logs the name and
// every registered name.
const Rtti* FindRtti(const String& name);

} // namespace Ro3

// Declares a class's static type record and its GetType override; put it first in
// the class body. The record is defined in the source file with RO3_IMPLEMENT_RTTI.
#define RO3_DECLARE_RTTI                                                                                   \
public:                                                                                                    \
    static ::Ro3::Rtti TYPE;                                                                               \
    const ::Ro3::Rtti& GetType() const override { return TYPE; }

// Defines Class::TYPE named `name` whose base record is BaseClass::TYPE. The base
// record is the one the type tree shows, which may differ from the C++ base.
#define RO3_IMPLEMENT_RTTI(Class, name, BaseClass) ::Ro3::Rtti Class::TYPE(name, &BaseClass::TYPE)
