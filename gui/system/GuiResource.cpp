/*
 * Loads the listed object files through the stream loaders of the base class and registers the
 * scenes found in them. Prepare must have run and the loaders must have finished before Initialize
 * can find anything.
 */
#include "gui/system/GuiResource.h"

#include "app/resources/StreamLoader.h"
#include "gui/system/GuiSystem.h"
#include "scene/Node.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiResource, "Ro3.GuiResource", Resource);

GuiResource::GuiResource() : mEntries(0, 1) {}

GuiResource::~GuiResource() = default;

void GuiResource::AddEntry(const String& name) { mEntries.Append(name); }

void GuiResource::Prepare()
{
    for (const String& entry : mEntries)
        LoadObjectFile(entry);
}

void GuiResource::Initialize()
{
    GuiSystem* guiSystem = GetGuiSystem();
    if (guiSystem == nullptr)
        return;
    for (const Ptr<StreamLoader>& loader : GetStreamLoaders()) {
        // A file that failed to load or holds no object is passed over, and the others are still
        // registered.
        if (!loader || !loader->IsLoaded() || loader->GetRoots().GetQuantity() == 0)
            continue;
        if (Node* scene = dynamic_cast<Node*>(loader->GetRoots()[0].Get()))
            guiSystem->RegisterScene(scene);
    }
}

} // namespace Ro3
