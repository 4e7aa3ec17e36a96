/*
 * Makes seed bytes and committed fuzz files check each other: one function compares the bytes with
 * the stored file, after rewriting it when asked, and the other puts the same bytes through the
 * loader and linker.
 */
#include "support/SeedFiles.h"

#include "core/objects/Stream.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace Ro3Test {

std::string SeedFolder(const std::string& target) { return std::string(RO3_FUZZ_CORPUS_DIR) + "/" + target + "/"; }

void CompareOrRewriteSeed(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = SeedFolder(target) + name;
    if (std::getenv("RO3_WRITE_FUZZ_SEEDS") != nullptr) {
        std::filesystem::create_directories(SeedFolder(target));
        // The stream closes at the end of this block, so the bytes are on file before the read
        // below.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A file that cannot be opened reads as no bytes and so fails against a non-empty seed.
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, bytes) << name << " (set RO3_WRITE_FUZZ_SEEDS=1 to rewrite the seeds)";
}

void ExpectSeedLoadsAndLinks(const std::string& name, const std::vector<uint8_t>& bytes)
{
    ASSERT_FALSE(bytes.empty()) << name;
    Ro3::Stream stream;
    EXPECT_TRUE(stream.Load(bytes.data(), static_cast<int32_t>(bytes.size()))) << name;
    EXPECT_TRUE(stream.LinkOnly()) << name;
}

} // namespace Ro3Test
