#pragma once
// A definition whose image is made by code when asked, instead of being read
// from a file.
#include "core/objects/Ptr.h"
#include "render/images/ImageDefinition.h"

namespace Ro3 {

class Image;

class DynamicImageDefinition : public ImageDefinition {
    RO3_DECLARE_RTTI
public:
    ~DynamicImageDefinition() override;

    // The image, or null when none can be made.
    virtual Ptr<Image> GetImage() = 0;
    // True when GetImage may run on the task manager's worker thread; false
    // when it must run at once on the calling thread.
    virtual bool LoadsInBackground() const = 0;

protected:
    DynamicImageDefinition();
};

} // namespace Ro3
