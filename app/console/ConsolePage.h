#pragma once
// A named text screen of fixed width and height, one of the pages the developer
// console steps through. Pages live in one global registry in creation order and
// stay until the process ends.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class ConsolePage {
public:
    ConsolePage(const String& name, int32_t width, int32_t height);
    ~ConsolePage();
    ConsolePage(const ConsolePage&) = delete;
    ConsolePage& operator=(const ConsolePage&) = delete;

    const String& GetName() const { return mName; }
    // width x height characters, row r starting at r x width, then a zero.
    char* GetText() { return mText; }
    const char* GetText() const { return mText; }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    int32_t GetCursor() const { return mCursor; }
    void SetCursor(int32_t cursor) { mCursor = cursor; }

private:
    String mName;
    char* mText;
    int32_t mCursor;
    int32_t mWidth;
    int32_t mHeight;
};

// The registered page of that name (its first size stays), or a new blank page
// of the given size appended to the registry.
ConsolePage* GetConsolePage(const String& name, int32_t width, int32_t height);
// The first registered page with exactly that name, or null.
ConsolePage* FindConsolePage(const String& name);
int32_t GetConsolePageCount();
// Registry order; null outside the range.
ConsolePage* GetConsolePageAt(int32_t index);
// The page the console shows; null until someone chooses one.
ConsolePage* GetCurrentConsolePage();
void SetCurrentConsolePage(ConsolePage* page);

} // namespace Ro3
