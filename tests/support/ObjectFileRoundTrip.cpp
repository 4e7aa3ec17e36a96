/*
 * Moves objects through a Stream to bytes and back. The SaveObjects overloads and SaveOne end in
 * one routine, and LoadOne narrows LoadObjects to a single object.
 */
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

namespace Ro3Test {

std::vector<uint8_t> SaveObjects(const std::vector<Ro3::Object*>& topLevel, Ro3::Stream& stream)
{
    for (Ro3::Object* object : topLevel)
        stream.Insert(object);
    stream.RemoveAll();
    uint8_t* buffer = nullptr;
    int32_t size = 0;
    if (!stream.Save(buffer, size)) {
        ADD_FAILURE() << "the objects did not save";
        return {};
    }
    // The bytes are copied because the buffer Save hands out is released here with delete[].
    std::vector<uint8_t> bytes(buffer, buffer + size);
    delete[] buffer;
    return bytes;
}

std::vector<uint8_t> SaveObjects(const std::vector<Ro3::Object*>& topLevel)
{
    Ro3::Stream stream;
    return SaveObjects(topLevel, stream);
}

std::vector<uint8_t> SaveOne(Ro3::Object* object) { return SaveObjects({object}); }

LoadedObjects LoadObjects(const std::vector<uint8_t>& bytes)
{
    LoadedObjects result;
    Ro3::Stream stream;
    result.loaded = stream.Load(bytes.data(), static_cast<int32_t>(bytes.size()));
    // A failed load leaves linked false and topLevel empty.
    if (!result.loaded)
        return result;
    result.linked = stream.LinkOnly();
    // Objects are gathered even when linking failed, so callers must check linked too. The Ptrs
    // are taken before the local stream goes.
    for (int32_t i = 0; i < stream.GetTopLevelQuantity(); ++i)
        result.topLevel.emplace_back(stream.GetTopLevel(i));
    return result;
}

Ro3::Ptr<Ro3::Object> LoadOne(const std::vector<uint8_t>& bytes)
{
    LoadedObjects loaded = LoadObjects(bytes);
    if (!loaded.loaded || !loaded.linked || loaded.topLevel.size() != 1)
        return Ro3::Ptr<Ro3::Object>();
    return loaded.topLevel[0];
}

} // namespace Ro3Test
