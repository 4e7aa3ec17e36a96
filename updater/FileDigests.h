#pragma once
// The digests the updater identifies files by: SHA-256 of buffers and files
// (with a cache for one packet check), standard MD5 for the ad-content
// service, the game's MD5 variant for version files, and their hexadecimal
// text (lower case).
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

constexpr int32_t kFileDigestSize = 32;
// Packet digests are XORed together in a block of this size.
constexpr int32_t kDigestBlockSize = 40;

// SHA-256 of the bytes; no bytes give 32 zero bytes, not the digest of nothing.
void BufferDigest(const uint8_t* data, int64_t size, uint8_t* out);
// SHA-256 of the file, read in blocks of 4096; false when it cannot be opened;
// 32 zero bytes for an empty file or when a read fails.
bool FileDigest(const String& path, uint8_t* out);
// FileDigest, but with the cache on the first digest of a path is kept and
// given again, even when the file has changed since.
bool CachedFileDigest(const String& path, uint8_t* out);
// The digest of a file of the installation named by a packet or a version
// file, through the cache like CachedFileDigest: read only when its path is
// safe, no link lies on the way and it is a regular file of at most maxSize
// bytes (size gets its size). False otherwise, as for a missing file.
bool InstalledFileDigest(const String& path, int64_t maxSize, uint8_t* out, int64_t& size);
// Off at start; switching it off empties it.
void SetDigestCache(bool on);
bool IsDigestCacheOn();
// SHA-256 of the file as it lies installed under name: scrambled under name
// first when its type is scrambled. False when it cannot be read.
bool ScrambledFileDigest(const String& path, const String& name, uint8_t* out);
// 64 lower-case hexadecimal digits; "0" for null.
String DigestToHex(const uint8_t* digest);

// Standard MD5 (RFC 1321), 16 bytes.
void Md5Digest(const uint8_t* data, int32_t size, uint8_t* out);
// 32 lower-case hexadecimal digits of MD5 over the file; "0" when it cannot be read.
String FileMd5Hex(const String& path);
String ScrambledFileMd5Hex(const String& path, const String& name);
// The game's MD5 variant over the file, read in blocks of 4096, as 32 hex
// digits; empty when it cannot be opened, 32 "0" when a read fails.
String FileVariantDigestHex(const String& path);

// XORs byte i of the block with the i-th pair of hexadecimal digits of the
// text, for every pair while two characters remain, at most 40 pairs.
void XorHexIntoDigest(uint8_t* block, const char* hex);

} // namespace Ro3
