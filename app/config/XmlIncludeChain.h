#pragma once
// The files being loaded while includes are resolved, outermost first. A file
// that includes itself, directly or through others, would otherwise be loaded
// without end; the chain refuses a file that is already on it and any include
// deeper than a fixed number of files. Files that include others several times
// over could still multiply into millions of loads and copies, so one load as
// a whole takes a fixed number of files at most, and one budget of bytes read
// and of nodes parsed or copied (see XmlLoadBudget).
#include "core/containers/Array.h"
#include "core/text/String.h"
#include "core/xml/XmlParse.h"

#include <cstdint>

namespace Ro3 {

class XmlIncludeChain {
public:
    // The outermost file counts: it and fifteen levels of includes below it.
    static constexpr int32_t kMaxDepth = 16;
    // Files entered over the chain's whole life, the outermost one included.
    static constexpr int32_t kMaxFiles = 4096;

    // Puts the file on the chain; false (with the reason logged) when it is
    // already on it, the chain is full or too many files were loaded. Names
    // compare with '\\' read as '/'.
    bool Enter(const String& fileName);
    // Takes the innermost file off the chain.
    void Leave();
    int32_t GetDepth() const { return mFiles.GetQuantity(); }

    // A limit of the whole load was reached: further includes are left in
    // place without another try (each would only be refused again).
    bool IsExhausted() const { return mExhausted || mBudget.spent; }
    void SetExhausted() { mExhausted = true; }

    // What the files parsed for this load and the elements merged into it may still take.
    XmlLoadBudget& GetBudget() { return mBudget; }
    // Spends the nodes and attributes of a merge of that file; false (the
    // refusal logged once per load) when the budget does not hold them.
    bool SpendMerge(const String& fileName, int64_t objects);

private:
    Array<String> mFiles;
    int32_t mEntered = 0;
    XmlLoadBudget mBudget;
    bool mExhausted = false;
};

} // namespace Ro3
