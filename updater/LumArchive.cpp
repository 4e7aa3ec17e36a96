/*
 * Unpacks packets into the working folder and builds them. Load pulls the content through a bzip2
 * stream strictly forwards: first the directory, then each file's bytes, which are scrambled where
 * the type asks for it, digested and written to a temporary file. Errors of single files are only
 * noted until the stream's end and the packet digest have been checked; then the temporaries are
 * renamed into place. The list of executable names is shared by all loads and guarded by a lock.
 * BuildContent and Compress go the opposite way and produce the layout that Load reads.
 */
#include "updater/LumArchive.h"

#include "core/codecs/Sha256.h"
#include "core/files/ScrambleFileData.h"
#include "core/math/MwcRandom.h"
#include "core/text/TextConversion.h"
#include "updater/FileDigests.h"
#include "updater/InstalledFiles.h"
#include "updater/ScrambledFiles.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterUtilities.h"

#include <bzlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Ro3 {

namespace {

std::mutex gExecutableLock;
// Callers hold gExecutableLock for as long as they use the returned list.
std::vector<std::string>& ExecutableNames()
{
    static std::vector<std::string> names;
    return names;
}

uint32_t ReadLe32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void WriteLe32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

std::string Normalised(const std::string& path)
{
    std::string result = path;
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

// The packet's content as it comes out of its bzip2 stream, read in pieces of
// exactly the asked size. The size claim is read from the packet and may lie:
// nothing is made ready for it beyond the pieces asked for.
class ContentStream {
public:
    // The packet's bytes are not copied and must outlive this object. A failed start always leaves
    // a nonzero error, so each later Read fails without touching the decompressor.
    ContentStream(const uint8_t* stream, int64_t streamSize, uint32_t contentSize)
        : mStream(stream), mStreamSize(streamSize), mContentSize(contentSize)
    {
        const int result = BZ2_bzDecompressInit(&mBz, 0, 0);
        mOpen = result == BZ_OK;
        if (!mOpen)
            mError = result < 0 ? result : BZ_CONFIG_ERROR;
    }
    ~ContentStream()
    {
        if (mOpen)
            BZ2_bzDecompressEnd(&mBz);
    }
    ContentStream(const ContentStream&) = delete;
    ContentStream& operator=(const ContentStream&) = delete;

    // 0, or the first (negative) bzip2 error number.
    int32_t GetError() const { return mError; }
    // Cannot wrap below zero, since Read moves the position on only by counts it has compared with
    // this value.
    uint32_t GetRemaining() const { return mContentSize - mPosition; }

    // Exactly count bytes (at most the remaining ones) into out; false on an
    // error, also when the stream ends before.
    bool Read(uint8_t* out, size_t count)
    {
        if (mError != 0)
            return false;
        // Asking for more than the claimed size is reported like a stream that ended early.
        if (count > GetRemaining())
            return Fail(BZ_UNEXPECTED_EOF);
        size_t produced = 0;
        if (!Decompress(out, count, produced))
            return false;
        if (produced != count)
            return Fail(BZ_UNEXPECTED_EOF);
        mPosition += static_cast<uint32_t>(count);
        return true;
    }
    // Reads count bytes without keeping them.
    bool Skip(uint32_t count)
    {
        // The stream has no way to jump ahead, so skipped bytes are decompressed too, 16 KiB at a
        // time.
        uint8_t scratch[1 << 14];
        while (count > 0) {
            const uint32_t piece = std::min<uint32_t>(count, sizeof scratch);
            if (!Read(scratch, piece))
                return false;
            count -= piece;
        }
        return true;
    }
    // Reads what is left of the content; the stream must end right there.
    // False on an error: a shorter stream gives BZ_UNEXPECTED_EOF, a longer
    // one BZ_OUTBUFF_FULL.
    bool Finish()
    {
        if (mError != 0 || !Skip(GetRemaining()))
            return false;
        // The end mark may already have been met while the last bytes were read. If not, room for
        // one extra byte makes the decompressor go on, to either the end mark or a surplus byte.
        if (mEnded)
            return true;
        uint8_t extra = 0;
        size_t produced = 0;
        if (!Decompress(&extra, 1, produced))
            return false;
        if (produced > 0)
            return Fail(BZ_OUTBUFF_FULL);
        return mEnded || Fail(BZ_UNEXPECTED_EOF);
    }

private:
    bool Fail(int32_t error)
    {
        // The first error is the one kept, as later ones merely follow from it.
        if (mError == 0)
            mError = error;
        return false;
    }

    // Up to count bytes into out, until they are in or the stream ends.
    bool Decompress(uint8_t* out, size_t count, size_t& produced)
    {
        while (produced < count && !mEnded) {
            if (mBz.avail_in == 0 && mFed < mStreamSize) {
                // bzip2 counts its input and output in 32-bit fields, while the sizes here can be
                // wider, so both are handed over in pieces of at most 1 GiB.
                const int64_t piece = std::min<int64_t>(mStreamSize - mFed, 1 << 30);
                mBz.next_in = const_cast<char*>(reinterpret_cast<const char*>(mStream + mFed));
                mBz.avail_in = static_cast<unsigned>(piece);
                mFed += piece;
            }
            const size_t room = std::min<size_t>(count - produced, 1u << 30);
            mBz.next_out = reinterpret_cast<char*>(out + produced);
            mBz.avail_out = static_cast<unsigned>(room);
            const unsigned inBefore = mBz.avail_in;
            const int result = BZ2_bzDecompress(&mBz);
            const size_t made = room - mBz.avail_out;
            produced += made;
            if (result == BZ_STREAM_END) {
                mEnded = true;
                break;
            }
            if (result != BZ_OK)
                return Fail(result);
            // bzip2 answers BZ_OK even when it runs dry. A call that began without input, made
            // nothing and has nothing left to be fed means a cut-off stream; without this test the
            // loop would never end.
            if (made == 0 && mBz.avail_in == 0 && mFed >= mStreamSize && inBefore == 0)
                return Fail(BZ_UNEXPECTED_EOF);
        }
        return true;
    }

    bz_stream mBz{};
    const uint8_t* mStream;
    int64_t mStreamSize;
    int64_t mFed = 0;
    uint32_t mContentSize;
    uint32_t mPosition = 0;
    int32_t mError = 0;
    bool mOpen = false;
    bool mEnded = false;
};

// ScrambleFileData over a file that comes in pieces: the same keystream,
// carried on from one piece to the next.
class PieceScrambler {
public:
    explicit PieceScrambler(const String& key) : mKeystream(ScrambleKeyHash(key)) {}

    void Apply(uint8_t* bytes, size_t count)
    {
        // Uses up what the previous piece left of its last keystream value. Pieces of 6 and 5
        // bytes show it: the first takes one whole value and two bytes of a second, the next
        // starts with that value's other two bytes and then takes three of a third. The result is
        // the same as for 11 bytes at once.
        size_t i = 0;
        while (i < count && mUsed < 4)
            bytes[i++] ^= static_cast<uint8_t>(mValue >> (8 * mUsed++));
        for (; i + 4 <= count; i += 4) {
            const uint32_t value = mKeystream.Next();
            bytes[i] ^= static_cast<uint8_t>(value);
            bytes[i + 1] ^= static_cast<uint8_t>(value >> 8);
            bytes[i + 2] ^= static_cast<uint8_t>(value >> 16);
            bytes[i + 3] ^= static_cast<uint8_t>(value >> 24);
        }
        // Bytes are left here only when the old value is used up, so overwriting it loses nothing.
        // mUsed records how much of the new one is spent.
        if (i < count) {
            mValue = mKeystream.Next();
            mUsed = 0;
            while (i < count)
                bytes[i++] ^= static_cast<uint8_t>(mValue >> (8 * mUsed++));
        }
    }

private:
    MwcRandom mKeystream;
    uint32_t mValue = 0;
    // 4 means that no bytes of mValue are left, so the first Apply begins with a fresh value.
    uint32_t mUsed = 4;
};

// The file's bytes are the content from start up to, but not including, end.
struct Entry {
    std::string path;
    uint32_t start;
    uint32_t end;
};

// The directory (the content's first bytes, up to the first file's data),
// checked: every entry and its NUL inside it, offsets non-decreasing and within
// the content, a terminator, safe paths.
bool ReadDirectory(const std::vector<uint8_t>& directory, uint32_t contentSize, std::vector<Entry>& entries)
{
    const size_t directoryEnd = directory.size();
    size_t position = 0;
    uint32_t previous = 0;
    for (;;) {
        if (position + 4 > directoryEnd)
            return false;
        const uint32_t offset = ReadLe32(directory.data() + position);
        const uint8_t* name = directory.data() + position + 4;
        const void* nul = std::memchr(name, 0, directoryEnd - position - 4);
        if (nul == nullptr)
            return false;
        const std::string path(reinterpret_cast<const char*>(name), static_cast<const uint8_t*>(nul) - name);
        position = static_cast<const uint8_t*>(nul) - directory.data() + 1;
        if (offset == 0)
            return path.empty();
        // An offset equal to the previous one is allowed and makes the previous file empty. The
        // entry's own text must end at or before its data.
        if (offset > contentSize || offset < previous || position > offset)
            return false;
        if (!IsSafeArchivePath(path.c_str()))
            return false;
        // An entry stores no length; it ends where the next one starts, and the last at the
        // content's end. Offsets 25 and 35 in a content of 55 bytes give files of 10 and 20 bytes.
        if (!entries.empty())
            entries.back().end = offset;
        entries.push_back({path, offset, contentSize});
        previous = offset;
    }
}

// The directory's bytes off the stream: as many as the first entry's offset
// names, or a terminator's 5 when that offset is 0. False for a size no
// directory can have.
bool ReadDirectoryBytes(ContentStream& stream, uint32_t contentSize, std::vector<uint8_t>& directory)
{
    if (contentSize < 5)
        return false;
    directory.resize(4);
    if (!stream.Read(directory.data(), 4))
        return false;
    // The first file's data follows the directory, so the first offset is also the directory's
    // size. Sizes 1 to 4 are refused, as they could not even hold the four bytes just read.
    uint32_t size = ReadLe32(directory.data());
    if (size == 0)
        size = 5;
    if (size > contentSize || size < 5)
        return false;
    directory.resize(size);
    return stream.Read(directory.data() + 4, size - 4);
}

// Compares exactly, including case and the kind of slash; the directory must spell a path as the
// record does.
bool Contains(const std::vector<String>& files, const std::string& path)
{
    for (const String& file : files)
        if (file.GetLength() == static_cast<int32_t>(path.size()) && path.compare(file.GetText()) == 0)
            return true;
    return false;
}

bool IsExecutableName(const std::string& path)
{
    std::lock_guard<std::mutex> hold(gExecutableLock);
    // Works on a copy of each name, so the shared list keeps its spelling. The path passed in must
    // already use "/" and have no leading "./".
    for (std::string name : ExecutableNames()) {
        name = Normalised(name);
        while (name.compare(0, 2, "./") == 0)
            name.erase(0, 2);
        if (!name.empty() && name == path)
            return true;
    }
    return false;
}

} // namespace

bool InstalledFilesDigestHex(const std::vector<String>& files, String& hex)
{
    uint8_t block[kDigestBlockSize] = {};
    bool complete = true;
    // All files of one packet come out of one content, so together they are
    // never larger: beyond that a file cannot match and is not read.
    int64_t budget = kMaxPacketContentSize;
    for (const String& file : files) {
        uint8_t digest[kFileDigestSize];
        int64_t size = 0;
        if (!InstalledFileDigest(file, budget, digest, size)) {
            // A file that cannot be read does not stop the loop: hex still covers the remaining
            // files, and only the return value tells that it is incomplete.
            complete = false;
            continue;
        }
        budget -= size;
        XorHexIntoDigest(block, DigestToHex(digest).GetText());
    }
    hex = DigestToHex(block);
    return complete;
}

bool IsSafeArchivePath(const String& path)
{
    return IsSafeInstallPath(path.GetText(), static_cast<size_t>(path.GetLength()));
}

void LumArchive::SetExecutableNames(const std::vector<String>& names)
{
    std::lock_guard<std::mutex> hold(gExecutableLock);
    // The new list replaces the old one completely; names from an earlier call are not kept.
    ExecutableNames().clear();
    for (const String& name : names)
        ExecutableNames().emplace_back(name.GetText(), name.GetLength());
}

bool LumArchive::Load(const uint8_t* data, std::wstring& errorText, int64_t size, const VersionPacket* packet)
{
    UpdaterLog("save");
    // Seven bytes are the least that hold the size field and the "BZh" that opens a bzip2 stream.
    if (data == nullptr || size < 7 || std::memcmp(data + 4, "BZh", 3) != 0) {
        errorText += L"Bad Magic Bytes";
        return false;
    }
    const uint32_t contentSize = ReadLe32(data);
    if (contentSize > kMaxPacketContentSize) {
        UpdaterLog(FormatString("LumArchive::Load: claimed size %u beyond the limit", contentSize));
        errorText += L"Bad Archive Header";
        return false;
    }
    // Reports the stream's stored error, so it is used only after one of the stream's calls has
    // failed.
    const auto decompressionError = [&errorText](const ContentStream& stream) {
        errorText += L"Decompression Error " + std::to_wstring(stream.GetError());
        return false;
    };

    // The content is never whole in memory: each file goes from the stream
    // straight to its temporary file, digested on the way, and the files are
    // renamed into place only once the stream and the digest proved good.
    ContentStream stream(data + 4, size - 4, contentSize);
    std::vector<uint8_t> directory;
    std::vector<Entry> entries;
    if (!ReadDirectoryBytes(stream, contentSize, directory) || !ReadDirectory(directory, contentSize, entries)) {
        // A broken stream breaks the directory too: its fault is the one told.
        if (!stream.Finish())
            return decompressionError(stream);
        errorText += L"Bad Archive Header";
        return false;
    }

    // The last entry of a path is the one installed.
    std::map<std::string, size_t> lastOf;
    // Later entries overwrite earlier ones, so each path ends up with the index of its last entry.
    for (size_t i = 0; i < entries.size(); ++i)
        lastOf[entries[i].path] = i;

    // failed holds back a file error while the packet is read on, so that a broken stream or a
    // wrong digest is reported first.
    struct Written {
        std::string path;
        InstallTemporary file;
        uint8_t digest[kFileDigestSize] = {};
        bool failed = false;
    };
    std::vector<Written> written;
    // byPath points into this vector, so it must not grow beyond its reserve. Each path is added
    // at most once, at its last entry, so lastOf.size() is enough.
    written.reserve(lastOf.size());
    std::map<std::string, const Written*> byPath;
    constexpr size_t kPiece = 1 << 18;
    std::unique_ptr<uint8_t[]> piece(new uint8_t[kPiece]);
    // Entries are taken in directory order because the stream only runs forwards. Each one has to
    // consume exactly its length, read or skipped, or the next file would start at the wrong byte.
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        const uint32_t length = entry.end - entry.start;
        const bool listed = packet == nullptr || Contains(packet->files, entry.path);
        if (!listed)
            UpdaterLog(("skip " + entry.path).c_str());
        if (!listed || lastOf[entry.path] != i) {
            if (!stream.Skip(length))
                return decompressionError(stream);
            continue;
        }
        Written& target = written.emplace_back();
        target.path = Normalised(entry.path);
        target.failed = !target.file.Create(target.path, IsExecutableName(target.path));
        std::unique_ptr<PieceScrambler> scrambler;
        if (IsScrambledType(GetExtension(target.path.c_str())))
            scrambler = std::make_unique<PieceScrambler>(target.path.c_str());
        Sha256 digest;
        for (uint32_t left = length; left > 0;) {
            const size_t count = std::min<size_t>(left, kPiece);
            if (!stream.Read(piece.get(), count))
                return decompressionError(stream);
            // Scrambling comes before the digest and the write, so the digest is that of the bytes
            // as they will lie on disk, comparable with one taken from an installed file.
            if (scrambler != nullptr)
                scrambler->Apply(piece.get(), count);
            if (packet != nullptr)
                digest.Update(piece.get(), static_cast<int64_t>(count));
            if (!target.failed && !target.file.Write(piece.get(), count))
                target.failed = true;
            left -= static_cast<uint32_t>(count);
        }
        // Closed at once rather than at Commit, so that a packet with many files does not hold a
        // descriptor for each of them.
        if (!target.failed && !target.file.Close())
            target.failed = true;
        // No bytes digest as zeros, not as the digest of nothing.
        if (length > 0 && packet != nullptr)
            digest.Final(target.digest);
        // The key is the path as the directory spells it, not the normalised one, because the
        // record's list is looked up by its own spelling below.
        byPath[entry.path] = &target;
    }
    if (!stream.Finish())
        return decompressionError(stream);

