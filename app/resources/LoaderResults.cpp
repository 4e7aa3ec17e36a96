/*
 * Takes objects out of a stream loader once its load has finished. Each function checks the loader
 * first, then the number of roots, then the type or index of the object it wants. The result is
 * held by its own pointer before the local loader reference goes.
 */
#include "app/resources/LoaderResults.h"

#include "core/objects/Rtti.h"
#include "core/system/Log.h"
#include "scene/Node.h"
#include "scene/Spatial.h"

namespace Ro3 {

namespace {

void LogNames(const Array<String>& names)
{
    for (const String& name : names)
        LogWarning("  ->%s", name.GetText());
}

// The roots are complete only once the load has finished; until then the
// worker thread may still be writing them.
int32_t LoadedCount(const StreamLoader& loader)
{
    return loader.IsLoaded() ? loader.GetRoots().GetQuantity() : 0;
}

} // namespace

Ptr<Spatial> GetSpatial(Ptr<StreamLoader> loader, const Array<String>& names)
{
    if (!loader) {
        LogWarning("GetSpatial failed, spLoader==NULL");
        return Ptr<Spatial>();
    }
    // Fetched early because the last warning is logged after the loader reference has been
    // dropped.
    const String filePath = loader->GetFilePath();
    if (!loader->IsLoaded() || loader->HasFailed()) {
        LogWarning("GetSpatial failed, loading error, file=%s", filePath.GetText());
        return Ptr<Spatial>();
    }
    if (LoadedCount(*loader) == 0) {
        LogWarning("GetSpatial failed, no Objects loaded, file=%s", filePath.GetText());
        return Ptr<Spatial>();
    }
    // A plain pointer is enough here: the loader's roots keep the object alive until the result is
    // held.
    Object* first = loader->GetRoots()[0].Get();
    Ptr<Spatial> found;
    if (first->IsDerived(Node::TYPE))
        found = static_cast<Node*>(first)->GetChildByPathRecursive(names, 0);
    else if (names.GetQuantity() == 0 && first->IsDerived(Spatial::TYPE))
        // A root that is no node has no children, but an empty path is itself.
        found = static_cast<Spatial*>(first);
    loader = nullptr;
    if (!found) {
        LogWarning("GetSpatial failed, file=%s", filePath.GetText());
        LogNames(names);
    }
    return found;
}

Ptr<Object> GetAnimation(Ptr<StreamLoader> loader, const Array<String>& names)
{
    if (!loader) {
        LogWarning("GetAnimation failed, spLoader==NULL");
        return Ptr<Object>();
    }
    const String filePath = loader->GetFilePath();
    if (LoadedCount(*loader) == 0) {
        LogWarning("GetAnimation failed, no Objects loaded, file=%s", filePath.GetText());
        return Ptr<Object>();
    }
    // Held by reference, since the loader is let go before the type is tested.
    Ptr<Object> first = loader->GetRoots()[0];
    loader = nullptr;
    // The type is looked up by name at run time; when no such record is found, the call ends in
    // the warning below.
    const Rtti* animation = Rtti::Find("Ro3.Animation");
    if (animation != nullptr && first->IsDerived(*animation))
        return first;
    LogWarning("GetAnimation failed, file=%s", filePath.GetText());
    LogNames(names);
    return Ptr<Object>();
}

Ptr<Object> GetObject(Ptr<StreamLoader> loader, int32_t index)
{
    if (!loader) {
        LogWarning("GetObject failed, spLoader==NULL");
        return Ptr<Object>();
    }
    // An unfinished load counts as 0 roots, so every index gives null, without a log line. With 3
    // roots, 0 to 2 pass while -1 and 3 give null.
    if (index < 0 || index >= LoadedCount(*loader))
        return Ptr<Object>();
    return loader->GetRoots()[index];
}

} // namespace Ro3
