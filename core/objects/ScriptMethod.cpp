/*
 * Parses signature texts, keeps the registry of declared native functions and calls them through
 * their thunks. Declare parses a text such as "int add(int a)" with MethodSignature, then stores
 * the method in its record, in a list indexed by id and in a map keyed by function address. Invoke
 * checks a call against the word count and kind taken from the native's C++ type, not from the
 * text, before it runs the thunk. ScriptHandles maps 32-bit handles to addresses under its own
 * lock. Parsing looks type names up, so the script type table must be filled before methods are
 * declared.
 */
#include "core/objects/ScriptMethod.h"

#include "core/containers/HashTable.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"

#include <mutex>
#include <vector>

namespace Ro3 {

namespace {
// The pointer is returned by reference so that Declare can create the list on first use; until
// then the readers treat null as an empty table.
Array<ScriptMethod*>*& Methods()
{
    static Array<ScriptMethod*>* methods = nullptr;
    return methods;
}

HashTable<void*, ScriptMethod*>*& MethodsByFunction()
{
    static HashTable<void*, ScriptMethod*>* map = nullptr;
    return map;
}

void* AddressOf(void (*function)()) { return reinterpret_cast<void*>(function); }

// Splits at blanks; a run of blanks between words is one separator, while a
// blank at the very start or end gives an empty part.
Array<String> SplitAtBlanks(const String& text)
{
    Array<String> parts(0, 1);
    Tokenize(parts, text, ' ', true, 0);
    return parts;
}

std::mutex gHandleLock;
// Handle n lives in slot n - 1, which leaves 0 free to mean null. A null slot marks a removed
// handle that waits in gFreeHandles.
std::vector<const void*> gHandles;
std::vector<uint32_t> gFreeHandles;
} // namespace

MethodSignature::MethodSignature(const String& text) : mText(text), mValid(false)
{
    mValid = Parse();
    if (!mValid)
        LogError("parsing signature %s failed", text.GetText());
}

bool MethodSignature::Parse()
{
    const int32_t open = mText.Find('(');
    const int32_t close = mText.Find(')');
    if (open < 0 || close < 0 || close < open)
        return false;
    // Mid takes the last index, not a length: in "int add(int a)" the bracket is at 7, so 0 to 6
    // gives "int add".
    const Array<String> head = SplitAtBlanks(mText.Mid(0, open - 1));
    // A blank before the bracket, as in "int add (int a)", yields a third, empty part and fails
    // the parse.
    if (head.GetQuantity() != 2)
        return false;
    const ScriptTypeRef returnType = ScriptTypeTable::FindByName(head[0]);
    if (!returnType.IsValid()) {
        LogError("Return type %s unknown", head[0].GetText());
        return false;
    }
    // Stored before the arguments are parsed, so a signature that fails later still has a name for
    // the log lines of Invoke.
    mReturnType = returnType;
    mName = head[1];
    if (close == open + 1)
        return true;
    const String argumentText = mText.Mid(open + 1, close - 1);
    Array<String> parts(0, 1);
    Tokenize(parts, argumentText, ',', false, 0);
    if (parts.GetQuantity() == 0)
        return true;
    mArguments.SetQuantity(parts.GetQuantity());
    for (int32_t i = 0; i < parts.GetQuantity(); ++i) {
        String trimmed;
        // In "int a, int b" the second piece starts with a blank, which would split into three
        // parts if it were not trimmed.
        TrimBlanks(trimmed, parts[i]);
        const Array<String> words = SplitAtBlanks(trimmed);
        if (words.GetQuantity() != 2) {
            LogError("Could not parse argument '%s'", parts[i].GetText());
            return false;
        }
        const ScriptTypeRef type = ScriptTypeTable::FindByName(words[0]);
        if (!type.IsValid()) {
            LogError("Argument type '%s' unknown", words[0].GetText());
            return false;
        }
        mArguments[i].type = type;
        mArguments[i].name = words[1];
    }
    return true;
}

int32_t MethodSignature::GetArgumentWords() const
{
    int32_t words = 0;
    for (const MethodArgument& argument : mArguments)
        if (const ScriptType* type = ScriptTypeTable::At(argument.type.index))
            words += type->size;
    return words;
}

int32_t MethodSignature::GetReturnKind() const
{
    const ScriptType* type = ScriptTypeTable::At(mReturnType.index);
    // The IsValid test is needed because At clamps: an unset return type, index -1, would
    // otherwise report the kind of entry 0.
    return type != nullptr && mReturnType.IsValid() ? type->kind : SCRIPT_KIND_NONE;
}

ScriptMethod::~ScriptMethod() { delete signature; }

bool ScriptMethod::Invoke(Object* object, const uint32_t* words, int32_t wordCount, void* result, int32_t kind) const
{
    const char* name = signature != nullptr ? signature->GetName().GetText() : "";
    if (kind < SCRIPT_KIND_NONE || kind > SCRIPT_KIND_REFERENCE)
        return false;
    if (kind != nativeKind) {
        LogError("ScriptMethod::Invoke: %s returns kind %d, called for kind %d", name, nativeKind, kind);
        return false;
    }
    // Words 0 and 1 are reserved, so a native taking an int and a double (1 + 2 words) needs a
    // wordCount of at least 5. Extra words are ignored, and a null list passes only when the
    // native takes no words.
    if (wordCount - 2 < nativeWords || (nativeWords > 0 && words == nullptr)) {
        LogError("ScriptMethod::Invoke: %s takes %d argument words, called with %d", name, nativeWords,
                 wordCount - 2);
        return false;
    }
    if (kind != SCRIPT_KIND_NONE && result == nullptr) {
        LogError("ScriptMethod::Invoke: %s needs result storage", name);
        return false;
    }
    // The thunk casts the object to the native's first parameter type without a check, so its type
    // has to be tested here. A null owner accepts any object.
    if (!isStatic && (object == nullptr || (owner != nullptr && !object->IsDerived(*owner)))) {
        LogError("ScriptMethod::Invoke: %s needs an object of type %s", name,
                 owner != nullptr ? owner->GetName() : "Ro3.Object");
        return false;
    }
    thunk(function, object, words != nullptr ? words + 2 : nullptr, result);
    return true;
}

ScriptMethod* ScriptMethodTable::At(int32_t id)
{
    if (Methods() == nullptr)
        return nullptr;
    ScriptMethod* const* method = Methods()->At(id);
    return method != nullptr ? *method : nullptr;
}

int32_t ScriptMethodTable::GetQuantity() { return Methods() != nullptr ? Methods()->GetQuantity() : 0; }

ScriptMethod* ScriptMethodTable::FindByFunction(void (*function)())
{
    if (MethodsByFunction() == nullptr)
        return nullptr;
    ScriptMethod** method = MethodsByFunction()->Find(AddressOf(function));
    return method != nullptr ? *method : nullptr;
}

ScriptMethod* ScriptMethodTable::Declare(Rtti& type, void (*function)(), ScriptThunk thunk, bool isStatic,
                                         const char* signatureText, int32_t nativeWords, int32_t nativeKind)
{
    // A function is declared once: a second call, even for another record, returns the first
    // method and adds nothing to that record.
    if (ScriptMethod* existing = FindByFunction(function))
        return existing;
    if (Methods() == nullptr) {
        Methods() = new Array<ScriptMethod*>(0, 1);
        MethodsByFunction() = new HashTable<void*, ScriptMethod*>(128);
    }
    ScriptMethod* method = new ScriptMethod();
    // The id is the position that Append gives the method below. Methods are not removed from the
    // list, so an id stays valid.
    method->id = Methods()->GetQuantity();
    method->function = function;
    method->thunk = thunk;
    method->isStatic = isStatic;
    method->owner = &type;
    method->nativeWords = nativeWords;
    method->nativeKind = nativeKind;
    method->signature = new MethodSignature(signatureText != nullptr ? signatureText : "");
    // A signature that disagrees with the native's own parameters would make the
    // script side lay out words the native does not read.
    if (method->signature->IsValid() &&
        (method->signature->GetArgumentWords() != nativeWords || method->signature->GetReturnKind() != nativeKind))
        LogError("Rtti::RegisterMethod: signature %s does not match its native function (%d words, kind %d)",
                 signatureText, nativeWords, nativeKind);
    type.AddScriptMethod(method);
    Methods()->Append(method);
    MethodsByFunction()->Insert(AddressOf(function), method);
    return method;
}

uint32_t ScriptHandles::Add(const void* address)
{
    if (address == nullptr)
        return 0;
    std::lock_guard<std::mutex> guard(gHandleLock);
    // The handle released last is reused first, so an old copy of a removed handle can come to
    // name another address.
    if (!gFreeHandles.empty()) {
        const uint32_t handle = gFreeHandles.back();
        gFreeHandles.pop_back();
        gHandles[handle - 1] = address;
        return handle;
    }
    gHandles.push_back(address);
    return static_cast<uint32_t>(gHandles.size());
}

void* ScriptHandles::Get(uint32_t handle)
{
    std::lock_guard<std::mutex> guard(gHandleLock);
    if (handle == 0 || handle > gHandles.size())
        return nullptr;
    return const_cast<void*>(gHandles[handle - 1]);
}

void ScriptHandles::Remove(uint32_t handle)
{
    std::lock_guard<std::mutex> guard(gHandleLock);
    // The null test stops a second Remove from queueing the same handle twice, which would let two
    // Add calls share one slot.
    if (handle == 0 || handle > gHandles.size() || gHandles[handle - 1] == nullptr)
        return;
    gHandles[handle - 1] = nullptr;
    gFreeHandles.push_back(handle);
}

} // namespace Ro3
