/*
 * Feeds complete and cut-off answer texts to HttpResponseReader::Parse and checks the verdict,
 * status code, extracted body, error text, location and header length. The reader is given the
 * text so far together with a flag that says whether the peer has closed, and the body is taken
 * afterwards from that same text, so parsing has to come first. Framing cases sit in a table with
 * a new reader for each row. The tests of limits set caps on the header and on what follows it,
 * and check which cap was hit.
 */
#include "net/http/HttpResponseReader.h"

#include <gtest/gtest.h>

#include <string>

namespace HttpResponseReaderTestLocal {

using namespace Ro3;

namespace {

// The closed flag decides what an unfinished answer means. With no length given, "until close" is
// Incomplete while the connection is open and Complete once closed, whereas two of three promised
// bytes go from Incomplete to Invalid.
HttpResponseReader::Result ParseText(HttpResponseReader& reader, const std::string& text, bool closed = false)
{
    return reader.Parse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), closed);
}

std::string Body(const HttpResponseReader& reader, const std::string& text)
{
    std::vector<uint8_t> out;
    if (!reader.ExtractBody(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out))
        return "<none>";
    return std::string(out.begin(), out.end());
}

} // namespace

TEST(HttpResponseReader, AnswerTable)
{
    using R = HttpResponseReader;
    struct Case {
        std::string text;
        bool closed;
        R::Result result;
        // Checked on failing rows too: a readable status line leaves its code in place when a
        // later header or chunk is refused, while a bad status line leaves 0.
        int32_t status;
        const char* body;
    };
    // The 404 and 302 rows are complete at the end of the header, even with 100 bytes promised and
    // none sent. Chunk sizes are hexadecimal, so 1a takes all 26 letters. In the row with size 2
    // and data "abc", the chunk takes "ab" and then finds "c" where the line end belongs, so it is
    // Invalid. A chunked answer that stops after its zero chunk is still Incomplete, because the
    // blank line after the trailers has not come. The length 16777217 is 2^24 + 1 and is refused
    // without any caps set.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", false, R::Complete, 200, "abc"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nab", false, R::Incomplete, 200, nullptr},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nab", true, R::Invalid, 200, nullptr},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", false, R::Complete, 200, "abc"},
        // An empty answer is over at once (and has no body) rather than waiting for more.
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, R::Complete, 200, "<none>"},
        {"HTTP/1.1 200 OK\r\ncontent-length:  2 \r\n\r\nab", false, R::Complete, 200, "ab"},
        {"HTTP/1.0 200 OK\r\n\r\nuntil close", false, R::Incomplete, 200, nullptr},
        {"HTTP/1.0 200 OK\r\n\r\nuntil close", true, R::Complete, 200, "until close"},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\n\r\n", false, R::Complete, 404, nullptr},
        {"HTTP/1.1 302 Found\r\nLocation: /x?y\r\n\r\n", false, R::Complete, 302, nullptr},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n", false, R::Incomplete, 200, nullptr},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n", true, R::Invalid, 200, nullptr},
        {"", true, R::Invalid, 0, nullptr},
        {"HTTP/1.1\r\n\r\n", false, R::Invalid, 0, nullptr},
        {"HTTP/1.1 2\r\n\r\n", false, R::Invalid, 0, nullptr},
        {"HTTP/1.1 2x0 OK\r\n\r\n", false, R::Invalid, 0, nullptr},
        {"HTTP/1.1 2000 OK\r\n\r\n", false, R::Invalid, 0, nullptr},
        {"SMTP ready\r\n\r\n", false, R::Invalid, 0, nullptr},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, R::Invalid, 200, nullptr},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", false, R::Invalid, 200, nullptr},
        {"HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\n\r\n", false, R::Invalid, 200, nullptr},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0x10\r\n\r\n", false, R::Invalid, 200, nullptr},
        {"HTTP/1.1 200 OK\r\nContent-Length: \r\n\r\n", false, R::Invalid, 200, nullptr},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc", false, R::Invalid, 200, nullptr},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", false, R::Invalid, 200, nullptr},
        // Four-digit chunk sizes and standard ones, extensions and trailers.
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0003\r\nabc\r\n0002\r\nde\r\n0000\r\n\r\n", false,
         R::Complete, 200, "abcde"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a\r\nabcdefghijklmnopqrstuvwxyz\r\n3;ext=1\r\n123\r\n0\r\n"
         "Trailer: x\r\n\r\n",
         false, R::Complete, 200, "abcdefghijklmnopqrstuvwxyz123"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n", false, R::Incomplete, 200, nullptr},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nab", false, R::Incomplete, 200, nullptr},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nab", true, R::Invalid, 200, nullptr},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n", false, R::Invalid, 200, nullptr},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-1\r\nab\r\n0\r\n\r\n", false, R::Invalid, 200, nullptr},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n123456789\r\n", false, R::Invalid, 200, nullptr},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffff\r\n", false, R::Invalid, 200, nullptr},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n", false, R::Invalid, 200, nullptr},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\nab\r\n0\r\n\r\n", false, R::Invalid, 200, nullptr},
    };
    for (const Case& c : cases) {
        // A new reader for each row keeps the status or framing of one answer from hiding a
        // mistake in the next.
        HttpResponseReader reader;
        EXPECT_EQ(c.result, ParseText(reader, c.text, c.closed)) << c.text;
        EXPECT_EQ(c.status, reader.GetStatusCode()) << c.text;
        if (c.body != nullptr) {
            EXPECT_EQ(std::string(c.body), Body(reader, c.text)) << c.text;
        }
    }
}