    if (packet != nullptr) {
        UpdaterLog("check paket hash ...");
        uint8_t block[kDigestBlockSize] = {};
        bool complete = true;
        // Goes by the record's list, not by the packet's: a file the packet brought counts with
        // its new digest, any other with that of its installed copy.
        for (const String& file : packet->files) {
            uint8_t digest[kFileDigestSize] = {};
            int64_t fileSize = 0;
            const auto found = byPath.find(std::string(file.GetText(), file.GetLength()));
            if (found != byPath.end())
                std::memcpy(digest, found->second->digest, kFileDigestSize);
            else if (!InstalledFileDigest(file, kMaxPacketContentSize, digest, fileSize))
                complete = false;
            XorHexIntoDigest(block, DigestToHex(digest).GetText());
        }
        if (!complete || !DigestToHex(block).EqualsNoCase(packet->digest)) {
            errorText += L"wrong paket hash";
            UpdaterLog("check paket hash ... failed.");
            // Returning here destroys the entries of written, and with them the temporary files;
            // nothing has been renamed yet.
            return false;
        }
    }

    for (Written& target : written) {
        if (target.failed || !target.file.Commit()) {
            errorText += L"fail file update\n" + ToWide(target.path.c_str());
            return false;
        }
    }
    return true;
}

std::vector<uint8_t> LumArchive::BuildContent(const std::vector<std::pair<std::string, std::string>>& files)
{
    // Starts with the terminator's 5 bytes. The sums are 64 bits wide, so that they can be
    // compared with the limit before being narrowed to 32.
    uint64_t directory = 5;
    uint64_t total = 0;
    for (const auto& file : files) {
        if (file.first.size() > size_t(kMaxArchivePathLength) || file.first.empty())
            return {};
        directory += 4 + file.first.size() + 1;
        total += file.second.size();
    }
    if (directory + total > kMaxPacketContentSize)
        return {};
    std::vector<uint8_t> content;
    content.reserve(static_cast<size_t>(directory + total));
    // The first data lies right behind the directory. Two files named "a.txt" and "b.txt" take 10
    // directory bytes each, so with the terminator the first offset is 25; if the first file has
    // 10 bytes, the second offset is 35.
    uint32_t offset = static_cast<uint32_t>(directory);
    for (const auto& file : files) {
        uint8_t field[4];
        WriteLe32(field, offset);
        content.insert(content.end(), field, field + 4);
        content.insert(content.end(), file.first.begin(), file.first.end());
        content.push_back(0);
        offset += static_cast<uint32_t>(file.second.size());
    }
    // Four zero bytes for the offset and one NUL for the empty path. Files without bytes at the
    // end of the list still get a valid offset, equal to the content's size.
    content.insert(content.end(), 5, 0);
    for (const auto& file : files)
        content.insert(content.end(), file.second.begin(), file.second.end());
    return content;
}

std::vector<uint8_t> LumArchive::Compress(const std::vector<uint8_t>& content, int32_t& error)
{
    error = 0;
    if (content.size() > kMaxPacketContentSize) {
        error = BZ_PARAM_ERROR;
        return {};
    }
    const size_t size = content.size();
    // bzip2 asks for room of one percent and 600 bytes above the input, as data that does not
    // compress grows a little. For 1000 bytes this gives 1000 + 10 + 604 = 1614.
    unsigned int capacity = static_cast<unsigned int>(size + size / 100 + 604);
    std::vector<uint8_t> packet(4 + size_t(capacity));
    WriteLe32(packet.data(), static_cast<uint32_t>(size));
    const int result = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packet.data() + 4), &capacity,
                                                const_cast<char*>(reinterpret_cast<const char*>(content.data())),
                                                static_cast<unsigned int>(size), 9, 0, 30);
    if (result != BZ_OK) {
        error = result;
        return {};
    }
    // The call has replaced capacity with the number of bytes it really wrote, so the packet is
    // cut to the size field plus that.
    packet.resize(4 + size_t(capacity));
    return packet;
}

} // namespace Ro3
