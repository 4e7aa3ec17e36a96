/*
 * Keeps the installed snow systems in one static pointer, null at first, which Install replaces
 * and Get returns.
 */
#include "skier/frame/SkierSnowSystems.h"

namespace Ro3 {

namespace {

SkierSnowSystems*& InstalledSnowSystems()
{
    static SkierSnowSystems* installed = nullptr;
    return installed;
}

} // namespace

void SkierSnowSystems::Install(SkierSnowSystems* systems) { InstalledSnowSystems() = systems; }

SkierSnowSystems* SkierSnowSystems::Get() { return InstalledSnowSystems(); }

} // namespace Ro3
