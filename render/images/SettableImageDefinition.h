#pragma once
// A dynamic definition that hands out the image code has given it. It stores
// nothing of its own in an object file, so its image is not saved.
#include "core/objects/Ptr.h"
#include "render/images/DynamicImageDefinition.h"
#include "render/images/Image.h"

namespace Ro3 {

class SettableImageDefinition : public DynamicImageDefinition {
    RO3_DECLARE_RTTI
public:
    SettableImageDefinition();
    ~SettableImageDefinition() override;

    // Keeps a counted reference; the previous image is released.
    void SetImage(Image* image) { mImage = image; }
    // The image given last, null when unset.
    Ptr<Image> GetImage() override { return mImage; }
    bool LoadsInBackground() const override { return false; }

private:
    Ptr<Image> mImage;
};

} // namespace Ro3
