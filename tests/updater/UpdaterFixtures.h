#pragma once
// What the updater's tests build their server content from: packets (written
// the way the release writes them), their digests, version-file texts, and a
// working folder the test runs in.
#include "support/TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Ro3Test {

using PacketFiles = std::vector<std::pair<std::string, std::string>>;

// The packet file as a server holds it: the files' content compressed and
// scrambled under the packet's file name.
std::vector<uint8_t> MakePacketFile(const PacketFiles& files, const std::string& name);
// A packet (unscrambled: size field and bzip2 stream) of raw content bytes,
// with the size field given (the real size when claimed is negative).
std::vector<uint8_t> CompressContent(const std::vector<uint8_t>& content, int64_t claimed = -1);
// Scrambles bytes in place under a key.
void Scramble(std::vector<uint8_t>& bytes, const std::string& key);

// The bytes a file lies on disk with once installed under path.
std::string InstalledBytes(const std::string& path, const std::string& content);
std::string Sha256Hex(const std::string& bytes);
// A packet record's digest of the files as they would lie installed.
std::string PacketDigestHex(const PacketFiles& files);

struct PacketRecord {
    std::string digest;
    std::string address;
    int64_t size;
    std::string type;
    std::vector<std::string> files;
};
// The version file text, lines ended by CR LF.
std::string VersionText(const std::string& updaterDigest, const std::string& updaterAddress, int number,
                        const std::string& previous, const std::vector<PacketRecord>& packets);

// Runs the test in a fresh folder with the updater's log in it.
class WorkingFolder {
public:
    WorkingFolder();
    ~WorkingFolder();
    std::string Path() const { return mFolder.Path(); }
    std::string Log() const;
    std::string Read(const std::string& relative) const;
    void Write(const std::string& relative, const std::string& bytes) const { mFolder.Write(relative, bytes); }
    // Every file below the folder but the log, by relative path, with its bytes.
    std::vector<std::pair<std::string, std::string>> Files() const;

private:
    // The working folder lies inside a folder of its own: a file the code
    // under test wrongly writes beside it ("../name") is removed with the
    // test, never left in the shared temporary folder.
    TempFolder mParent;
    TempFolder mFolder{mParent.Path()};
    std::filesystem::path mOldFolder;
};

} // namespace Ro3Test
