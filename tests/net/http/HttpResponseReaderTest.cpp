#include "net/http/HttpResponseReader.h"

#include <gtest/gtest.h>

#include <string>

namespace HttpResponseReaderTestLocal {

using namespace Ro3;

namespace {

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
        int32_t status;
        const char* body;
    };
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
        HttpResponseReader reader;
        EXPECT_EQ(c.result, ParseText(reader, c.text, c.closed)) << c.text;
        EXPECT_EQ(c.status, reader.GetStatusCode()) << c.text;
        if (c.body != nullptr) {
            EXPECT_EQ(std::string(c.body), Body(reader, c.text)) << c.text;
        }
    }
}

TEST(HttpResponseReader, CapsHeaderAndBody)
{
    HttpResponseReader reader;
    reader.SetCaps(64, 10);
    EXPECT_EQ(HttpResponseReader::Invalid, ParseText(reader, "HTTP/1.1 200 OK\r\nX: " + std::string(100, 'a')));
    EXPECT_EQ(HttpResponseReader::Invalid, ParseText(reader, "HTTP/1.1 200 OK\r\n\r\n" + std::string(11, 'a'), true));
    EXPECT_EQ(HttpResponseReader::Complete, ParseText(reader, "HTTP/1.1 200 OK\r\n\r\n" + std::string(10, 'a'), true));
    EXPECT_EQ(HttpResponseReader::Invalid,
              ParseText(reader, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nabcdef\r\n5\r\nabcde\r\n"));
}

TEST(HttpResponseReader, LocationAndHeaderLength)
{
    HttpResponseReader reader;
    const std::string text = "HTTP/1.1 301 Moved\r\nLocation:  http://h:81/p \r\n\r\nbody";
    ASSERT_EQ(HttpResponseReader::Complete, ParseText(reader, text));
    EXPECT_STREQ("http://h:81/p", reader.GetLocation().GetText());
    EXPECT_EQ(text.size() - 4, reader.GetHeaderLength());
}

} // namespace HttpResponseReaderTestLocal
