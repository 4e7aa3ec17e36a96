#pragma once
// The shelf packer of the glyph cache: pages of a fixed size hold horizontal
// lines of a fixed height, and each line takes boxes left to right. A box goes
// into the existing line it fills best in height (at least 70 %), else into a
// new line 10 % taller than the box stacked above the lines of the first page
// with room, else onto a new page. Nothing is ever freed.
#include "core/containers/Array.h"
#include "core/objects/Object.h"

#include <cstdint>

namespace Ro3 {

// A placed box in page pixels; page -1 when the box could not be placed.
struct PackedBox {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t page = -1;
};

class CacheLine {
public:
    CacheLine(int32_t width, int32_t height, int32_t y, int32_t page);
    virtual ~CacheLine();

    // Places the box at the end of the line; false (nothing placed) when the
    // box is wider or taller than the line itself.
    bool Place(int32_t width, int32_t height, PackedBox& box);
    int32_t GetFreeWidth() const { return mWidth - mUsedWidth; }

    int32_t mWidth;
    int32_t mHeight;
    int32_t mUsedWidth;
    int32_t mX;
    int32_t mY;
    int32_t mPage;
    Array<PackedBox> mBoxes;
};

class CachePage {
public:
    CachePage(int32_t page, int32_t width, int32_t height);
    // Deletes its lines.
    virtual ~CachePage();
    CachePage(const CachePage&) = delete;
    CachePage& operator=(const CachePage&) = delete;

    // A new line of that height directly above the last one, or null when the
    // page has less height left.
    CacheLine* AddLine(int32_t height);

    Array<CacheLine*> mLines;
    int32_t mPage;
    int32_t mWidth;
    int32_t mRemainingHeight;
};

class BoxPacker : public Object {
    RO3_DECLARE_RTTI
public:
    BoxPacker(int32_t pageWidth, int32_t pageHeight);
    ~BoxPacker() override;

    // The place of a box of that size. A box wider or taller than a page, or
    // of negative size, is not placed (page -1); nor is a box that would need
    // a page past the page limit.
    PackedBox Allocate(int32_t width, int32_t height);
    // At most that many pages (0: no limit). Nothing is ever evicted, so
    // without a limit one long text at a large size could open pages without end.
    void SetMaxPages(int32_t maxPages) { mMaxPages = maxPages; }
    int32_t GetMaxPages() const { return mMaxPages; }

    int32_t GetPageWidth() const { return mPageWidth; }
    int32_t GetPageHeight() const { return mPageHeight; }
    int32_t GetPageCount() const { return mPages.GetQuantity(); }
    const CachePage* GetPage(int32_t page) const;

    // The height of the line a box of that height opens: floor(1.1 h), but
    // never taller than a page, so that a box that fits a page always gets a
    // line inside it.
    int32_t GetLineHeightFor(int32_t height) const;

private:
    CacheLine* FindBestLine(int32_t width, int32_t height) const;

    int32_t mPageWidth;
    int32_t mPageHeight;
    int32_t mMaxPages = 0;
    bool mLimitLogged = false;
    Array<CachePage*> mPages;
};

} // namespace Ro3
