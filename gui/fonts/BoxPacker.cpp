/*
 * Finds room for boxes on pages of a fixed size. Allocate tries the best existing line first, then
 * a new line on the pages in their order, then a new page, so pages fill up before another is
 * opened. The packer owns its pages and each page its lines, and both are deleted only with their
 * owner. A refusal is told by page -1 in the returned box.
 */
#include "gui/fonts/BoxPacker.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"

#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(BoxPacker, "Ro3.BoxPacker", Object);

namespace {
// A line is reused only when the box fills at least this part of its height.
constexpr float kMinimumFill = 0.7f;
// New lines leave this much room for slightly taller boxes of the same size.
constexpr float kLineGrowth = 1.1f;
} // namespace

CacheLine::CacheLine(int32_t width, int32_t height, int32_t y, int32_t page)
    : mWidth(width), mHeight(height), mUsedWidth(0), mX(0), mY(y), mPage(page)
{
}

CacheLine::~CacheLine() = default;

bool CacheLine::Place(int32_t width, int32_t height, PackedBox& box)
{
    // The free width is not tested here: Allocate passes only lines that FindBestLine found wide
    // enough or that are new and empty.
    if (width > mWidth || height > mHeight)
        return false;
    box.x = mX + mUsedWidth;
    box.y = mY;
    box.width = width;
    box.height = height;
    box.page = mPage;
    mUsedWidth += width;
    mBoxes.Append(box);
    return true;
}

CachePage::CachePage(int32_t page, int32_t width, int32_t height)
    : mPage(page), mWidth(width), mRemainingHeight(height)
{
}

CachePage::~CachePage()
{
    for (CacheLine* line : mLines)
        delete line;
}

CacheLine* CachePage::AddLine(int32_t height)
{
    if (height > mRemainingHeight)
        return nullptr;
    LogInfoTo(gLogBoxpacker, "BoxPacker: creating a new cache line");
    // Lines are stacked from the high end of y towards 0: on a page 256 high a first line of 22
    // starts at y 234, the next one of 11 at 223.
    CacheLine* line = new CacheLine(mWidth, height, mRemainingHeight - height, mPage);
    mRemainingHeight -= height;
    mLines.Append(line);
    return line;
}

BoxPacker::BoxPacker(int32_t pageWidth, int32_t pageHeight) : mPageWidth(pageWidth), mPageHeight(pageHeight) {}

BoxPacker::~BoxPacker()
{
    for (CachePage* page : mPages)
        delete page;
}

const CachePage* BoxPacker::GetPage(int32_t page) const
{
    if (page < 0 || page >= mPages.GetQuantity())
        return nullptr;
    return mPages[page];
}

int32_t BoxPacker::GetLineHeightFor(int32_t height) const
{
    // A height of 20 opens a line of 22, but below 10 the rounding leaves no extra room: 9 gives
    // 9.9 and so 9.
    const float grown = std::floor(kLineGrowth * static_cast<float>(height));
    if (grown >= static_cast<float>(mPageHeight))
        return mPageHeight;
    return static_cast<int32_t>(grown);
}

CacheLine* BoxPacker::FindBestLine(int32_t width, int32_t height) const
{
    CacheLine* best = nullptr;
    float bestScore = 0.0f;
    for (const CachePage* page : mPages) {
        for (CacheLine* line : page->mLines) {
            if (line->mHeight < height || line->GetFreeWidth() < width)
                continue;
            // A line of height 0 only takes boxes of height 0, which fill it.
            const float score =
                line->mHeight > 0 ? static_cast<float>(height) / static_cast<float>(line->mHeight) : 1.0f;
            // Only a strictly better score replaces the line, so among equals the oldest wins.
            if (best == nullptr || score > bestScore) {
                best = line;
                bestScore = score;
            }
        }
    }
    // A box 15 high in a line of 20 scores 0.75 and goes in; one of 13 scores 0.65 and opens a
    // line of its own.
    return best != nullptr && bestScore >= kMinimumFill ? best : nullptr;
}

PackedBox BoxPacker::Allocate(int32_t width, int32_t height)
{
    PackedBox box;
    if (width < 0 || height < 0 || width > mPageWidth || height > mPageHeight) {
        LogErrorTo(gLogBoxpacker, "BoxPacker::Allocate: box %d x %d does not fit a page of %d x %d", width, height,
                   mPageWidth, mPageHeight);
        return box;
    }
    if (CacheLine* line = FindBestLine(width, height)) {
        line->Place(width, height, box);
        return box;
    }
    const int32_t lineHeight = GetLineHeightFor(height);
    for (CachePage* page : mPages) {
        if (CacheLine* line = page->AddLine(lineHeight)) {
            line->Place(width, height, box);
            return box;
        }
    }
    const int32_t number = mPages.GetQuantity();
    // The limit is reached only after the open pages were tried, so smaller boxes can still be
    // placed once it has refused one.
    if (mMaxPages > 0 && number >= mMaxPages) {
        // Said once: every glyph after the cache is full would say it again.
        if (!mLimitLogged) {
            mLimitLogged = true;
            LogErrorTo(gLogBoxpacker, "BoxPacker::Allocate: all %d cache pages are full, box %d x %d refused",
                       mMaxPages, width, height);
        }
        return box;
    }
    LogInfoTo(gLogBoxpacker, "BoxPacker: Creating a new cache page: %d", number);
    CachePage* page = new CachePage(number, mPageWidth, mPageHeight);
    mPages.Append(page);
    if (CacheLine* line = page->AddLine(lineHeight))
        line->Place(width, height, box);
    return box;
}

} // namespace Ro3
