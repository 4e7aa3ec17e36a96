/*
 * Checks the digests the updater takes of files: SHA-256 of buffers and files, the same over a
 * file in its scrambled installed form, MD5, and a second 16-byte digest that differs from MD5.
 * Expected values are the known digests of "abc" or come from running a buffer function over the
 * same bytes, so the file functions are measured against the buffer ones. The digest cache
 * outlives a single test, so the test that switches it on also switches it off. Digests of
 * installed files come last; there links, special files and files above a size limit are refused.
 */
#include "updater/FileDigests.h"

#include "updater/LumArchive.h"
#include "updater/UpdaterFixtures.h"

#include "core/codecs/Digest.h"
#include "core/files/ScrambleFileData.h"
#include "support/TempFolder.h"
#include "updater/OptionText.h"
#include "updater/ScrambledFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace FileDigestsTestLocal {

using namespace Ro3;

namespace {
const char kAbcSha256[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string kZeros(64, '0');

std::string Hex(const uint8_t* digest) { return DigestToHex(digest).GetText(); }

// The word "missing" stands for a false result; it cannot be mistaken for a digest, which is 64
// hex digits.
std::string FileHex(const std::string& path)
{
    uint8_t digest[kFileDigestSize];
    return FileDigest(path.c_str(), digest) ? Hex(digest) : "missing";
}
} // namespace

// No input gives 32 zero bytes rather than the SHA-256 of an empty message, which is not zero. The
// buffer is filled with 0xAA before each such call to show that the function writes the zeros
// itself.
TEST(FileDigests, BufferDigestIsSha256AndNothingGivesZeros)
{
    uint8_t digest[kFileDigestSize];
    BufferDigest(reinterpret_cast<const uint8_t*>("abc"), 3, digest);
    EXPECT_EQ(Hex(digest), kAbcSha256);
    std::memset(digest, 0xAA, sizeof(digest));
    BufferDigest(reinterpret_cast<const uint8_t*>("abc"), 0, digest);
    EXPECT_EQ(Hex(digest), kZeros);
    std::memset(digest, 0xAA, sizeof(digest));
    BufferDigest(nullptr, 5, digest);
    EXPECT_EQ(Hex(digest), kZeros);
}

TEST(FileDigests, FileDigestReadsTheWholeFileAndAnEmptyFileGivesZeros)
{
    TempFolder folder;
    folder.Write("abc.txt", "abc");
    folder.Write("empty.txt", "");
    // Longer than one read block, so the blocks are joined.
    std::string big;
    for (int i = 0; i < 10000; ++i)
        big += static_cast<char>('a' + i % 26);
    folder.Write("big.bin", big);

    EXPECT_EQ(FileHex(folder.Path() + "abc.txt"), kAbcSha256);
    EXPECT_EQ(FileHex(folder.Path() + "empty.txt"), kZeros);
    uint8_t expected[kFileDigestSize];
    BufferDigest(reinterpret_cast<const uint8_t*>(big.data()), static_cast<int64_t>(big.size()), expected);
    EXPECT_EQ(FileHex(folder.Path() + "big.bin"), Hex(expected));
    EXPECT_EQ(FileHex(folder.Path() + "nothing.txt"), "missing");
    // A null digest gives the single digit 0, not 64 zeros.
    EXPECT_EQ(DigestToHex(nullptr), String("0"));
}

// The cache goes by path and does not notice that the file changed, so a digest taken before a
// write stays in force until the cache is switched off.
TEST(FileDigests, CacheKeepsTheFirstDigestOfAChangedFileUntilSwitchedOff)
{
    TempFolder folder;
    const String path = (folder.Path() + "file.xml").c_str();
    folder.Write("file.xml", "abc");
    uint8_t digest[kFileDigestSize];

    SetDigestCache(true);
    ASSERT_TRUE(CachedFileDigest(path, digest));
    EXPECT_EQ(Hex(digest), kAbcSha256);
    folder.Write("file.xml", "changed");
    ASSERT_TRUE(CachedFileDigest(path, digest));
    EXPECT_EQ(Hex(digest), kAbcSha256);

    // Switching it off empties it: the file is read again.
    SetDigestCache(false);
    ASSERT_TRUE(CachedFileDigest(path, digest));
    EXPECT_EQ(Hex(digest), FileHex(path.GetText()));
    EXPECT_NE(Hex(digest), kAbcSha256);
}

// Needs the cache to be off at the start, which is how the test above leaves it.
TEST(FileDigests, WithoutCacheEveryCallReadsTheFile)
{
    TempFolder folder;
    const String path = (folder.Path() + "file.xml").c_str();
    folder.Write("file.xml", "abc");
    uint8_t digest[kFileDigestSize];
    ASSERT_TRUE(CachedFileDigest(path, digest));
    folder.Write("file.xml", "changed");
    ASSERT_TRUE(CachedFileDigest(path, digest));
    EXPECT_NE(Hex(digest), kAbcSha256);
}

// The key is the path inside the installation, data/a.xml, while the file is read from another
// place. The .xml bytes are scrambled before hashing; the .exe bytes are hashed as they are.
TEST(FileDigests, ScrambledFileDigestIsTheDigestOfTheFileAsInstalled)
{
    TempFolder folder;
    folder.Write("a.xml", "abc");
    folder.Write("a.exe", "abc");
    const String xml = (folder.Path() + "a.xml").c_str();
    const String exe = (folder.Path() + "a.exe").c_str();

    std::vector<uint8_t> scrambled = {'a', 'b', 'c'};
    ScrambleFileData("data/a.xml", scrambled.data(), 3);
    uint8_t expected[kFileDigestSize];
    BufferDigest(scrambled.data(), 3, expected);

    uint8_t digest[kFileDigestSize];
    ASSERT_TRUE(ScrambledFileDigest(xml, "data/a.xml", digest));
    EXPECT_EQ(Hex(digest), Hex(expected));
    ASSERT_TRUE(ScrambledFileDigest(exe, "data/a.exe", digest));
    EXPECT_EQ(Hex(digest), kAbcSha256);
    EXPECT_FALSE(ScrambledFileDigest((folder.Path() + "none.xml").c_str(), "none.xml", digest));
}

TEST(FileDigests, Md5OfBuffersAndFiles)
{
    uint8_t digest[16];
    Md5Digest(reinterpret_cast<const uint8_t*>("abc"), 3, digest);
    EXPECT_EQ(BytesToHex(digest, 16), String("900150983cd24fb0d6963f7d28e17f72"));

    TempFolder folder;
    folder.Write("abc.txt", "abc");
    folder.Write("abc.xml", "abc");
    EXPECT_EQ(FileMd5Hex((folder.Path() + "abc.txt").c_str()), String("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(FileMd5Hex((folder.Path() + "none.txt").c_str()), String("0"));

    std::vector<uint8_t> scrambled = {'a', 'b', 'c'};
    ScrambleFileData("ads/abc.xml", scrambled.data(), 3);
    Md5Digest(scrambled.data(), 3, digest);
    EXPECT_EQ(ScrambledFileMd5Hex((folder.Path() + "abc.xml").c_str(), "ads/abc.xml"), BytesToHex(digest, 16));
}

TEST(FileDigests, VariantDigestOfAFileEqualsTheGamesDigest)
{
    TempFolder folder;
    std::string text;
    // 31 is odd, so the low byte of i * 31 runs through all 256 values before it repeats. The text
    // therefore holds NUL bytes, the first at i = 0, and must not be treated as a C string.
    for (int i = 0; i < 9000; ++i)
        text += static_cast<char>(i * 31);
    folder.Write("version.txt", text);
    folder.Write("empty.txt", "");

    uint8_t expected[16];
    ComputeDigest(expected, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    EXPECT_EQ(FileVariantDigestHex((folder.Path() + "version.txt").c_str()), BytesToHex(expected, 16));
    // Not plain MD5.
    Md5Digest(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()), expected);
    EXPECT_NE(FileVariantDigestHex((folder.Path() + "version.txt").c_str()), BytesToHex(expected, 16));

    // Here an empty file gets the digest of empty input and a missing one gives an empty string,
    // unlike the zeros of FileDigest and the text 0 of FileMd5Hex.
    ComputeDigest(expected, nullptr, 0);
    EXPECT_EQ(FileVariantDigestHex((folder.Path() + "empty.txt").c_str()), BytesToHex(expected, 16));
    EXPECT_EQ(FileVariantDigestHex((folder.Path() + "none.txt").c_str()), String());
}

// Each pair of digits is XORed into one byte, from the front, and bytes beyond the text stay as
// they were: ff ff with "fff0" becomes 00 0f.
TEST(FileDigests, XorHexIntoDigestTakesWholePairsUpTo40)
{
    struct Case {
        const char* hex;
        std::vector<uint8_t> start;
        std::vector<uint8_t> expected;
    };
    std::vector<uint8_t> zeros(kDigestBlockSize, 0);
    std::vector<uint8_t> ones(kDigestBlockSize, 0xFF);
    std::vector<uint8_t> firstTwo = zeros;
    firstTwo[0] = 0x0a;
    firstTwo[1] = 0xB1;
    std::vector<uint8_t> flipped = ones;
    flipped[0] = 0x00;
    flipped[1] = 0x0F;
    // 90 digits are 45 pairs; the last five must not be written past the 40-byte block.
    std::string eightyOnes(90, 'f');
    const Case cases[] = {
        {"0ab1", zeros, firstTwo},
        // An odd last digit is not a pair.
        {"0aB1c", zeros, firstTwo},
        {"ff", ones, [&] { auto v = ones; v[0] = 0; return v; }()},
        {"fff0", ones, flipped},
        {"", ones, ones},
        // Only 40 pairs, however long the text.
        {eightyOnes.c_str(), zeros, ones},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block = c.start;
        XorHexIntoDigest(block.data(), c.hex);
        EXPECT_EQ(block, c.expected) << c.hex;
    }

    // XOR of the same digest twice gives zeros: a packet of two equal files.
    std::vector<uint8_t> block(kDigestBlockSize, 0);
    XorHexIntoDigest(block.data(), kAbcSha256);
    XorHexIntoDigest(block.data(), kAbcSha256);
    EXPECT_EQ(block, zeros);
}

// A FIFO without a writer would block a plain open for reading, and /dev/zero has no end, so the
// path and the kind of file must be judged before content is read.
TEST(FileDigests, InstalledFileDigestReadsOnlyRegularFilesInsideUpToTheLimit)
{
    Ro3Test::WorkingFolder folder;
    folder.Write("abc.exe", "abc");
    folder.Write("sub/abc.exe", "abc");
    std::filesystem::create_symlink("abc.exe", "link.exe");
    std::filesystem::create_symlink("sub", "linked");
    ASSERT_EQ(0, mkfifo("pipe", 0600));
    uint8_t digest[kFileDigestSize];
    int64_t size = -1;
    // The limit is inclusive: a file of 3 bytes passes with a limit of 3.
    ASSERT_TRUE(InstalledFileDigest("abc.exe", 3, digest, size));
    EXPECT_EQ(Hex(digest), kAbcSha256);
    EXPECT_EQ(3, size);
    EXPECT_TRUE(InstalledFileDigest("sub/abc.exe", 3, digest, size));
    // One byte more than allowed: not read.
    EXPECT_FALSE(InstalledFileDigest("abc.exe", 2, digest, size));
    // 1 << 20 is far above the small files made here, so their refusal comes from the path or the
    // kind of file, not from the limit.
    for (const char* path : {"link.exe", "linked/abc.exe", "pipe", "sub", "/dev/zero", "../abc.exe", "", "missing"})
        EXPECT_FALSE(InstalledFileDigest(path, 1 << 20, digest, size)) << path;
}

TEST(FileDigests, AFileLargerThanAnyPacketContentIsNotRead)
{
    Ro3Test::WorkingFolder folder;
    // Sparse: no disk space, but a size no packet can carry.
    const int fd = open("huge.bin", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ftruncate(fd, off_t(kMaxPacketContentSize) + 1));
    close(fd);
    folder.Write("small.exe", "abc");
    String hex;
    EXPECT_FALSE(InstalledFilesDigestHex({"huge.bin"}, hex));
    // The small file passes the same call, so the refusal above is due to the size.
    EXPECT_TRUE(InstalledFilesDigestHex({"small.exe"}, hex));
}

} // namespace FileDigestsTestLocal
