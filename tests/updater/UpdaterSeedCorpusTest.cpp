// The seeds of the packet and version-file fuzz targets, made by our writers.
#include "core/codecs/CompressedBlob.h"
#include "support/SeedFiles.h"
#include "updater/LumArchive.h"
#include "updater/UpdaterFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace UpdaterSeedCorpusTestLocal {

using namespace Ro3;

namespace {

// Copies the characters one for one, so line ends and zero bytes in the text reach the seed
// unchanged.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

} // namespace

// The packet seeds go through two steps, BuildContent for the archive layout and then
// CompressContent, so a change in the output of either one reaches the stored seeds through this
// test.
TEST(UpdaterSeedCorpus, PacketSeedsAreWhatTheWriterMakes)
{
    // Three shapes of entry: a bare name, a path with a folder, and a file of no bytes.
    const Ro3Test::PacketFiles files = {{"a.txt", "alpha"}, {"data/b.exe", "beta"}, {"c", ""}};
    Ro3Test::CompareOrRewriteSeed("lum_archive_fuzz", "three_files.bin",
                                  Ro3Test::CompressContent(LumArchive::BuildContent(files)));
    Ro3Test::CompareOrRewriteSeed("lum_archive_fuzz", "empty.bin", Ro3Test::CompressContent(LumArchive::BuildContent({})));
    Ro3Test::CompareOrRewriteSeed("lum_archive_fuzz", "long_path.bin",
                                  Ro3Test::CompressContent(LumArchive::BuildContent({{std::string(122, 'p'), "x"}})));
}

TEST(UpdaterSeedCorpus, VersionFileSeedsAreWhatTheWriterMakes)
{
    // Made from a.txt alone, yet used in the header and in all records below, even the one that
    // also lists data/b.exe. The seeds need a well-formed digest, not one that matches the listed
    // files.
    const std::string digest = Ro3Test::PacketDigestHex({{"a.txt", "alpha"}});
    const std::string text = Ro3Test::VersionText(
        digest, "127.0.0.1:8080/files/updater", 42, "_main_41.txt.bin",
        {{digest, "127.0.0.1/files/ski_patch_pc.lum", 120, "patch", {"a.txt"}},
         {digest, "127.0.0.1/files/ski_install_pc_01.lum", 3000, "install", {"a.txt", "data/b.exe"}}});
    Ro3Test::CompareOrRewriteSeed("version_file_fuzz", "version.txt", Bytes(text));
    // Packs the same text that version.txt holds, so the target gets one version file in both its
    // plain and its packed form. The length is passed along with the pointer.
    const Array<uint8_t> blob = PackBlob(String(static_cast<int32_t>(text.size()), text.data()));
    Ro3Test::CompareOrRewriteSeed("version_file_fuzz", "version_blob.bin",
                                  std::vector<uint8_t>(blob.GetElements(), blob.GetElements() + blob.GetQuantity()));
    // Update number 0, an empty previous name and no records: a header with nothing after it.
    Ro3Test::CompareOrRewriteSeed("version_file_fuzz", "header_only.txt",
                                  Bytes(Ro3Test::VersionText(digest, "h/u/updater", 0, "", {})));
    // Records naming a device that never ends and a file outside the installation.
    Ro3Test::CompareOrRewriteSeed("version_file_fuzz", "dev_zero.txt",
                                  Bytes(Ro3Test::VersionText(digest, "h/u/updater", 7, "",
                                                             {{digest, "h/p.lum", 10, "patch", {"/dev/zero"}}})));
    Ro3Test::CompareOrRewriteSeed("version_file_fuzz", "outside_path.txt",
                                  Bytes(Ro3Test::VersionText(digest, "h/u/updater", 7, "",
                                                             {{digest, "h/p.lum", 10, "patch",
                                                               {"a.txt", "../outside/secret.txt"}}})));
}

} // namespace UpdaterSeedCorpusTestLocal
