/*
 * Creates, changes, connects and destroys the parameter records behind the runtime's handles. The
 * setters look a record up with UseParameter, check the input and store the value in the record;
 * they make no OpenGL call themselves. Values stored for a program's parameters go out when
 * Activate hands that program's list to PushValues, so they belong before the BindProgram that is
 * to use them. A call refused through Fail leaves the record as it was.
 */
#include "platform/shaders/GlslShaderRuntime.h"

#include "platform/shaders/GlslShaderRuntimeRecords.h"

namespace Ro3 {

// ---- Parameters

ShaderRuntime::Handle GlslShaderRuntime::NewParameter(Handle owner, const std::string& name, ShaderValueType type,
                                                      const std::string& typeName,
                                                      ShaderParameterClass parameterClass)
{
    // Programs take their handles from this same counter, so the two kinds of record do not share
    // numbers.
    const Handle handle = mNextHandle++;
    auto parameter = std::make_unique<Parameter>();
    parameter->owner = owner;
    parameter->name = name;
    parameter->type = type;
    parameter->typeName = typeName;
    parameter->parameterClass = parameterClass;
    mParameters[handle] = std::move(parameter);
    return handle;
}

ShaderParameterResource GlslShaderRuntime::GetParameterResource(Handle parameter)
{
    ShaderParameterResource resource;
    Parameter* found = UseParameter(parameter);
    if (found == nullptr)
        return resource;
    const bool sampler = found->parameterClass == ShaderParameterClass::Sampler;
    // The sampler test comes first, then objects; plain values, structs and arrays all answer
    // "uniform". A sampler at location 3 thus yields "texunit" with index 3.
    resource.resource = sampler ? "texunit" : found->parameterClass == ShaderParameterClass::Object ? "none" : "uniform";
    resource.name = found->name;
    resource.index = found->location;
    resource.baseResource = resource.resource;
    return resource;
}

void GlslShaderRuntime::SetFloats(Handle parameter, const float* values, int32_t count)
{
    Parameter* found = UseParameter(parameter);
    if (found == nullptr)
        return;
    if (count < 0 || (count > 0 && values == nullptr) || count > 16) {
        Fail("invalid value count " + std::to_string(count) + " for '" + found->name + "'");
        return;
    }
    // The numbers are copied, so the caller's array may go away after the call. A count of 0
    // passes even with a null pointer and leaves an empty list that still counts as a value.
    found->floats.assign(values, values + count);
    found->hasValue = true;
}

void GlslShaderRuntime::SetInt(Handle parameter, int32_t value)
{
    Parameter* found = UseParameter(parameter);
    if (found == nullptr)
        return;
    found->ints.assign(1, value);
    found->hasValue = true;
}

void GlslShaderRuntime::SetArraySize(Handle parameter, int32_t size)
{
    Parameter* found = UseParameter(parameter);
    if (found == nullptr)
        return;
    if (found->parameterClass != ShaderParameterClass::Array) {
        Fail("'" + found->name + "' is not an array");
        return;
    }
    // Arrays of GLSL have the size the program declares; a smaller size only
    // leaves the last elements unused.
    if (size < 0 || size > static_cast<int32_t>(found->elements.size())) {
        Fail("array size " + std::to_string(size) + " is above the " + std::to_string(found->elements.size()) +
             " elements of '" + found->name + "'");
        return;
    }
    // The elements and their handles stay: with 8 elements and a size of 3, GetArrayElement still
    // answers index 7.
    found->arraySize = size;
}

ShaderRuntime::Handle GlslShaderRuntime::GetArrayElement(Handle parameter, int32_t index)
{
    Parameter* found = UseParameter(parameter);
    if (found == nullptr)
        return 0;
    if (index < 0 || index >= static_cast<int32_t>(found->elements.size())) {
        Fail("index " + std::to_string(index) + " is outside the array '" + found->name + "'");
        return 0;
    }
    return found->elements[static_cast<size_t>(index)];
}

void GlslShaderRuntime::ConnectParameter(Handle from, Handle to)
{
    Parameter* source = UseParameter(from);
    Parameter* target = source == nullptr ? nullptr : UseParameter(to);
    if (target == nullptr)
        return;
    if (from == to) {
        Fail("a parameter cannot be connected to itself");
        return;
    }
    // Only the handle is kept, not a copy of the value, and a second connection replaces the
    // first.
    target->source = from;
}

void GlslShaderRuntime::DisconnectParameter(Handle parameter)
{
    Parameter* found = UseParameter(parameter);
    if (found != nullptr)
        found->source = 0;
}

void GlslShaderRuntime::DestroyParameterTree(Handle parameter)
{
    auto found = mParameters.find(parameter);
    if (found == mParameters.end())
        return;
    // The list is copied because the erase below frees the record that holds it.
    const std::vector<Handle> elements = found->second->elements;
    mParameters.erase(found);
    for (Handle element : elements)
        DestroyParameterTree(element);
    // Other parameters may still be connected to this one; clearing their source keeps them from
    // pointing at a handle that is gone.
    for (auto& [handle, other] : mParameters)
        if (other->source == parameter)
            other->source = 0;
}

void GlslShaderRuntime::DestroyParameter(Handle parameter)
{
    Parameter* found = UseParameter(parameter);
    if (found == nullptr)
        return;
    // Parameters of programs and effects go with them.
    if (found->owner != 0) {
        Fail("'" + found->name + "' belongs to a program or effect");
        return;
    }
    DestroyParameterTree(parameter);
}

} // namespace Ro3
