// Object copies and objects packed into text: both go through the object file,
// so whatever an object saves and loads is what a copy holds.
#include "core/codecs/Base64.h"
#include "core/codecs/CompressedBlob.h"
#include "core/containers/BufferCopy.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/objects/Stream.h"
#include "core/objects/StreamGroup.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace Ro3 {

Ptr<Object> Object::Copy()
{
    // The root stream lets go of this object when it loads the copy; the
    // caller's object must outlive that.
    Ptr<Object> self(this);
    StreamGroup group("ROOT");
    group.InsertRoot(this);
    Stream* root = group.GetStream(group.GetRootName());
    root->RemoveAll();
    group.CollectParts();
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    Ptr<Object> copy;
    // Linked against the group, the copy's external references resolve to the
    // very objects the collected parts hold: they are shared, not copied.
    if (root->Save(bytes, size) && root->Load(bytes, size) && root->LinkAll(group))
        copy = root->GetTopLevel(0);
    delete[] bytes;
    return copy;
}

Ptr<Object> Object::CopyList(bool markNames)
{
    Ptr<Object> self(this);
    StreamGroup source("OBJECT-ROOT");
    source.InsertRoot(this);
    source.CollectParts();

    // The second group discovers the parts from the loaded bytes in the order
    // the first one collected them; each part is saved under the name the
    // second group asks for next, so the two cannot drift apart.
    StreamGroup target("OBJECT-ROOT");
    String partName = target.GetRootName();
    while (!partName.IsEmpty()) {
        Stream* stream = source.GetStream(partName);
        uint8_t* bytes = nullptr;
        int32_t size = 0;
        if (stream == nullptr || !stream->Save(bytes, size))
            return Ptr<Object>();
        const bool loaded = target.LoadPart(bytes, size, partName);
        delete[] bytes;
        if (!loaded)
            return Ptr<Object>();
    }
    if (!target.LinkAll())
        return Ptr<Object>();

    if (markNames) {
        for (int32_t part = 0; part < source.GetPartQuantity(); ++part) {
            Stream* stream = target.GetStream(source.GetPartName(part));
            if (stream == nullptr)
                continue;
            for (int32_t i = 0; i < stream->GetOrderedQuantity(); ++i) {
                Object* object = stream->GetOrdered(i);
                if (!object->GetName().IsEmpty())
                    object->SetName(object->GetName() + "#");
            }
        }
    }
    return Ptr<Object>(target.GetRootObject(0));
}

String Object::SaveToString(int32_t tag)
{
    Ptr<Object> self(this);
    Stream stream;
    stream.Insert(this);
    stream.RemoveAll();
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    if (!stream.Save(bytes, size))
        return String();
    if (size > std::numeric_limits<int32_t>::max() - 4) {
        delete[] bytes;
        return String();
    }
    std::vector<uint8_t> tagged(static_cast<size_t>(size) + 4);
    CopyToBuffer4(&tag, 1, tagged.data());
    std::copy(bytes, bytes + size, tagged.begin() + 4);
    delete[] bytes;
    const Array<uint8_t> blob = PackBlobBytes(tagged.data(), static_cast<int32_t>(tagged.size()));
    if (blob.GetQuantity() == 0)
        return String();
    return Base64EncodeArray(blob);
}

Ptr<Object> Object::LoadFromString(const String& text, int32_t tag, const std::vector<const Rtti*>& allowedTypes)
{
    // An empty text is a value never stored (a new player's appearance), not
    // a damaged one: there is nothing to unpack and nothing to complain about.
    if (text.IsEmpty())
        return Ptr<Object>();
    const Array<uint8_t> data = UnpackBlob(Base64Decode(text));
    if (data.GetQuantity() < 4)
        return Ptr<Object>();
    const uint8_t* bytes = data.GetElements();
    int32_t stored = 0;
    CopyFromBuffer4(bytes, 1, &stored);
    if (stored != tag)
        return Ptr<Object>();
    Stream stream;
    stream.SetAllowedTypes(allowedTypes);
    if (!stream.Load(bytes + 4, data.GetQuantity() - 4) || !stream.LinkOnly())
        return Ptr<Object>();
    return Ptr<Object>(stream.GetTopLevel(0));
}

} // namespace Ro3
