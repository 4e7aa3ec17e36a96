/*
 * Exercises a shared list of named console pages: GetConsolePage makes a page on the first request
 * and returns that one afterwards, while FindConsolePage only looks. The tests share the list, so
 * they use page names of their own and compare the count with one taken beforehand.
 */
#include "app/console/ConsolePage.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ConsolePageTestLocal {

using Ro3::ConsolePage;

TEST(ConsolePage, AskingTwiceKeepsTheFirstPageAndSize)
{
    const int32_t before = Ro3::GetConsolePageCount();
    ConsolePage* first = Ro3::GetConsolePage("PageTestDefault", 80, 20);
    ConsolePage* second = Ro3::GetConsolePage("PageTestDefault", 40, 10);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->GetWidth(), 80);
    EXPECT_EQ(second->GetHeight(), 20);
    EXPECT_EQ(Ro3::GetConsolePageCount(), before + 1);
    // Pages are indexed in order of creation, so the old count is the index of the new page.
    EXPECT_EQ(Ro3::GetConsolePageAt(before), first);
    EXPECT_EQ(Ro3::GetConsolePageAt(before + 1), nullptr);
}

TEST(ConsolePage, NewPageIsBlankAndTerminated)
{
    ConsolePage* page = Ro3::GetConsolePage("PageTestSmall", 3, 2);
    // 3 by 2 cells are six blanks without line breaks; the seventh byte compared is the
    // terminator.
    EXPECT_EQ(std::memcmp(page->GetText(), "      \0", 7), 0);
    EXPECT_EQ(page->GetCursor(), 0);
}

TEST(ConsolePage, FindIsCaseSensitiveAndMissingGivesNull)
{
    ConsolePage* page = Ro3::GetConsolePage("PageTestFind", 4, 4);
    EXPECT_EQ(Ro3::FindConsolePage("PageTestFind"), page);
    EXPECT_EQ(Ro3::FindConsolePage("pagetestfind"), nullptr);
    EXPECT_EQ(Ro3::FindConsolePage("PageTestNever"), nullptr);
}

TEST(ConsolePage, NegativeSizesGiveAnEmptyPage)
{
    ConsolePage* page = Ro3::GetConsolePage("PageTestNegative", -5, 3);
    // A width of -5 becomes 0, which leaves no cells whatever the height.
    EXPECT_EQ(page->GetWidth(), 0);
    EXPECT_STREQ(page->GetText(), "");
}

TEST(ConsolePage, CurrentPageIsChosenByTheCaller)
{
    ConsolePage* page = Ro3::GetConsolePage("PageTestCurrent", 1, 1);
    Ro3::SetCurrentConsolePage(page);
    EXPECT_EQ(Ro3::GetCurrentConsolePage(), page);
    Ro3::SetCurrentConsolePage(nullptr);
    EXPECT_EQ(Ro3::GetCurrentConsolePage(), nullptr);
}

} // namespace ConsolePageTestLocal
