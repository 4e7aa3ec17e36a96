#pragma once
// What release mode reads and lists: the digest list of the previous release
// ("old_hashes": one line per file, digest, blank, relative path) and the
// files of the new release's source folder. The previous list is outside
// input, read like any other: bounded lines, checked paths, the first syntax
// error reported with its line number.
#include "core/text/String.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace Ro3 {

struct PacketFileEntry;

// One line of a digest list.
struct HashListLine {
    std::string digest;
    std::string path;
};

// Digest lists larger than this are refused before they are read.
constexpr int64_t kMaxHashListSize = 64ll * 1024 * 1024;

// Splits the text of a digest list named listName into its lines (at most
// 2047 characters each; tokens separated by blanks, CR and LF). False at the
// first line without a digest, without a path, or with a path that would
// leave the release folder; error then holds the reason with the line number
// (counted from 1).
bool ParseHashList(const std::string& text, const String& listName, std::vector<HashListLine>& lines,
                   std::wstring& error);

// The paths the entries hold, so that a release of many files checks each
// new one in constant time.
using ReleasePathIndex = std::unordered_set<std::string>;

// Appends the entry unless one with the same path is listed; changed is kept
// only when the release is not fresh (a fresh release has no patch).
void AddFileEntry(std::vector<PacketFileEntry>& entries, ReleasePathIndex& index, const String& path,
                  const String& digest, bool changed, int64_t size, bool fresh);

// Lists every regular file below base + relative (names in byte order, hidden
// entries and links left out) that the entries lack, as changed, with the hex
// digest it has installed. 0 when every folder could be listed, -1 otherwise.
int32_t ScanFolder(const String& base, const String& relative, std::vector<PacketFileEntry>& entries,
                   ReleasePathIndex& index, bool fresh);

} // namespace Ro3
