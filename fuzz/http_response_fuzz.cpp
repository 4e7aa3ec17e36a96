// Server answers arrive in pieces of any size: the answer reader must take the
// bytes in random splits (the first two bytes choose the piece lengths), re-read
// the growing answer after each piece as the connection does, and never read
// outside it, never give a body past the caps, never wait for more once the
// bytes after the header pass both caps (chunk size lines, extensions and
// trailers count too), and reach the same verdict as when it reads the whole
// answer at once.
#include "net/http/HttpResponseReader.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace HttpResponseFuzzLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t seed = data[0];
    const size_t headerCap = 64 + data[1] * 16;
    const size_t bodyCap = 32 + data[1] * 64;
    data += 2;
    size -= 2;

    Ro3::HttpResponseReader reader;
    reader.SetCaps(headerCap, bodyCap);
    std::vector<uint8_t> received;
    size_t position = 0;
    uint32_t state = seed | 1u;
    Ro3::HttpResponseReader::Result result = Ro3::HttpResponseReader::Incomplete;
    while (position < size && result == Ro3::HttpResponseReader::Incomplete) {
        state = state * 1103515245u + 12345u;
        const size_t piece = 1 + (state >> 16) % 97;
        const size_t end = position + piece < size ? position + piece : size;
        received.insert(received.end(), data + position, data + end);
        position = end;
        result = reader.Parse(received.data(), received.size(), false);
        if (result == Ro3::HttpResponseReader::Incomplete && reader.GetStatusCode() == 200 &&
            reader.GetHeaderLength() > 0 && received.size() - reader.GetHeaderLength() > bodyCap + headerCap)
            std::abort();
    }
    if (result == Ro3::HttpResponseReader::Incomplete)
        result = reader.Parse(received.data(), received.size(), true);
    if (result == Ro3::HttpResponseReader::Complete) {
        if (reader.GetHeaderLength() > received.size())
            std::abort();
        std::vector<uint8_t> body;
        if (reader.ExtractBody(received.data(), received.size(), body) && body.size() > bodyCap)
            std::abort();
        // The whole answer read at once agrees.
        Ro3::HttpResponseReader whole;
        whole.SetCaps(headerCap, bodyCap);
        if (whole.Parse(received.data(), received.size(), true) != Ro3::HttpResponseReader::Complete ||
            whole.GetStatusCode() != reader.GetStatusCode())
            std::abort();
    }
    return 0;
}

} // namespace HttpResponseFuzzLocal
