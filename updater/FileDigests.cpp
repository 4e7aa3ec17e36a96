/*
 * Computes the digests and hexadecimal texts by which files are compared. Plain files are hashed
 * in blocks, while files that must be scrambled first are loaded whole through LoadAsInstalled.
 * CachedFileDigest and InstalledFileDigest share one table keyed by path, which a single lock
 * guards together with its on/off switch. For SHA-256, empty content and failed reads give 32 zero
 * bytes with a true result, so callers must not take true as proof that content was hashed.
 */
#include "updater/FileDigests.h"

#include "core/codecs/Digest.h"
#include "core/codecs/Sha256.h"
#include "core/containers/HashTable.h"
#include "core/files/FileRoutines.h"
#include "core/files/ScrambleFileData.h"
#include "updater/InstalledFiles.h"
#include "updater/OptionText.h"
#include "updater/ScrambledFiles.h"
#include "updater/UpdaterLog.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace Ro3 {

namespace {
constexpr size_t kReadBlock = 4096;
// 262144 bytes, used for both SHA-256 reading loops.
constexpr size_t kFileReadBlock = 1 << 18;

using CachedDigest = std::array<uint8_t, kDigestBlockSize>;

// Guards gCacheOn and the table, but is not held while a file is hashed: two threads may compute
// the same digest at once.
std::mutex gCacheLock;
bool gCacheOn = false;
HashTable<String, CachedDigest>& Cache()
{
    // Built at the first call, so it does not depend on the order in which static objects are set
    // up.
    static HashTable<String, CachedDigest> cache(128);
    return cache;
}

// A character that is no hexadecimal digit counts as 0 and raises no error.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// The whole file, unscrambled under name when its type is scrambled.
bool LoadAsInstalled(const String& path, const String& name, uint8_t*& bytes, int32_t& size)
{
    // path says where the bytes lie, name decides whether they are scrambled and under which key.
    // On success the caller owns bytes and must release them with delete[].
    if (!LoadFile(path, bytes, size))
        return false;
    if (IsScrambledType(GetExtension(name))) {
        UpdaterLog("scrambling file for hashing: " + path);
        ScrambleFileData(name, bytes, size);
    }
    return true;
}
} // namespace

void BufferDigest(const uint8_t* data, int64_t size, uint8_t* out)
{
    if (data == nullptr || size <= 0) {
        std::memset(out, 0, kFileDigestSize);
        return;
    }
    Sha256::Compute(out, data, size);
}

bool FileDigest(const String& path, uint8_t* out)
{
    // When the file does not open, out is left untouched.
    FILE* file = OpenFile(path, "rb");
    if (file == nullptr)
        return false;
    Sha256 digest;
    // Large reads: the digest runs at more than a gigabyte a second, so small
    // ones would leave it waiting on the calls.
    std::vector<uint8_t> block(kFileReadBlock);
    int64_t total = 0;
    size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) {
        digest.Update(block.data(), static_cast<int64_t>(got));
        total += static_cast<int64_t>(got);
    }
    // fread returns 0 both at the end and on an error, so ferror has to tell them apart before the
    // file is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || total == 0)
        std::memset(out, 0, kFileDigestSize);
    else
        digest.Final(out);
    return true;
}

namespace {

// The digest and the size of a file of the cache, when the cache is on and
// holds the path.
bool FindCached(const String& path, uint8_t* out, int64_t& size)
{
    std::lock_guard<std::mutex> hold(gCacheLock);
    if (!gCacheOn)
        return false;
    const CachedDigest* found = Cache().Find(path);
    if (found == nullptr)
        return false;
    std::memcpy(out, found->data(), kFileDigestSize);
    // The 40 bytes of an entry are 32 of digest and then 8 of size. memcpy is used because a byte
    // array need not be aligned for an int64_t.
    std::memcpy(&size, found->data() + kFileDigestSize, sizeof size);
    return true;
}

void StoreCached(const String& path, const uint8_t* digest, int64_t size)
{
    std::lock_guard<std::mutex> hold(gCacheLock);
    // The switch is checked under the same lock as the insertion, so a digest finished after the
    // cache was switched off does not get into the emptied table.
    if (!gCacheOn)
        return;
    CachedDigest entry{};
    std::memcpy(entry.data(), digest, kFileDigestSize);
    std::memcpy(entry.data() + kFileDigestSize, &size, sizeof size);
    Cache().Insert(path, entry);
}

// SHA-256 of the descriptor's bytes up to its end, as FileDigest gives it;
// false when more than limit bytes come (a file that grows while it is read).
bool DescriptorDigest(int fd, int64_t limit, uint8_t* out)
{
    Sha256 digest;
    std::vector<uint8_t> block(kFileReadBlock);
    int64_t total = 0;
    bool failed = false;
    for (;;) {
        const ssize_t got = read(fd, block.data(), block.size());
        // A signal may interrupt read before any byte arrives; that is no failure, so the read is
        // repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            failed = got < 0;
            break;
        }
        // Counted before hashing: with a limit of 100, blocks of 60 and 50 bytes stop at 110 and
        // out stays unwritten. Exactly 100 bytes are accepted.
        total += got;
        if (total > limit)
            return false;
        digest.Update(block.data(), static_cast<int64_t>(got));
    }
    if (failed || total == 0)
        std::memset(out, 0, kFileDigestSize);
    else
        digest.Final(out);
    return true;
}

} // namespace

