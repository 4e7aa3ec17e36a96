#pragma once
// Marks the definitions whose image is loaded from files (by the application
// framework's image loader); it adds nothing.
#include "render/images/ImageDefinition.h"

namespace Ro3 {

class StaticImageDefinition : public ImageDefinition {
    RO3_DECLARE_RTTI
public:
    ~StaticImageDefinition() override;

protected:
    StaticImageDefinition();
};

} // namespace Ro3
