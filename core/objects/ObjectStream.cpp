// Object's object-file operations: its own part of a record (type name, id,
// name), its registration for saving and its link step.
#include "core/objects/Object.h"

#include "core/objects/ObjectTrace.h"
#include "core/objects/Stream.h"

#include <cstring>

namespace Ro3 {

void Object::Save(Stream& stream)
{
    const char* typeName = GetType().GetName();
    const int32_t length = static_cast<int32_t>(std::strlen(typeName));
    stream.Write4(length);
    stream.WriteBytes(length, typeName);
    stream.WritePointer(this);
    stream.WriteString(mName);
}

void Object::Load(Stream& stream, StreamLink& link)
{
    if (stream.GetEnd() == 0)
        return;
    uint32_t id = 0;
    stream.Read4(id);
    stream.EnterLoaded(id, this, link);
    // Read into the name itself: SetName then assigns the name to itself,
    // which copies nothing, and an override still sees the new name. A
    // loaded file names every object, and a copy would cost each one another
    // allocation.
    stream.ReadString(mName);
    SetName(mName);
    RO3_OBJECT_TRACE(" loaded object '%s', hash = %X", mName.GetText(), id);
    if (stream.GetVersion() < StreamVersion(1, 2)) {
        int32_t dropped = 0;
        stream.Read4(dropped);
    }
}

int32_t Object::GetDiskUsed(const Stream& stream) const
{
    const int32_t fixed = stream.GetVersion() < StreamVersion(1, 2) ? 16 : 12;
    return static_cast<int32_t>(std::strlen(GetType().GetName())) + mName.GetLength() + fixed;
}

bool Object::Register(Stream& stream, Object* context, const char* referenceText)
{
    if (referenceText != nullptr) {
        // An object of another file: it is named, not saved, and nothing it
        // owns or references is registered here.
        stream.RegisterExternal(this, referenceText);
        return false;
    }
    if (!stream.RegisterObject(this))
        return false;
    RegisterAttributes(stream, context, referenceText);
    stream.AppendOrdered(this);
    return true;
}

void Object::Link(Stream& stream, StreamLink& link) { LinkClassAttributes(stream, link); }

void Object::OnLinked() {}

} // namespace Ro3
