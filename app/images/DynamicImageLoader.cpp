/*
 * Fetches an image from a dynamic definition and publishes it across threads. The creating
 * function queues the loader or runs it directly, and both ways end in Load. Readers go through
 * IsFinished before touching the image, so the atomic flag is the only synchronisation needed.
 */
#include "app/images/DynamicImageLoader.h"

#include "app/tasks/TaskManager.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(DynamicImageLoader, "Ro3.DynamicImageLoader", Object);

DynamicImageLoader::DynamicImageLoader(DynamicImageDefinition* definition)
    : mDefinition(definition), mFinished(false)
{
}

DynamicImageLoader::~DynamicImageLoader() = default;

void DynamicImageLoader::Load()
{
    if (IsFinished())
        return;
    if (mDefinition)
        mImage = mDefinition->GetImage();
    // Must follow the image store: the release here pairs with the acquire in IsFinished, so a
    // thread that sees true also sees the image.
    mFinished.store(true, std::memory_order_release);
}

Ptr<Image> DynamicImageLoader::GetImage() const { return IsFinished() ? mImage : Ptr<Image>(); }

bool DynamicImageLoader::IsFailed() const { return IsFinished() && !mImage; }

bool DynamicImageLoader::RunTask(Object* loader)
{
    // The task interface passes a plain Object, so the type is checked before the cast.
    if (loader == nullptr || !loader->IsDerived(DynamicImageLoader::TYPE))
        return false;
    DynamicImageLoader* dynamicLoader = static_cast<DynamicImageLoader*>(loader);
    dynamicLoader->Load();
    return !dynamicLoader->IsFailed();
}

Ptr<DynamicImageLoader> CreateDynamicImageLoader(DynamicImageDefinition* definition, TaskManager* taskManager)
{
    Ptr<DynamicImageLoader> loader(new DynamicImageLoader(definition));
    const bool background = definition != nullptr && definition->LoadsInBackground();
    // A refused task would never run: load at once instead.
    if (!background || taskManager == nullptr ||
        taskManager->AddTask(&DynamicImageLoader::RunTask, loader.Get(), 0) == 0)
        loader->Load();
    return loader;
}

} // namespace Ro3
