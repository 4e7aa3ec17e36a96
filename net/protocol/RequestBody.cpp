/*
 * Turns a batch into the text that is posted, and makes a copy of such a text for the log with the
 * password values hidden. Neither function keeps state, and masking works on the finished text
 * alone.
 */
#include "net/protocol/RequestBody.h"

#include "core/codecs/Digest.h"
#include "core/codecs/HexText.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/ProtocolCommand.h"

#include <string>
#include <vector>

namespace Ro3 {

String WriteRequestBody(const CommandBatch& batch)
{
    std::string body;
    Digest digest;
    for (int32_t i = 0; i < batch.GetCount(); ++i) {
        std::vector<uint8_t> line;
        batch.GetCommand(i)->GetRequestData(line);
        if (i > 0)
            body.push_back('\n');
        body.append(line.begin(), line.end());
        // The digest takes the bytes of each line alone, so the joining line feeds must stay out
        // of it. An empty batch gives a line feed and the digest of no bytes.
        digest.Update(line.data(), static_cast<int32_t>(line.size()));
    }
    uint8_t sum[16];
    digest.Final(sum);
    const String hex = HexEncode(sum, 16);
    body.push_back('\n');
    body.append(hex.GetText(), static_cast<size_t>(hex.GetLength()));
    return String(static_cast<int32_t>(body.size()), body.data());
}

String MaskRequestBody(const String& body)
{
    const std::string text(body.GetText(), body.GetLength());
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    // The <= lets an empty last piece through, and the loop still ends because start becomes size
    // + 1: "a=1&pass=x" gives "a=1&pass=***".
    while (start <= text.size()) {
        size_t end = text.find_first_of("&\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string pair = text.substr(start, end - start);
        const size_t equals = pair.find('=');
        const std::string key = equals == std::string::npos ? pair : pair.substr(0, equals);
        // The key must match exactly, case included; a bare "pass" without "=" is copied as it is.
        if (equals != std::string::npos && (key == "password" || key == "pass"))
            out += key + "=***";
        else
            out += pair;
        if (end < text.size())
            out.push_back(text[end]);
        start = end + 1;
    }
    return String(static_cast<int32_t>(out.size()), out.data());
}

} // namespace Ro3
