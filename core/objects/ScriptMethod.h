#pragma once
// Script methods: native functions that classes expose to script code, each with
// a signature text parsed against the script type table. Script code calls them
// with a list of 32-bit argument words; a typed call thunk generated from the
// native function's own parameter types turns the words into arguments.
//
// Argument words, by script type: "bool" and "int" one word; "float" one word
// holding the float's bits; "double" two words, low word first; "String",
// "Ro3.Object" (and every class name) and "Ro3.Vector3f" one word holding a
// handle from ScriptHandles, since addresses do not fit a word. Words 0 and 1 of
// a call are reserved; the arguments start at word 2.
//
// Results, by kind: 0 nothing; 1 a 32-bit integer stored at result; 2 a float
// (4 bytes) or double (8 bytes) stored at result; 3 the native writes into the
// caller's storage, whose address is what result points at: a String, an object
// pointer holding a reference that the caller releases, or three floats.
#include "core/containers/Array.h"
#include "core/objects/Object.h"
#include "core/objects/Rtti.h"
#include "core/objects/ScriptTypes.h"
#include "core/text/String.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Ro3 {

class MethodArgument {
public:
    ScriptTypeRef type;
    String name;
};

class MethodSignature {
public:
    // Parses the text; a failure is reported and what was stored before stays.
    explicit MethodSignature(const String& text);

    const String& GetText() const { return mText; }
    const String& GetName() const { return mName; }
    const ScriptTypeRef& GetReturnType() const { return mReturnType; }
    int32_t GetArgumentQuantity() const { return mArguments.GetQuantity(); }
    // The argument at the clamped index; null when there are none.
    const MethodArgument* GetArgument(int32_t index) const { return mArguments.At(index); }
    bool IsValid() const { return mValid; }
    // Words the arguments take in a call (without the two reserved words).
    int32_t GetArgumentWords() const;
    int32_t GetReturnKind() const;

private:
    bool Parse();

    String mText;
    String mName;
    ScriptTypeRef mReturnType;
    Array<MethodArgument> mArguments{0, 1};
    bool mValid;
};

// Decodes the argument words and calls the native function; result is the
// caller's result pointer as Invoke received it.
using ScriptThunk = void (*)(void (*function)(), Object* object, const uint32_t* words, void* result);

class ScriptMethod {
public:
    int32_t id = 0;
    // The native function, as an untyped address; the thunk knows its real type.
    void (*function)() = nullptr;
    ScriptThunk thunk = nullptr;
    bool isStatic = false;
    // The record the method was declared on; a method with object needs one of it.
    const Rtti* owner = nullptr;
    bool scriptImplemented = false;
    int32_t interfaceId = -1;
    MethodSignature* signature = nullptr;
    void* bridgeData = nullptr;
    // What the native's C++ parameters take and how it returns.
    int32_t nativeWords = 0;
    int32_t nativeKind = SCRIPT_KIND_NONE;

    ~ScriptMethod();

    // Calls the native with the words from word 2 on; false (and nothing called)
    // when the kind is not the method's, the words are too few or a method with
    // object gets none.
    bool Invoke(Object* object, const uint32_t* words, int32_t wordCount, void* result, int32_t kind) const;
};

class ScriptMethodTable {
public:
    static ScriptMethod* At(int32_t id);
    static int32_t GetQuantity();
    static ScriptMethod* FindByFunction(void (*function)());
    // Declares the method on the record unless the function is declared already.
    static ScriptMethod* Declare(Rtti& type, void (*function)(), ScriptThunk thunk, bool isStatic,
                                 const char* signature, int32_t nativeWords, int32_t nativeKind);
};

// Handles for addresses passed in argument words: 0 stands for null.
class ScriptHandles {
public:
    static uint32_t Add(const void* address);
    static void* Get(uint32_t handle);
    static void Remove(uint32_t handle);
};

namespace ScriptCall {

// How one C++ parameter type is passed: words taken and decoding.
template <class T, class Enable = void> struct Argument;

template <> struct Argument<int32_t> {
    static constexpr int32_t kWords = 1;
    static int32_t Decode(const uint32_t* words) { return static_cast<int32_t>(words[0]); }
};
template <> struct Argument<uint32_t> {
    static constexpr int32_t kWords = 1;
    static uint32_t Decode(const uint32_t* words) { return words[0]; }
};
template <> struct Argument<bool> {
    static constexpr int32_t kWords = 1;
    static bool Decode(const uint32_t* words) { return words[0] != 0; }
};
template <> struct Argument<float> {
    static constexpr int32_t kWords = 1;
    static float Decode(const uint32_t* words)
    {
        float value;
        std::memcpy(&value, words, 4);
        return value;
    }
};
template <> struct Argument<double> {
    static constexpr int32_t kWords = 2;
    static double Decode(const uint32_t* words)
    {
        const uint64_t bits = static_cast<uint64_t>(words[0]) | (static_cast<uint64_t>(words[1]) << 32);
        double value;
        std::memcpy(&value, &bits, 8);
        return value;
    }
};
template <> struct Argument<const char*> {
    static constexpr int32_t kWords = 1;
    static const char* Decode(const uint32_t* words)
    {
        const char* text = static_cast<const char*>(ScriptHandles::Get(words[0]));
        return text != nullptr ? text : "";
    }
};
// Objects: a handle of the object; an object of another type arrives as null.
template <class T> struct Argument<T*, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static constexpr int32_t kWords = 1;
    static T* Decode(const uint32_t* words)
    {
        Object* object = static_cast<Object*>(ScriptHandles::Get(words[0]));
        return object != nullptr && object->IsDerived(T::TYPE) ? static_cast<T*>(object) : nullptr;
    }
};

