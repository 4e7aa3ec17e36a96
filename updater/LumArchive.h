#pragma once
// Packets: the .lum archives that carry the files of an installation or of an
// update. On disk a packet is scrambled as a whole under its own file name;
// unscrambled it is the uncompressed size (32-bit little-endian) and a bzip2
// stream of: a directory of entries (32-bit offset of the data, relative path,
// NUL), a terminator (offset 0 and an empty path), then the files' bytes in
// directory order.
//
// A packet comes from the network, so it is checked whole before anything is
// written: its size claim, its directory, every path (no way out of the
// installation), and, with a version-file record, the digest of the files as
// they would lie installed. The files go to temporary files while the stream
// is decompressed and are renamed into place only when every check passed.
#include "core/text/String.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

// One packet record of a version file: digest (64 hex digits), address
// (host[:port]/path), size, install flag (type other than "patch") and the
// relative paths of its files.
struct VersionPacket {
    String digest;
    String address;
    int64_t size = 0;
    bool install = false;
    std::vector<String> files;
};

// One file of a packet to write: relative path (with "/"), digest text,
// changed flag and size, as the release lists them.
struct PacketFileEntry {
    String path;
    String digest;
    bool changed = false;
    int64_t size = 0;
};

// The largest uncompressed content a packet may claim or a writer may make.
constexpr uint32_t kMaxPacketContentSize = 1u << 30;
// The longest path a packet's directory takes.
constexpr int32_t kMaxArchivePathLength = 122;

// Hex text of the XOR of the SHA-256 digests of the files (as they lie on disk
// now, through the digest cache when it is on). False when one of them cannot
// be read: a missing file makes its packet differ from any record.
bool InstalledFilesDigestHex(const std::vector<String>& files, String& hex);

// True when the path (with "\" read as "/") names a place inside the
// installation: relative, no drive letter, no empty, "." or ".." part, no
// control character.
bool IsSafeArchivePath(const String& path);

class LumArchive {
public:
    // Unpacks the unscrambled packet into the working folder. With a record,
    // files not in its list are skipped and the record's digest must match the
    // files as they would be installed (record files not in the packet are read
    // from disk); nothing is written unless every check passed. Appends the
    // reason to errorText on failure.
    static bool Load(const uint8_t* data, std::wstring& errorText, int64_t size, const VersionPacket* packet);

    // Files installed under these names (the game and the updater) are made
    // executable; every other file keeps the mode of the file it replaces.
    static void SetExecutableNames(const std::vector<String>& names);

    // The uncompressed content of a packet holding the files (path, bytes),
    // for writers and tests; empty when a path is too long or the content too
    // large.
    static std::vector<uint8_t> BuildContent(const std::vector<std::pair<std::string, std::string>>& files);
    // Compresses content into an unscrambled packet (size field and bzip2
    // stream); empty on a compression error (its number in error).
    static std::vector<uint8_t> Compress(const std::vector<uint8_t>& content, int32_t& error);
};

} // namespace Ro3
