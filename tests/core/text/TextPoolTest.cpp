// The pool of short String texts: each thread takes blocks from lists of its
// own; a thread that frees more than it makes gives the surplus to the shared
// lists while it runs, and a thread that ends gives back all it kept, so
// texts made on one thread and freed on another do not pile up on either.
#include "core/text/TextPool.h"

#include "core/text/String.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace TextPoolTestLocal {

using Ro3::String;
using Ro3::TextPool;

namespace {

// Texts of 60 characters: the largest class, which little else uses.
const int32_t kLength = 60;

std::unique_ptr<std::vector<String>> MakeTexts(int count)
{
    auto texts = std::make_unique<std::vector<String>>();
    char text[kLength + 1];
    for (int i = 0; i < count; ++i) {
        std::snprintf(text, sizeof(text), "%0*d", kLength, i);
        texts->emplace_back(text);
    }
    return texts;
}

} // namespace

TEST(TextPool, ShortTextsRoundTripThroughThePool)
{
    struct Case {
        int32_t length;
    };
    const Case cases[] = {{1}, {15}, {16}, {31}, {63}, {64}, {200}};
    for (const Case& c : cases) {
        std::vector<char> bytes(static_cast<size_t>(c.length), 'q');
        bytes.back() = 'z';
        const String made(c.length, bytes.data());
        String copy = made;
        copy.AppendChar('!');
        EXPECT_EQ(made.GetLength(), c.length);
        EXPECT_EQ(made.GetText()[c.length - 1], 'z');
        EXPECT_EQ(made.GetText()[c.length], 0);
        EXPECT_EQ(copy.GetLength(), c.length + 1);
        EXPECT_EQ(copy.GetText()[c.length], '!');
        EXPECT_EQ(copy.GetText()[c.length + 1], 0);
    }
}

TEST(TextPool, AThreadThatEndsGivesItsBlocksBack)
{
    if (!TextPool::IsPooling())
        GTEST_SKIP() << "texts come from the general heap in this build";
    const int count = 1000;
    std::thread worker([] { MakeTexts(count); });
    worker.join();
    // The thread held all of them at once and freed them: every one of
    // them is on the shared lists now.
    EXPECT_GE(TextPool::GetSharedBlocks(kLength + 1), static_cast<size_t>(count));
}

TEST(TextPool, AThreadThatFreesOthersTextsGivesTheSurplusBackWhileItRuns)
{
    if (!TextPool::IsPooling())
        GTEST_SKIP() << "texts come from the general heap in this build";
    const int count = 3000;
    std::unique_ptr<std::vector<String>> texts = MakeTexts(count);
    const size_t before = TextPool::GetSharedBlocks(kLength + 1);
    size_t whileRunning = 0;
    std::thread worker([&texts, &whileRunning] {
        texts.reset();
        whileRunning = TextPool::GetSharedBlocks(kLength + 1);
    });
    worker.join();
    // It keeps at most a few hundred of a class for itself.
    EXPECT_GE(whileRunning, before + count - 600);
    EXPECT_GE(TextPool::GetSharedBlocks(kLength + 1), before + count);
}

} // namespace TextPoolTestLocal
