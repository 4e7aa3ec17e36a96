/*
 * Decides whether one more file or merge may join the current load, and logs each refusal. Names
 * are normalised before they are compared and stored, so two spellings of one path match. A
 * successful Enter needs exactly one Leave; calling Leave after a refusal would take the including
 * file off instead.
 */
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
        mExhausted = true;
        return false;
    }
    // Leave does not lower this count, so a file included ten times counts ten times.
    ++mEntered;
    mFiles.Append(normalized);
    return true;
}

bool XmlIncludeChain::SpendMerge(const String& fileName, int64_t objects)
{
    // A refused merge spends nothing.
    if (objects <= mBudget.objects) {
        mBudget.objects -= objects;
        return true;
    }
    LogError("LoadXmlDocument: '%s' refused, more than %lld elements, texts and attributes for one document",
             fileName.GetText(), static_cast<long long>(kMaxXmlObjects));
    mExhausted = true;
    return false;
}

void XmlIncludeChain::Leave()
{
    if (mFiles.GetQuantity() > 0)
        mFiles.RemoveAt(mFiles.GetQuantity() - 1);
}

} // namespace Ro3
