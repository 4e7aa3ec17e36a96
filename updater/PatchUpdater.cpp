#include "updater/PatchUpdater.h"

namespace Ro3 {

PatchUpdater::PatchUpdater(const String& host, const String& programPath, const String& versionPath)
    : mHost(host), mVersionPath(versionPath), mState(Start), mFileName(programPath)
{
}

bool PatchUpdater::Run(int32_t /*flags*/)
{
    mState = Succeeded;
    return false;
}

} // namespace Ro3
