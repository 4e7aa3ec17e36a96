/*
 * Builds blank text pages and keeps the registry through which they are found by name or by index.
 * The registry and the current page sit in function statics, created on first use. Pages made by
 * GetConsolePage belong to the registry and are not deleted here, so pointers to them stay good.
 */
#include "app/console/ConsolePage.h"

#include "core/containers/Array.h"
#include "core/system/Log.h"

#include <cstring>

namespace Ro3 {

namespace {
// A page larger than this is a caller's mistake; it gets no text at all.
constexpr int64_t kMaxPageCharacters = 16 * 1024 * 1024;

Array<ConsolePage*>& Pages()
{
    // Never destroyed: pages are handed out as plain pointers for the whole run.
    static Array<ConsolePage*>* pages = new Array<ConsolePage*>(0, 1);
    return *pages;
}

ConsolePage*& CurrentPage()
{
    static ConsolePage* current = nullptr;
    return current;
}
} // namespace

ConsolePage::ConsolePage(const String& name, int32_t width, int32_t height)
    : mName(name), mText(nullptr), mCursor(0), mWidth(width < 0 ? 0 : width), mHeight(height < 0 ? 0 : height)
{
    // Multiplied in 64 bits, since two large 32-bit sizes would overflow before the limit could be
    // tested.
    int64_t characters = static_cast<int64_t>(mWidth) * mHeight;
    if (characters > kMaxPageCharacters) {
        LogError("ConsolePage::ConsolePage: page %s of %d x %d is too large", name.GetText(), width, height);
        mWidth = 0;
        mHeight = 0;
        characters = 0;
    }
    // The extra byte holds the closing zero: 80 x 25 takes 2001 bytes, and a page of no size still
    // has a valid empty text.
    mText = new char[static_cast<size_t>(characters) + 1];
    std::memset(mText, ' ', static_cast<size_t>(characters));
    mText[characters] = 0;
}

ConsolePage::~ConsolePage() { delete[] mText; }

ConsolePage* GetConsolePage(const String& name, int32_t width, int32_t height)
{
    if (ConsolePage* page = FindConsolePage(name))
        return page;
    auto* page = new ConsolePage(name, width, height);
    Pages().Append(page);
    return page;
}

ConsolePage* FindConsolePage(const String& name)
{
    for (ConsolePage* page : Pages())
        if (page->GetName() == name)
            return page;
    return nullptr;
}

int32_t GetConsolePageCount() { return Pages().GetQuantity(); }

ConsolePage* GetConsolePageAt(int32_t index)
{
    if (index < 0 || index >= Pages().GetQuantity())
        return nullptr;
    return Pages()[index];
}

ConsolePage* GetCurrentConsolePage() { return CurrentPage(); }

// Only the pointer is kept; the page is neither registered nor owned through this call.
void SetCurrentConsolePage(ConsolePage* page) { CurrentPage() = page; }

} // namespace Ro3
