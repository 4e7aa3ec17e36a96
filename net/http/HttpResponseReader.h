#pragma once
// Reads an HTTP answer from the bytes received so far: the header block (status
// line, Content-Length, Location, chunked transfer), whether the answer is
// complete, and its body. Answers are untrusted: the status line must be long
// enough before its code is read, lengths and chunk sizes must be plain
// non-negative numbers within the caps, and anything else fails the answer.
#include "core/text/String.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Ro3 {

class HttpResponseReader {
public:
    enum Result { Incomplete, Complete, Invalid };

    static constexpr size_t kDefaultHeaderCap = 64 * 1024;
    static constexpr size_t kDefaultBodyCap = 16 * 1024 * 1024;
    // The longest chunk size line, extensions included.
    static constexpr size_t kMaxChunkSizeLine = 1024;

    HttpResponseReader();

    void SetCaps(size_t headerCap, size_t bodyCap);
    // Parses the header block (and for a chunked answer, the chunks) of the bytes;
    // closed says the server has closed the connection, which ends an answer
    // without length. Invalid leaves the reason in GetError.
    Result Parse(const uint8_t* bytes, size_t size, bool closed);
    // The body of a complete answer with status 200; false when there is none.
    bool ExtractBody(const uint8_t* bytes, size_t size, std::vector<uint8_t>& out) const;

    int32_t GetStatusCode() const { return mStatus; }
    bool IsChunked() const { return mChunked; }
    size_t GetHeaderLength() const { return mHeaderLength; }
    // For a chunked answer, the sum of the chunk sizes read so far.
    size_t GetContentLength() const { return mContentLength; }
    bool HasContentLength() const { return mHasContentLength; }
    const String& GetLocation() const { return mLocation; }
    const char* GetError() const { return mError; }

private:
    Result ParseHeader(const uint8_t* bytes, size_t size);
    Result ParseChunks(const uint8_t* bytes, size_t size);
    Result Fail(const char* reason);

    size_t mHeaderCap;
    size_t mBodyCap;
    int32_t mStatus;
    bool mChunked;
    bool mHasContentLength;
    size_t mHeaderLength;
    size_t mContentLength;
    // Chunked: where each chunk's data starts and how long it is.
    std::vector<std::pair<size_t, size_t>> mChunks;
    String mLocation;
    const char* mError;
};

} // namespace Ro3