bool CachedFileDigest(const String& path, uint8_t* out)
{
    int64_t size = 0;
    if (FindCached(path, out, size))
        return true;
    if (!FileDigest(path, out))
        return false;
    // The size is unknown here, and -1 marks that. InstalledFileDigest does not accept such an
    // entry and reads the file itself.
    StoreCached(path, out, -1);
    return true;
}

bool InstalledFileDigest(const String& path, int64_t maxSize, uint8_t* out, int64_t& size)
{
    size = 0;
    const std::string name(path.GetText(), static_cast<size_t>(path.GetLength()));
    // Checked before the cache, since CachedFileDigest stores paths without this check.
    if (!IsSafeInstallPath(name))
        return false;
    // The caller's limit applies to cached entries too: a stored size of 500 with maxSize 400
    // gives false, although out has then been filled.
    if (FindCached(path, out, size) && size >= 0)
        return size <= maxSize;
    const int fd = OpenInstalledFile(name, size);
    if (fd < 0)
        return false;
    if (size > maxSize) {
        close(fd);
        return false;
    }
    const bool read = DescriptorDigest(fd, maxSize, out);
    close(fd);
    if (!read)
        return false;
    StoreCached(path, out, size);
    return true;
}

// Switching on an active cache keeps its entries. Because a kept digest is not compared with the
// file again, switch the cache off and on to see changed files.
void SetDigestCache(bool on)
{
    std::lock_guard<std::mutex> hold(gCacheLock);
    gCacheOn = on;
    if (!on)
        Cache().RemoveAll();
}

bool IsDigestCacheOn()
{
    // The answer may be outdated once the lock is released, so FindCached and StoreCached check
    // the switch themselves.
    std::lock_guard<std::mutex> hold(gCacheLock);
    return gCacheOn;
}

bool ScrambledFileDigest(const String& path, const String& name, uint8_t* out)
{
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    if (!LoadAsInstalled(path, name, bytes, size))
        return false;
    BufferDigest(bytes, size, out);
    delete[] bytes;
    return true;
}

String DigestToHex(const uint8_t* digest)
{
    // The single "0" cannot be mistaken for a digest, which has 64 digits.
    return digest != nullptr ? BytesToHex(digest, kFileDigestSize) : String("0");
}

void Md5Digest(const uint8_t* data, int32_t size, uint8_t* out) { Md5Compute(out, data, size); }

String FileMd5Hex(const String& path) { return ScrambledFileMd5Hex(path, String()); }

String ScrambledFileMd5Hex(const String& path, const String& name)
{
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    // Without a name nothing is scrambled: an empty name has no extension.
    if (!LoadAsInstalled(path, name, bytes, size))
        return String("0");
    uint8_t digest[16];
    Md5Digest(bytes, size, digest);
    delete[] bytes;
    return BytesToHex(digest, 16);
}

// Hashes the bytes as they lie on disk, without scrambling. Unlike FileMd5Hex, it tells a file
// that does not open from one whose reading fails.
String FileVariantDigestHex(const String& path)
{
    FILE* file = OpenFile(path, "rb");
    if (file == nullptr)
        return String();
    Digest digest(Digest::GameSteps());
    uint8_t block[kReadBlock];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof(block), file)) > 0)
        digest.Update(block, static_cast<int32_t>(got));
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    uint8_t out[16];
    digest.Final(out);
    return failed ? String("00000000000000000000000000000000") : BytesToHex(out, 16);
}

// Applying the same text twice restores the block. Text "0f" turns a first byte of F0 into FF;
// with 5 characters only two pairs are used, and a digest of 64 digits leaves the last 8 bytes
// unchanged.
void XorHexIntoDigest(uint8_t* block, const char* hex)
{
    if (hex == nullptr)
        return;
    const size_t length = std::strlen(hex);
    for (size_t i = 0; i < static_cast<size_t>(kDigestBlockSize) && 2 * i + 2 <= length; ++i)
        block[i] ^= static_cast<uint8_t>(HexValue(hex[2 * i]) << 4 | HexValue(hex[2 * i + 1]));
}

} // namespace Ro3
