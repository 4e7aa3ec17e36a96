#pragma once
// What resolving include elements asks of the running application: its
// properties (game, edition, language...), against which conditional includes
// are tested, and its token replacement, through which every included file name
// goes. The application supplies it; without one, every include is taken and
// file names are used as written.
#include "core/text/String.h"

namespace Ro3 {

class PropertyContainer;

class XmlIncludeHost {
public:
    virtual ~XmlIncludeHost() = default;
    // Null when the application has no properties.
    virtual PropertyContainer* GetProperties() = 0;
    virtual void ReplaceTokens(String& text) = 0;
};

} // namespace Ro3
