/*
 * Covers the limits on files that load other files: Enter refuses one that is already open on the
 * chain, one nested too deep and one past the document's total. An accepted Enter is undone by one
 * Leave; a refused one adds no level, so it gets no Leave.
 */
#include "app/config/XmlIncludeChain.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace XmlIncludeChainTestLocal {

using Ro3::String;
using Ro3::XmlIncludeChain;

TEST(XmlIncludeChain, RefusesAFileAlreadyOnTheChain)
{
    XmlIncludeChain chain;
    LogCapture log;
    EXPECT_TRUE(chain.Enter("gui/main.xml"));
    EXPECT_TRUE(chain.Enter("gui/part.xml"));
    // Both separators count as equal when names are compared, but the log keeps the spelling
    // passed in.
    EXPECT_FALSE(chain.Enter("gui\\main.xml"));
    EXPECT_TRUE(log.Contains("LoadXmlDocument: 'gui\\main.xml' is already being loaded, it includes itself"));
    EXPECT_EQ(chain.GetDepth(), 2);
    chain.Leave();
    EXPECT_TRUE(chain.Enter("gui/other.xml"));
    chain.Leave();
    chain.Leave();
    // Off the chain, a file may be loaded again.
    EXPECT_TRUE(chain.Enter("gui/main.xml"));
    chain.Leave();
    chain.Leave();
    EXPECT_EQ(chain.GetDepth(), 0);
}

TEST(XmlIncludeChain, RefusesFilesPastItsDepth)
{
    XmlIncludeChain chain;
    for (int i = 0; i < XmlIncludeChain::kMaxDepth; ++i)
        EXPECT_TRUE(chain.Enter(String(("f" + std::to_string(i)).c_str())));
    LogCapture log;
    EXPECT_FALSE(chain.Enter("deeper"));
    EXPECT_TRUE(log.Contains("LoadXmlDocument: 'deeper' is included more than 16 files deep"));
    // One Leave frees one level, which is enough to let in the name just refused.
    chain.Leave();
    EXPECT_TRUE(chain.Enter("deeper"));
}

TEST(XmlIncludeChain, RefusesFilesPastItsTotal)
{
    XmlIncludeChain chain;
    // The depth returns to 0 on each pass, so only the running total can refuse the next file;
    // Leave gives none of it back.
    for (int i = 0; i < XmlIncludeChain::kMaxFiles; ++i) {
        ASSERT_TRUE(chain.Enter("same.xml"));
        chain.Leave();
    }
    LogCapture log;
    EXPECT_FALSE(chain.Enter("other.xml"));
    EXPECT_TRUE(log.Contains("LoadXmlDocument: 'other.xml' refused, more than 4096 files loaded for one document"));
}

} // namespace XmlIncludeChainTestLocal
