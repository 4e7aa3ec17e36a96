#pragma once
// The stored parts both shadow meshes and both of their controllers share:
// the two caster references of a mesh, and a controller's light, sources
// and ground. Templates over the source type (lockable or plain meshes).
#include "core/objects/Ptr.h"
#include "core/objects/Stream.h"
#include "scene/generated/ShadowProjector.h"
#include "scene/Light.h"
#include "scene/Spatial.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

namespace ShadowRecords {

// Reads count stored references for Link.
inline void ReadIds(Stream& stream, StreamLink& link, int32_t count)
{
    uint32_t id = 0;
    for (int32_t i = 0; i < count; ++i) {
        stream.Read4(id);
        link.Add(id);
    }
}

template <class G> void LinkCaster(Stream& stream, StreamLink& link, Ptr<G>& geometry, Ptr<Spatial>& node)
{
    link.LinkNext(stream, geometry);
    link.LinkNext(stream, node);
}

inline void RegisterCaster(Stream& stream, Object* owner, const char* referenceText, Object* geometry, Object* node)
{
    stream.RegisterReference(geometry, owner, referenceText);
    stream.RegisterReference(node, owner, referenceText);
}

inline void SaveCaster(Stream& stream, Object* geometry, Object* node)
{
    stream.WritePointer(geometry);
    stream.WritePointer(node);
}

// A controller's references: the light, the source count (checked against
// what the record holds) with one reference each, then the ground.
inline bool ReadSourceIds(Stream& stream, StreamLink& link, int32_t& sourcesToLink, const char* what)
{
    ReadIds(stream, link, 1);
    int32_t count = 0;
    if (!stream.ReadCount(count, 4, what))
        return false;
    sourcesToLink = count;
    ReadIds(stream, link, count + 1);
    return true;
}

template <class S>
void LinkSources(Stream& stream, StreamLink& link, Ptr<Light>& light, std::vector<Ptr<S>>& sources,
                 int32_t& sourcesToLink, Ptr<ShadowGround>& ground)
{
    link.LinkNext(stream, light);
    sources.clear();
    for (int32_t i = 0; i < sourcesToLink; ++i) {
        Ptr<S> source;
        link.LinkNext(stream, source);
        if (source)
            sources.push_back(source);
    }
    sourcesToLink = 0;
    link.LinkNext(stream, ground);
}

template <class S>
void RegisterSources(Stream& stream, Object* owner, const char* referenceText, Light* light,
                     const std::vector<Ptr<S>>& sources, ShadowGround* ground)
{
    stream.RegisterReference(light, owner, referenceText);
    for (const Ptr<S>& source : sources)
        stream.RegisterReference(source.Get(), owner, referenceText);
    stream.RegisterReference(ground, owner, referenceText);
}

template <class S>
void SaveSources(Stream& stream, Light* light, const std::vector<Ptr<S>>& sources, ShadowGround* ground)
{
    stream.WritePointer(light);
    stream.Write4(static_cast<int32_t>(sources.size()));
    for (const Ptr<S>& source : sources)
        stream.WritePointer(source.Get());
    stream.WritePointer(ground);
}

// Whether the owner has let go of a source or the ground: only the
// controller (and, for the caster, the mesh) still holds it.
template <class S>
bool IsAnyReleased(const std::vector<Ptr<S>>& sources, const Object* caster, const ShadowGround* ground)
{
    if (ground != nullptr && ground->GetReferenceCount() == 1)
        return true;
    for (const Ptr<S>& source : sources) {
        const int32_t ours = source.Get() == caster ? 2 : 1;
        if (!source || source->GetReferenceCount() <= ours)
            return true;
    }
    return false;
}

} // namespace ShadowRecords

} // namespace Ro3
