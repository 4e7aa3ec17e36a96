/*
 * Checks the defaults of a depth texture, its sizes, and the layout of the two words it adds to
 * the texture record. The words are looked up in the saved bytes, because a round trip alone would
 * not notice if writing and reading swapped them in the same way.
 */
#include "render/textures/DepthTexture.h"

#include "core/objects/Stream.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace DepthTextureTestLocal {

using namespace Ro3;
using namespace Ro3Test;

TEST(DepthTexture, ModulatesAndStoresItsWordsSecondFirst)
{
    Ptr<DepthTexture> texture(new DepthTexture());
    EXPECT_EQ(texture->ApplyMode, 2);
    EXPECT_EQ(texture->FirstWord, 512);
    EXPECT_EQ(texture->SecondWord, 0);
    EXPECT_TRUE(DepthTexture::TYPE.IsDerived(Texture::TYPE));
    EXPECT_STREQ(DepthTexture::TYPE.GetName(), "Ro3.DepthTexture");
    Stream sizing;
    // Two 4-byte words are added on disk and in memory.
    EXPECT_EQ(texture->GetDiskUsed(sizing), texture->Texture::GetDiskUsed(sizing) + 8);
    EXPECT_EQ(texture->GetMemoryUsed(), texture->Texture::GetMemoryUsed() + 8);

    // A distinctive name makes it possible to find the record by searching the bytes.
    texture->SetName("depth-marker");
    texture->FirstWord = 1024;
    texture->SecondWord = 7;
    const std::vector<uint8_t> bytes = SaveOne(texture);
    const std::string name = "depth-marker";
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    // After the name: the controller count, the texture's record, then the two words.
    const size_t words = static_cast<size_t>(at - bytes.begin()) + name.size() + 4 + Texture::RECORD_BYTES;
    int32_t stored[2];
    std::memcpy(stored, &bytes[words], 8);
    // SecondWord comes first in the file and FirstWord after it.
    EXPECT_EQ(stored[0], 7);
    EXPECT_EQ(stored[1], 1024);

    const Ptr<Object> loaded = LoadOne(bytes);
    DepthTexture* copy = As<DepthTexture>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->FirstWord, 1024);
    EXPECT_EQ(copy->SecondWord, 7);
    EXPECT_EQ(copy->ApplyMode, 2);

    // Keeps six of the eight bytes: the first stored word is whole and the second is cut in half,
    // so the load must give nothing.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(words + 6));
    EXPECT_EQ(LoadOne(cut), nullptr);
}

} // namespace DepthTextureTestLocal
