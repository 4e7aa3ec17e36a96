#pragma once
// Object file round trips for tests: objects saved to bytes, bytes loaded and
// linked back. A save that fails is reported as a test failure, since every
// caller means to save.
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/objects/Stream.h"

#include <cstdint>
#include <vector>

namespace Ro3Test {

// Saves the objects (the first ones given are the top-level ones) with the
// stream, which keeps what it gathered for the caller to look at; empty when
// the save fails.
std::vector<uint8_t> SaveObjects(const std::vector<Ro3::Object*>& topLevel, Ro3::Stream& stream);
std::vector<uint8_t> SaveObjects(const std::vector<Ro3::Object*>& topLevel);
std::vector<uint8_t> SaveOne(Ro3::Object* object);

struct LoadedObjects {
    bool loaded = false;
    bool linked = false;
    std::vector<Ro3::Ptr<Ro3::Object>> topLevel;
};

// Loads and links bytes; the top-level objects outlive the stream.
LoadedObjects LoadObjects(const std::vector<uint8_t>& bytes);

// The one top-level object of the bytes; null when the load or the link fails
// or the file does not hold exactly one top-level object.
Ro3::Ptr<Ro3::Object> LoadOne(const std::vector<uint8_t>& bytes);

// The object as a T, or null when it is none.
template <class T> T* As(const Ro3::Ptr<Ro3::Object>& object)
{
    return object && object->IsDerived(T::TYPE) ? static_cast<T*>(object.Get()) : nullptr;
}

} // namespace Ro3Test
