#pragma once
// What shows while a mode, the GUI or a race loads: a full-screen background
// picture with an animated progress symbol in the lower right corner, sponsor
// banners at the top and bottom and a rotating loading hint from the string
// table ("hint0", "hint1", ... and round again), the last three as HUD
// dialogs on a dialog stack of its own ("LoadingScreen"). The loading mode
// decides when to show and hide it.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "gui/screens/ScreenImage.h"

#include <memory>
#include <string>

namespace Ro3 {

class GuiDialog;
class GuiStack;
class Spatial;

class LoadingScreen : public ScreenImage {
public:
    // The symbol scene file holds one root whose children, named by the
    // format (printf style, given the index 0 .. symbolCount - 1), are the
    // frames of the symbol; it spins at symbolCount × speed frames a second
    // and is symbolSize of the view wide. A file that does not load gives a
    // screen without a symbol.
    LoadingScreen(FileImageDefinition* picture, int32_t windowWidth, int32_t windowHeight, float pixelAspect,
                  float pictureAspect, const String& symbolFile, const String& symbolNameFormat, int32_t symbolCount,
                  float speed, float symbolSize);
    // Closes the hint and the banners with their own closing animations.
    ~LoadingScreen() override;

    // Shows the symbol, the banners and a hint: the key's text when a key is
    // given (none when the table lacks it), else "hint<counter>", going back
    // to "hint0" after the last one found, the counter then moved on.
    virtual bool Show(int32_t& hintCounter, const String& hintKey);
    // Hides the symbol and the banners and closes the hint.
    virtual void Hide();
    virtual void SetSymbolVisible(bool visible) { mSymbolHidden = !visible; }
    void Draw() override;
    // Turns the symbol to the frame of the time, then the picture and the
    // stack's animations.
    void Update(double time) override;

    int32_t GetSymbolCount() const { return mSymbols.GetQuantity(); }
    // The frame shown (or that would be shown while the symbol is hidden).
    int32_t GetCurrentSymbol() const { return mCurrentSymbol; }
    bool IsSymbolHidden() const { return mSymbolHidden; }
    Spatial* GetSymbol(int32_t index) const;
    GuiStack* GetStack() const { return mStack.get(); }
    GuiDialog* GetHintDialog() const { return mHintDialog; }
    const std::wstring& GetHintText() const { return mHintText; }

private:
    void LoadSymbols(const String& file, const String& format, int32_t count, float size);
    void CloseHint(int32_t animation);

    Array<Ptr<Spatial>> mSymbols;
    int32_t mCurrentSymbol;
    float mSymbolRate;
    bool mSymbolHidden;
    std::unique_ptr<GuiStack> mStack;
    GuiDialog* mHintDialog;
    GuiDialog* mBottomBanner;
    GuiDialog* mTopBanner;
    std::wstring mHintText;
};

} // namespace Ro3
