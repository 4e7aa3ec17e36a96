#pragma once
// The files of the ad content as the ad service lists them: per stored file
// name its download address and the MD5 digest it must have once installed.
// A set reads its files from one folder and scrambles them under the names
// they have in the ad-content folder, so that a staged file is checked as it
// will lie installed.
#include "core/text/String.h"

#include <string>
#include <vector>

namespace Ro3 {

struct OmraFileEntry {
    String name;
    String url;
    String digest;
};

class OmraFileSet {
public:
    // Both folders end with "/".
    OmraFileSet(const String& readFolder, const String& scrambleFolder);

    // Appends the entry unless one of the same name is there (the first stays).
    void Add(const OmraFileEntry& entry);
    const OmraFileEntry* Find(const String& name) const;
    // Checks every entry's file against its digest; the names that differ
    // (or cannot be read) become the bad list. True when none differs.
    bool Verify();

    const std::vector<OmraFileEntry>& GetEntries() const { return mEntries; }
    const std::vector<String>& GetBadNames() const { return mBadNames; }
    const String& GetReadFolder() const { return mReadFolder; }

private:
    String mReadFolder;
    String mScrambleFolder;
    std::vector<OmraFileEntry> mEntries;
    std::vector<String> mBadNames;
};

// Reads the ad service's answer (lines "<digest> <url>", CR separated, LF at a
// line's start skipped) into the set. A line is taken only when its digest is
// 32 lower-case hex digits, its URL begins with "http://" or "https://" (any
// case) and the URL's file name is "<digest>.<ext>" (ext of letters and
// digits) or ends in ".xml" (stored as "banners.xml"); every other line is
// logged as "Parsing Error: " and the line, and left out. Returns the number
// of lines left out.
int32_t ParseOmraAnswer(const std::string& text, OmraFileSet& set);

} // namespace Ro3
