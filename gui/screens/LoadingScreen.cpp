/*
 * Shows an animated symbol over the tiled background of ScreenImage and keeps a dialog stack for
 * two banners and a hint. The constructor collects the symbol's frames as scene nodes; Update
 * picks one from the time by switching their force-cull flags, and Draw puts the stack over the
 * scene. Show and Hide set mSymbolHidden, which reaches the nodes at the next Update. The stack is
 * created by the first Show that finds a GUI system, so the methods using it test it for null.
 */
#include "gui/screens/LoadingScreen.h"

#include "app/resources/StreamLoader.h"
#include "app/system/System.h"
#include "app/text/StringTable.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiSystem.h"
#include "render/states/ZBufferState.h"
#include "scene/geometry/TriMeshConversion.h"

#include <cmath>
#include <cstdio>

namespace Ro3 {

namespace {

// The symbol's name for the index: the format comes from the configuration,
// so it may hold one integer conversion ("%d", "%i", with flags and a width
// such as "%02d") and "%%", nothing else that printf would read arguments for.
bool FormatSymbolName(const String& format, int32_t index, char (&name)[32])
{
    const char* text = format.GetText();
    int conversions = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c != '%')
            continue;
        ++c;
        if (*c == '%')
            continue;
        // Flags come before the width: in "%02d" this loop takes the 0 and the next one the 2.
        while (*c == '0' || *c == '-' || *c == '+' || *c == ' ')
            ++c;
        while (*c >= '0' && *c <= '9')
            ++c;
        // A precision or length modifier ("%.2d", "%ld") is refused here, and so is a lone "%" at
        // the end: returning now keeps the loop's increment from stepping past the terminator.
        if (*c != 'd' && *c != 'i')
            return false;
        ++conversions;
    }
    // A format without any conversion passes and gives the same name for each index; snprintf
    // ignores the unused argument.
    if (conversions > 1)
        return false;
    // Names longer than 31 characters are cut to fit, still terminated.
    std::snprintf(name, sizeof(name), text, index);
    return true;
}

} // namespace

LoadingScreen::LoadingScreen(FileImageDefinition* picture, int32_t windowWidth, int32_t windowHeight,
                             float pixelAspect, float pictureAspect, const String& symbolFile,
                             const String& symbolNameFormat, int32_t symbolCount, float speed, float symbolSize)
    : ScreenImage(picture, windowWidth, windowHeight, pixelAspect, pictureAspect, kTileSize), mCurrentSymbol(0),
      mSymbolRate(0.0f), mSymbolHidden(true), mHintDialog(nullptr), mBottomBanner(nullptr), mTopBanner(nullptr)
{
    LoadSymbols(symbolFile, symbolNameFormat, symbolCount, symbolSize);
    // The rate counts the frames found, so one turn takes 1 / speed seconds even when some are
    // missing: 10 frames at speed 0.5 give 5 frames a second.
    mSymbolRate = static_cast<float>(mSymbols.GetQuantity()) * speed;
    Update(1.0);
}

LoadingScreen::~LoadingScreen()
{
    // The dialogs are closed through the stack, so this has to come before Destroy and the reset.
    if (mStack) {
        CloseHint(-1);
        if (mBottomBanner != nullptr)
            mStack->CloseDialog(mBottomBanner, -1);
        if (mTopBanner != nullptr)
            mStack->CloseDialog(mTopBanner, -1);
        mStack->Destroy();
        mStack.reset();
    }
}

// Each early return before the loop leaves mSymbols empty, which Update and GetSymbol accept. The
// loader is asked for its result directly after Start; a file not loaded by then counts as no
// symbol.
void LoadingScreen::LoadSymbols(const String& file, const String& format, int32_t count, float size)
{
    if (file.GetLength() == 0)
        return;
    System* system = GetSystem();
    Ptr<StreamLoader> loader;
    StreamLoader::Start(loader, Ptr<FileIO>(system != nullptr ? system->GetFileAccess() : nullptr), file, nullptr);
    if (!loader || !loader->IsLoaded() || loader->HasFailed() || loader->GetRoots().GetQuantity() == 0)
        return;
    Object* first = loader->GetRoots()[0].Get();
    if (first == nullptr || !first->IsDerived(Node::TYPE))
        return;
    Ptr<Node> root(static_cast<Node*>(first));
    ConvertTriMeshesToLMeshes(root.Get(), 4, 4, 2);
    root->SetGlobalState(new ZBufferState(false, false, GlobalState::CF_LEQUAL));
    const float width = static_cast<float>(GetViewWidth());
    const float height = static_cast<float>(GetViewHeight());
    // The offsets are shares of the view, while the scale below takes the width for both axes to
    // keep the symbol's proportions. With size 0.1 in a view of 1000 by 800 the root lies at (885,
    // 640) and the scale is 100 by 100.
    root->GetLocal().SetTranslate(
        Vector3f((0.935f - size / 2.0f) * width, (0.85f - size / 2.0f) * height, 0.0f));
    GetRoot()->AttachChild(root.Get());
    for (int32_t k = 0; k < count; ++k) {
        char name[32];
        // The verdict depends on the format alone, so a bad format ends the loop at index 0.
        if (!FormatSymbolName(format, k, name)) {
            LogError("LoadingScreen: the symbol name format '%s' is not one number", format.GetText());
            return;
        }
        Spatial* symbol = root->GetChildByName(name);
        // Gaps are closed up: if only the names for 0, 1 and 3 exist, mSymbols[2] holds the frame
        // named for 3.
        if (symbol == nullptr)
            continue;
        symbol->SetForceCull(true);
        symbol->GetLocal().SetScale(Vector3f(size * width, size * width, 1.0f));
        mSymbols.Append(Ptr<Spatial>(symbol));
    }
}

