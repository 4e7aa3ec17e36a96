#include "app/config/XmlIncludeChain.h"

#include "core/files/FileRoutines.h"
#include "core/system/Log.h"

namespace Ro3 {

bool XmlIncludeChain::Enter(const String& fileName)
{
    const String normalized = NormalizePath(fileName);
    for (const String& loading : mFiles) {
        if (loading == normalized) {
            LogError("LoadXmlDocument: '%s' is already being loaded, it includes itself", fileName.GetText());
            return false;
        }
    }
    if (mFiles.GetQuantity() >= kMaxDepth) {
        LogError("LoadXmlDocument: '%s' is included more than %d files deep", fileName.GetText(), kMaxDepth);
        return false;
    }
    if (mEntered >= kMaxFiles) {
        LogError("LoadXmlDocument: '%s' refused, more than %d files loaded for one document", fileName.GetText(),
                 kMaxFiles);
        return false;
    }
    ++mEntered;
    mFiles.Append(normalized);
    return true;
}

void XmlIncludeChain::Leave()
{
    if (mFiles.GetQuantity() > 0)
        mFiles.RemoveAt(mFiles.GetQuantity() - 1);
}

} // namespace Ro3