// Result storage parameters (kind 3): the native writes its result there.
template <class T> struct IsResultStorage : std::false_type {};
template <> struct IsResultStorage<String*> : std::true_type {};
template <> struct IsResultStorage<Object**> : std::true_type {};
template <> struct IsResultStorage<float*> : std::true_type {};

template <class R> constexpr int32_t ReturnKind()
{
    if constexpr (std::is_void_v<R>)
        return SCRIPT_KIND_NONE;
    else if constexpr (std::is_floating_point_v<R>)
        return SCRIPT_KIND_FLOATING;
    else
        return SCRIPT_KIND_INTEGER;
}

template <class R> void StoreResult(R value, void* result)
{
    if constexpr (std::is_same_v<R, float> || std::is_same_v<R, double>) {
        std::memcpy(result, &value, sizeof(R));
    } else {
        const int32_t word = static_cast<int32_t>(value);
        std::memcpy(result, &word, 4);
    }
}

// A native's parameters are, in order: the object (methods with object), the
// result storage (kind 3 results), then the script arguments.
template <bool WithObject, class F> struct Native;

template <bool WithObject, class R, class... P> struct Native<WithObject, R (*)(P...)> {
    using Function = R (*)(P...);
    using Parameters = std::tuple<P...>;
    static constexpr size_t kCount = sizeof...(P);
    static constexpr size_t kStorageIndex = WithObject ? 1 : 0;

    template <size_t I> using Parameter = std::tuple_element_t<I, Parameters>;

    static constexpr bool HasStorage()
    {
        if constexpr (kStorageIndex < kCount)
            return IsResultStorage<Parameter<kStorageIndex>>::value;
        else
            return false;
    }
    static constexpr size_t kFirstArgument = kStorageIndex + (HasStorage() ? 1 : 0);

    template <size_t I> static constexpr int32_t ParameterWords()
    {
        if constexpr (I < kFirstArgument)
            return 0;
        else
            return Argument<Parameter<I>>::kWords;
    }
    template <size_t... I> static constexpr std::array<int32_t, kCount + 1> Offsets(std::index_sequence<I...>)
    {
        std::array<int32_t, kCount + 1> offsets{};
        const int32_t words[] = {ParameterWords<I>()..., 0};
        for (size_t i = 0; i < kCount; ++i)
            offsets[i + 1] = offsets[i] + words[i];
        return offsets;
    }
    static constexpr std::array<int32_t, kCount + 1> kOffsets = Offsets(std::index_sequence_for<P...>{});

    static constexpr int32_t Words() { return kOffsets[kCount]; }
    static constexpr int32_t kKind = HasStorage() ? SCRIPT_KIND_REFERENCE : ReturnKind<R>();

    template <size_t I> static Parameter<I> Value(Object* object, const uint32_t* words, void* result)
    {
        if constexpr (WithObject && I == 0)
            return static_cast<Parameter<I>>(object);
        else if constexpr (HasStorage() && I == kStorageIndex)
            return *static_cast<Parameter<I>*>(result);
        else
            return Argument<Parameter<I>>::Decode(words + kOffsets[I]);
    }

    template <size_t... I>
    static void Call(Function function, Object* object, const uint32_t* words, void* result, std::index_sequence<I...>)
    {
        (void)object;
        (void)words;
        if constexpr (std::is_void_v<R>) {
            function(Value<I>(object, words, result)...);
        } else {
            StoreResult<R>(function(Value<I>(object, words, result)...), result);
        }
    }

    static void Thunk(void (*untyped)(), Object* object, const uint32_t* words, void* result)
    {
        Call(reinterpret_cast<Function>(untyped), object, words, result, std::index_sequence_for<P...>{});
    }
};

} // namespace ScriptCall

template <class Function> void Rtti::RegisterMethod(Function function, const char* signature)
{
    using Native = ScriptCall::Native<true, Function>;
    ScriptMethodTable::Declare(*this, reinterpret_cast<void (*)()>(function), &Native::Thunk, false, signature,
                               Native::Words(), Native::kKind);
}

template <class Function> void Rtti::RegisterStaticMethod(Function function, const char* signature)
{
    using Native = ScriptCall::Native<false, Function>;
    ScriptMethodTable::Declare(*this, reinterpret_cast<void (*)()>(function), &Native::Thunk, true, signature,
                               Native::Words(), Native::kKind);
}

} // namespace Ro3
