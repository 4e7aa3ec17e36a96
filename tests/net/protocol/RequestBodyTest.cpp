/*
 * Pins the text form of a request, which is one key=value line per command and then a hex digest,
 * and the masking of password values in such a text.
 */
#include "net/NetTestDoubles.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/ProtocolCommand.h"
#include "net/protocol/RequestBody.h"

#include "core/codecs/Digest.h"

#include <gtest/gtest.h>

namespace RequestBodyTestLocal {

using namespace Ro3;
using namespace Ro3Test;

TEST(RequestBody, TwoCommandsThenTheDigestOfTheJoinedLines)
{
    FakeHost host;
    CommandBatch batch;
    auto first = MakeCommand("login");
    first->AddParam("nick", std::wstring(L"a=b"));
    first->AddParam("credit", int64_t(-5000000000));
    auto second = MakeCommand("getproperty");
    second->AddParam("name", String("x;y"));
    batch.Add(first.release());
    batch.Add(second.release());

    const String body = WriteRequestBody(batch);
    const std::string line1 = "command=login&nick=a\\61b&credit=-5000000000";
    const std::string line2 = "command=getproperty&name=x\\59y";
    // The digest is taken over the lines without their newlines, so hashing the body as sent would
    // not match.
    const std::string joined = line1 + line2;
    uint8_t sum[16];
    ComputeDigest(sum, reinterpret_cast<const uint8_t*>(joined.data()), static_cast<int32_t>(joined.size()));
    char hex[33];
    for (int i = 0; i < 16; ++i)
        snprintf(hex + 2 * i, 3, "%02x", sum[i]);
    EXPECT_EQ(line1 + "\n" + line2 + "\n" + hex, std::string(body.GetText(), body.GetLength()));
}

TEST(RequestBody, MaskHidesPasswordValuesOnly)
{
    // A key has to match whole, so passive keeps its value although it begins with pass, and the
    // escaped p\61w is masked to its end.
    const String body = "command=authorize&password=hunter2&passive=1\ncommand=register&pass=p\\61w&nick=x\nabcdef";
    EXPECT_STREQ("command=authorize&password=***&passive=1\ncommand=register&pass=***&nick=x\nabcdef",
                 MaskRequestBody(body).GetText());
}

} // namespace RequestBodyTestLocal