// One reader takes all four texts, so the test also relies on the caps lasting from one Parse to
// the next and on each call starting afresh after a refusal.
TEST(HttpResponseReader, CapsHeaderAndBody)
{
    HttpResponseReader reader;
    reader.SetCaps(64, 10);
    // The text is 17 + 3 + 100 = 120 bytes with no end of header in sight. It has to be refused at
    // the cap of 64 rather than reported as Incomplete.
    EXPECT_EQ(HttpResponseReader::Invalid, ParseText(reader, "HTTP/1.1 200 OK\r\nX: " + std::string(100, 'a')));
    // Eleven bytes are refused and the ten on the next line are accepted, so the cap itself is
    // still an allowed size.
    EXPECT_EQ(HttpResponseReader::Invalid, ParseText(reader, "HTTP/1.1 200 OK\r\n\r\n" + std::string(11, 'a'), true));
    EXPECT_EQ(HttpResponseReader::Complete, ParseText(reader, "HTTP/1.1 200 OK\r\n\r\n" + std::string(10, 'a'), true));
    // The sizes 6 and 5 each stay below 10 but add up to 11. The connection is open and the zero
    // chunk has not come, so the refusal may not wait for the end of the answer.
    EXPECT_EQ(HttpResponseReader::Invalid,
              ParseText(reader, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nabcdef\r\n5\r\nabcde\r\n"));
}

TEST(HttpResponseReader, EveryByteAfterTheHeaderCountsAgainstTheCaps)
{
    // Size lines with extensions count against the answer cap, trailer lines
    // with the header against the header cap, whether complete or not.
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string extensions;
    // Each round adds a size line of 44 bytes and 3 bytes for the data and its line end. Three
    // rounds make 141 bytes, over the cap of 100, though only 3 of them are body.
    for (int i = 0; i < 3; ++i)
        extensions += "1;" + std::string(40, 'x') + "\r\nA\r\n";
    std::string trailers = "1\r\nA\r\n0\r\n";
    // Each trailer line is 25 bytes, so three make 75, more than the 40 that the header cap leaves
    // beyond the header.
    for (int i = 0; i < 3; ++i)
        trailers += "T: " + std::string(20, 'a') + "\r\n";
    struct Case {
        const char* name;
        std::string text;
        HttpResponseReader::Result result;
        const char* error;
    };
    // The long cases come both with and without their proper ending. Without it, a reader that
    // checked caps only at the end would answer Incomplete; with it, such a reader could let an
    // oversized answer through as Complete.
    const Case cases[] = {
        {"extensions", head + extensions, HttpResponseReader::Invalid, "answer longer than the cap"},
        {"extensions ended", head + extensions + "0\r\n\r\n", HttpResponseReader::Invalid, "answer longer than the cap"},
        {"one extension line", head + "1;" + std::string(120, 'x'), HttpResponseReader::Invalid,
         "answer longer than the cap"},
        {"within the cap", head + "1;" + std::string(40, 'x') + "\r\nA\r\n0\r\n\r\n", HttpResponseReader::Complete, ""},
        {"trailers", head + trailers, HttpResponseReader::Invalid, "trailer longer than the cap"},
        {"trailers ended", head + trailers + "\r\n", HttpResponseReader::Invalid, "trailer longer than the cap"},
        {"one trailer line", head + "0\r\nT: " + std::string(100, 'a'), HttpResponseReader::Invalid,
         "trailer longer than the cap"},
        {"one short trailer", head + "0\r\nT: a\r\n\r\n", HttpResponseReader::Complete, ""},
    };
    for (const Case& c : cases) {
        HttpResponseReader reader;
        // The header itself uses up all but 40 bytes of the first cap, which leaves those 40 for
        // trailers. The second cap gives 100 bytes to the chunk part.
        reader.SetCaps(head.size() + 40, 100);
        EXPECT_EQ(c.result, ParseText(reader, c.text)) << c.name;
        EXPECT_STREQ(c.error, reader.GetError()) << c.name;
    }
    // A size line longer than any size with extensions is refused whatever the caps.
    HttpResponseReader reader;
    // The two characters before the filler push the line past kMaxChunkSizeLine. The line is
    // complete and followed by its data, so the error is about its length and not about missing
    // bytes.
    const std::string longLine = head + "1;" + std::string(HttpResponseReader::kMaxChunkSizeLine, 'x') + "\r\nA\r\n";
    EXPECT_EQ(HttpResponseReader::Invalid, ParseText(reader, longLine));
    EXPECT_STREQ("chunk size line too long", reader.GetError());
}

// A redirect needs neither a length nor a close to be complete. The spaces around the location
// value are not part of it.
TEST(HttpResponseReader, LocationAndHeaderLength)
{
    HttpResponseReader reader;
    const std::string text = "HTTP/1.1 301 Moved\r\nLocation:  http://h:81/p \r\n\r\nbody";
    // Stops the test on failure, since the location and header length below are only worth
    // checking after a successful parse.
    ASSERT_EQ(HttpResponseReader::Complete, ParseText(reader, text));
    EXPECT_STREQ("http://h:81/p", reader.GetLocation().GetText());
    // Only the four bytes of "body" are left out, so the header length includes the blank line
    // that ends the header.
    EXPECT_EQ(text.size() - 4, reader.GetHeaderLength());
}

} // namespace HttpResponseReaderTestLocal
