#pragma once
// A GUI ad as the GUI sees it: the banner an element shows in place of its
// picture, with the size factors, rectangle and slot the statistics count it
// by. The advertising layer supplies the ads through a GuiAdProvider.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class GuiAdAccess {
public:
    virtual ~GuiAdAccess() = default;
    virtual int32_t GetSlotId() const = 0;
    // The stored size factors (width, height).
    virtual void GetSize(float& width, float& height) const = 0;
    virtual void SetSize(float width, float height) = 0;
    // Corner 0 and 1 of the ad's rectangle on its texture.
    virtual void GetCorner(int32_t index, float& x, float& y) const = 0;
    // The banner's picture file, relative to the ad system's folder.
    virtual String GetImageFile() const = 0;
};

// Where the GUI finds the GUI ads of the current ad profile.
class GuiAdProvider {
public:
    virtual ~GuiAdProvider() = default;
    // The GUI ad defined for the key, or null (also for ads of other kinds).
    virtual GuiAdAccess* FindGuiAd(const String& key) = 0;
    // The folder ad pictures are loaded from, ending with a separator.
    virtual String GetAdSystemPath() const = 0;
};

} // namespace Ro3