Spatial* LoadingScreen::GetSymbol(int32_t index) const
{
    return index >= 0 && index < mSymbols.GetQuantity() ? mSymbols[index].Get() : nullptr;
}

void LoadingScreen::Update(double time)
{
    const int32_t count = mSymbols.GetQuantity();
    if (count > 0) {
        // The old frame is culled before the index changes. mCurrentSymbol is in range here, since
        // it starts at 0 and later holds a remainder of the count.
        mSymbols[mCurrentSymbol]->SetForceCull(true);
        const double frame = std::trunc(time * static_cast<double>(mSymbolRate));
        // A time before the first frame or past the counter's range still
        // names a frame.
        int64_t index = std::isfinite(frame) && std::fabs(frame) < 9.0e18 ? static_cast<int64_t>(frame) : 0;
        // The remainder keeps the sign of the frame, hence the correction. With 10 frames at 5 a
        // second, time 2.5 gives 12 and so frame 2; time -0.5 gives -2 and so frame 8.
        index %= count;
        if (index < 0)
            index += count;
        mCurrentSymbol = static_cast<int32_t>(index);
        mSymbols[mCurrentSymbol]->SetForceCull(mSymbolHidden);
    }
    ScreenImage::Update(time);
    if (mStack)
        mStack->UpdateAnimators(time);
}

void LoadingScreen::Draw()
{
    // The picture goes first so that the banners and the hint lie on top of it.
    ScreenImage::Draw();
    if (mStack)
        mStack->Draw();
}

void LoadingScreen::CloseHint(int32_t animation)
{
    if (mHintDialog != nullptr && mStack)
        mStack->CloseDialog(mHintDialog, animation);
    // Cleared even without a stack, so that a second call finds nothing to close.
    mHintDialog = nullptr;
}

bool LoadingScreen::Show(int32_t& hintCounter, const String& hintKey)
{
    mSymbolHidden = false;
    if (mStack) {
        if (mTopBanner != nullptr)
            mStack->UnhideDialog(mTopBanner);
        if (mBottomBanner != nullptr)
            mStack->UnhideDialog(mBottomBanner);
    } else if (GuiSystem* gui = GetGuiSystem()) {
        // Later calls reuse this stack and only unhide the banners. A banner that was not found
        // stays null and is not looked for again.
        mStack = std::make_unique<GuiStack>(gui, "LoadingScreen");
        mStack->Register();
        mTopBanner = mStack->OpenHud("ad_menuback_top", 0, 0, 0, 0.0f);
        if (mTopBanner == nullptr)
            LogInfo("Ro3LoadingScreen: 'ad_menuback_top' not found");
        mBottomBanner = mStack->OpenHud("ad_menuback_bottom", 0, 2, 2, 0.0f);
        if (mBottomBanner == nullptr)
            LogInfo("Ro3LoadingScreen: 'ad_menuback_bottom' not found");
    }

    System* system = GetSystem();
    StringTable* strings = system != nullptr ? system->GetStringTable() : nullptr;
    const bool keyGiven = hintKey.GetLength() > 0;
    char counted[32];
    std::snprintf(counted, sizeof(counted), "hint%d", hintCounter);
    String key = keyGiven ? hintKey : String(counted);
    mHintText.clear();
    if (strings == nullptr || !strings->GetString(mHintText, key)) {
        mHintText.clear();
        // A missing counted hint starts the round again: with hint0 to hint2 in the table, counter
        // 3 shows hint0 and leaves as 1. A given key neither falls back nor touches the counter.
        if (!keyGiven) {
            hintCounter = 0;
            if (strings == nullptr || !strings->GetString(mHintText, "hint0"))
                mHintText.clear();
        }
    }
    if (!keyGiven)
        hintCounter += 1;

    if (!mHintText.empty() && mStack) {
        mStack->SetTokenText("loading_hint_hint", mHintText);
        // mHintDialog holds one dialog, so the old one is closed before its pointer is
        // overwritten.
        CloseHint(0);
        mHintDialog = mStack->OpenHud("loading_hint", 0, 1, 2, 0.075f);
    }
    return true;
}

void LoadingScreen::Hide()
{
    // The banners are merely hidden, ready for the next Show to unhide, whereas the hint is closed
    // because Show opens a new one.
    mSymbolHidden = true;
    CloseHint(0);
    if (mStack) {
        if (mTopBanner != nullptr)
            mStack->HideDialog(mTopBanner);
        if (mBottomBanner != nullptr)
            mStack->HideDialog(mBottomBanner);
    }
}

} // namespace Ro3
