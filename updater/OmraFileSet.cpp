/*
 * Turns the ad service's answer into a list of files and tells which of them differ on disk.
 * ParseOmraAnswer splits the text into lines, OmraStoredName decides under which name a line's
 * file is kept, and Add takes it into the set. Verify then computes each file's digest and leaves
 * the differing names in mBadNames until its next call.
 */
#include "updater/OmraFileSet.h"

#include "updater/FileDigests.h"
#include "updater/UpdaterLog.h"

#include <strings.h>

namespace Ro3 {

namespace {

bool IsOmraDigest(const std::string& text)
{
    if (text.size() != 32)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool IsOmraExtension(const std::string& text)
{
    if (text.empty() || text.size() > 16)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

bool HasPrefixNoCase(const std::string& text, const char* prefix)
{
    const size_t length = std::char_traits<char>::length(prefix);
    return text.size() > length && strncasecmp(text.c_str(), prefix, length) == 0;
}

// The stored name of an answer line, or empty when the line is refused.
std::string OmraStoredName(const std::string& digest, const std::string& url)
{
    if (!IsOmraDigest(digest) || (!HasPrefixNoCase(url, "http://") && !HasPrefixNoCase(url, "https://")))
        return std::string();
    for (const char c : url)
        if (static_cast<unsigned char>(c) < 0x21 || c == 0x7F)
            return std::string();
    // The prefix test guarantees a slash, so rfind finds one. The name holds nothing before the
    // last slash and so cannot lead into another folder.
    const std::string name = url.substr(url.rfind('/') + 1);
    if (name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".xml") == 0)
        return "banners.xml";
    const size_t dot = name.rfind('.');
    // The last dot decides: "<digest>.tar.gz" fails because the part before it is "<digest>.tar",
    // and "<digest>.png?x=1" fails on its extension.
    if (dot == std::string::npos || name.compare(0, dot, digest) != 0 || dot != digest.size() ||
        !IsOmraExtension(name.substr(dot + 1)))
        return std::string();
    return name;
}

String OmraText(const std::string& text) { return String(static_cast<int32_t>(text.size()), text.data()); }

} // namespace

OmraFileSet::OmraFileSet(const String& readFolder, const String& scrambleFolder)
    : mReadFolder(readFolder), mScrambleFolder(scrambleFolder)
{
}

void OmraFileSet::Add(const OmraFileEntry& entry)
{
    // All ".xml" lines share the name "banners.xml", so just the first of them counts.
    if (Find(entry.name) == nullptr)
        mEntries.push_back(entry);
}

// The pointer leads into mEntries, so a later Add that lets the vector grow makes it invalid.
const OmraFileEntry* OmraFileSet::Find(const String& name) const
{
    for (const OmraFileEntry& entry : mEntries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

bool OmraFileSet::Verify()
{
    mBadNames.clear();
    for (const OmraFileEntry& entry : mEntries) {
        const String digest = ScrambledFileMd5Hex(mReadFolder + entry.name, mScrambleFolder + entry.name);
        if (!(digest == entry.digest))
            mBadNames.push_back(entry.name);
    }
    return mBadNames.empty();
}

int32_t ParseOmraAnswer(const std::string& text, OmraFileSet& set)
{
    int32_t refused = 0;
    size_t start = 0;
    while (start < text.size()) {
        // For "d1 u1\r\nd2 u2\r\n" the pieces are "d1 u1", "\nd2 u2" and "\n"; the last is empty
        // once its LF is gone and is skipped without counting as refused.
        size_t end = text.find('\r', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line[0] == '\n')
            line.erase(0, 1);
        if (line.empty())
            continue;
        const size_t blank = line.find(' ');
        const std::string digest = blank == std::string::npos ? line : line.substr(0, blank);
        // A line without a blank gets an empty URL, which OmraStoredName refuses.
        const std::string url = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        const std::string name = OmraStoredName(digest, url);
        if (name.empty()) {
            UpdaterLog("Parsing Error: " + OmraText(line));
            ++refused;
            continue;
        }
        set.Add({OmraText(name), OmraText(url), OmraText(digest)});
    }
    return refused;
}

} // namespace Ro3
