/*
 * Turns the raw bytes of an HTTP answer into a status, a redirect location and a body. Parse works
 * through the header first, and for status 200 then finds the body's end by chunks, by announced
 * length or by the close of the connection. It answers Incomplete while more bytes are needed,
 * Complete at the end and Invalid, with a reason kept in mError, on a broken or oversized answer.
 * ExtractBody copies the body out afterwards, relying on the offsets that the last Parse stored,
 * so it needs the same bytes.
 */
#include "net/http/HttpResponseReader.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"

#include <cstring>
#include <string_view>

namespace Ro3 {

namespace {

bool StartsWithNoCase(std::string_view line, std::string_view prefix)
{
    // Without this length check the loop would read past the end of a line shorter than the
    // prefix.
    if (line.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = line[i];
        char b = prefix[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A non-empty run of decimal digits no larger than the limit.
bool ParseDecimal(std::string_view text, size_t limit, size_t& value)
{
    if (text.empty())
        return false;
    value = 0;
    for (char character : text) {
        if (character < '0' || character > '9')
            return false;
        value = value * 10 + static_cast<size_t>(character - '0');
        // Testing after each digit ends a long run early: with a limit of 999, "1000" fails at its
        // fourth digit, so value stays near the limit however long the text is.
        if (value > limit)
            return false;
    }
    return true;
}

int HexDigit(char character)
{
    if (character >= '0' && character <= '9')
        return character - '0';
    if (character >= 'a' && character <= 'f')
        return character - 'a' + 10;
    if (character >= 'A' && character <= 'F')
        return character - 'A' + 10;
    return -1;
}

} // namespace

HttpResponseReader::HttpResponseReader()
    : mHeaderCap(kDefaultHeaderCap), mBodyCap(kDefaultBodyCap), mStatus(0), mChunked(false),
      mHasContentLength(false), mHeaderLength(0), mContentLength(0), mError("")
{
}

void HttpResponseReader::SetCaps(size_t headerCap, size_t bodyCap)
{
    mHeaderCap = headerCap;
    mBodyCap = bodyCap;
}

HttpResponseReader::Result HttpResponseReader::Fail(const char* reason)
{
    mError = reason;
    return Invalid;
}

// Starts over from the first byte on each call and keeps no partial progress, so the caller must
// pass the whole answer received so far, not just the newest piece. The closed flag turns a wait
// for more bytes into either a failure or, for a body without a stated length, the normal end.
HttpResponseReader::Result HttpResponseReader::Parse(const uint8_t* bytes, size_t size, bool closed)
{
    mStatus = 0;
    mChunked = false;
    mHasContentLength = false;
    mHeaderLength = 0;
    mContentLength = 0;
    mChunks.clear();
    mLocation = String();
    mError = "";
    const Result header = ParseHeader(bytes, size);
    if (header != Complete) {
        if (header == Incomplete && closed)
            return Fail("remote closed without a complete header");
        return header;
    }
    // Any other status is complete as soon as its header is; its body is neither awaited nor
    // checked against the cap.
    if (mStatus != 200)
        return Complete;
    // Chunks take precedence over a Content-Length in the same header: the announced length does
    // not decide where the body ends.
    if (mChunked) {
        const Result chunks = ParseChunks(bytes, size);
        if (chunks == Incomplete && closed)
            return Fail("remote closed inside the chunks");
        return chunks;
    }
    const size_t body = size - mHeaderLength;
    if (body > mBodyCap)
        return Fail("answer longer than the cap");
    if (mHasContentLength) {
        // Surplus bytes after the announced length do not fail the answer; ExtractBody cuts them
        // off.
        if (body >= mContentLength)
            return Complete;
        if (closed)
            return Fail("remote closed before the announced length");
        return Incomplete;
    }
    if (closed) {
        // Ended by the close: everything after the header.
        mContentLength = body;
        return Complete;
    }
    return Incomplete;
}

HttpResponseReader::Result HttpResponseReader::ParseHeader(const uint8_t* bytes, size_t size)
{
    const char* text = reinterpret_cast<const char*>(bytes);
    size_t position = 0;
    bool statusSeen = false;
    for (;;) {
        const void* found = size > position ? std::memchr(text + position, '\n', size - position) : nullptr;
        if (found == nullptr) {
            // An unfinished line must count too, or a header that never sends a line feed would
            // stay Incomplete without bound.
            if (size > mHeaderCap)
                return Fail("header longer than the cap");
            return Incomplete;
        }
        const size_t end = static_cast<size_t>(static_cast<const char*>(found) - text);
        if (end + 1 > mHeaderCap)
            return Fail("header longer than the cap");
        std::string_view line(text + position, end - position);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const size_t next = end + 1;
        // Position is 0 just for the first line, since each later line starts after a line feed.
        if (position == 0) {
            // The status line: "HTTP/x.y" and a blank, then three digits from the tenth character.
            if (!StartsWithNoCase(line, "HTTP/"))
                return Fail("no status line");
            if (line.size() < 12)
                return Fail("status line too short");
            // In "HTTP/1.1 200 OK" index 8 is the blank, 9 to 11 hold "200" and 12 is the next
            // blank. A line of exactly 12 characters, with no reason text, passes as well.
            if (line[8] != ' ' || (line.size() > 12 && line[12] != ' '))
                return Fail("malformed status line");
            size_t status = 0;
            if (!ParseDecimal(line.substr(9, 3), 999, status) || status < 100)
                return Fail("malformed status code");
            mStatus = static_cast<int32_t>(status);
            statusSeen = true;
        } else if (line.empty()) {
            mHeaderLength = next;
            return statusSeen ? Complete : Fail("no status line");
        } else if (StartsWithNoCase(line, "Content-Length:")) {
            size_t length = 0;
            if (!ParseDecimal(TrimBlanks(line.substr(15)), mBodyCap, length))
                return Fail("bad or oversized Content-Length");
            // A repeated header with the same value is accepted; two different lengths would leave
            // the end of the body ambiguous.
            if (mHasContentLength && length != mContentLength)
                return Fail("conflicting Content-Length");
            mContentLength = length;
            mHasContentLength = true;
        } else if (StartsWithNoCase(line, "Location:")) {
            const std::string_view location = TrimBlanks(line.substr(9));
            if (!location.empty())
                mLocation = String(static_cast<int32_t>(location.size()), location.data());
        } else if (StartsWithNoCase(line, "Transfer-Encoding:")) {
            const std::string_view coding = TrimBlanks(line.substr(18));
            // The size test makes the prefix comparison an exact match, so a list such as "gzip,
            // chunked" is refused.
            if (coding.size() == 7 && StartsWithNoCase(coding, "chunked"))
                mChunked = true;
            else
                return Fail("unsupported transfer coding");
        }
        position = next;
    }
}

HttpResponseReader::Result HttpResponseReader::ParseChunks(const uint8_t* bytes, size_t size)
{
    // Every byte after the header up to the last chunk counts against the answer
    // cap (size lines and their extensions too, not only the chunks' data); the
    // trailer lines after the last chunk count with the header against its cap.
    const char* text = reinterpret_cast<const char*>(bytes);
    // Position moves from one size line to the next. With a header of 100 bytes, "4", CR LF,
    // "abcd", CR LF puts the data at 103 and the next size line at 109.
    size_t position = mHeaderLength;
    size_t total = 0;
    for (;;) {
        // The size line: hexadecimal digits, maybe extensions after ';', CR LF.
        const void* found = size > position ? std::memchr(text + position, '\n', size - position) : nullptr;
        // Without a line feed the line is taken to reach the end of the received bytes, so the two
        // limits below also stop a size line that never ends.
        const size_t lineEnd = found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - text) : size;
        if (lineEnd - position > kMaxChunkSizeLine)
            return Fail("chunk size line too long");
        if (lineEnd - mHeaderLength > mBodyCap)
            return Fail("answer longer than the cap");
        if (found == nullptr)
            return Incomplete;
        const size_t end = lineEnd;
        std::string_view line(text + position, end - position);
        if (line.empty() || line.back() != '\r')
            return Fail("chunk size line not ended by CR LF");
        line.remove_suffix(1);
        const size_t extension = line.find(';');
        if (extension != std::string_view::npos)
            line = line.substr(0, extension);
        line = TrimBlanks(line);
        // Eight hexadecimal digits keep the size within 32 bits. "1a;x" loses its extension and
        // gives 1 * 16 + 10 = 26.
        if (line.empty() || line.size() > 8)
            return Fail("bad chunk size");
        size_t chunkSize = 0;
        for (char character : line) {
            const int digit = HexDigit(character);
            if (digit < 0)
                return Fail("bad chunk size");
            chunkSize = chunkSize * 16 + static_cast<size_t>(digit);
        }
        position = end + 1;
        if (chunkSize == 0) {
            // Trailer lines, then the empty line that ends the answer.
            const size_t trailerStart = position;
            for (;;) {
                const void* trailerFound =
                    size > position ? std::memchr(text + position, '\n', size - position) : nullptr;
                const size_t stop =
                    trailerFound != nullptr ? static_cast<size_t>(static_cast<const char*>(trailerFound) - text) : size;
                if (mHeaderLength + (stop - trailerStart) > mHeaderCap)
                    return Fail("trailer longer than the cap");
                if (trailerFound == nullptr)
                    return Incomplete;
                const size_t length = stop - position;
                position = stop + 1;
                if (length == 0 || (length == 1 && text[stop - 1] == '\r')) {
                    mContentLength = total;
                    return Complete;
                }
            }
        }
        // The size is tested alone first, so that the sum after it cannot wrap around where size_t
        // has 32 bits. The 2 stands for the closing CR LF.
        if (chunkSize > mBodyCap || position - mHeaderLength + chunkSize + 2 > mBodyCap)
            return Fail("answer longer than the cap");
        // Waiting for the closing CR LF along with the data keeps the two reads below inside the
        // buffer.
        if (size - position < chunkSize + 2)
            return Incomplete;
        if (text[position + chunkSize] != '\r' || text[position + chunkSize + 1] != '\n')
            return Fail("chunk not ended by CR LF");
        // Stores offsets rather than pointers, so the caller's buffer may move between Parse and
        // ExtractBody as long as its content stays the same.
        mChunks.emplace_back(position, chunkSize);
        total += chunkSize;
        mContentLength = total;
        position += chunkSize + 2;
    }
}

bool HttpResponseReader::ExtractBody(const uint8_t* bytes, size_t size, std::vector<uint8_t>& out) const
{
    out.clear();
    // A 200 answer with an empty body also gives false, so false alone does not mean that parsing
    // failed.
    if (mStatus != 200 || mContentLength == 0 || mHeaderLength > size)
        return false;
    if (mChunked) {
        out.reserve(mContentLength);
        for (const auto& [start, length] : mChunks) {
            if (start + length > size) {
                LogErrorTo(gLogNet, "Could not parse chunked http reply, not enough data");
                out.clear();
                return false;
            }
            out.insert(out.end(), bytes + start, bytes + start + length);
        }
        return true;
    }
    const size_t body = size - mHeaderLength;
    if (body != mContentLength)
        LogInfoTo(gLogNet, "HTTPConnection: data length differs by %i bytes",
                  static_cast<int>(static_cast<int64_t>(body) - static_cast<int64_t>(mContentLength)));
    // Takes the smaller of the two lengths: with 120 bytes after the header and 100 announced, 100
    // are copied; with 80 present, just those 80.
    out.assign(bytes + mHeaderLength, bytes + mHeaderLength + std::min(body, mContentLength));
    return true;
}

} // namespace Ro3
