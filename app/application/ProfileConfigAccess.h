#pragma once
// The profile configuration ("ProfileConfig.xml"): one profile per player. The
// game's class implements it; the application owns it.
#include "core/text/String.h"

class TiXmlDocument;

namespace Ro3 {

class ProfileAccess;

class ProfileConfigAccess {
public:
    virtual ~ProfileConfigAccess() = default;
    // Takes the document (owned from now on).
    virtual bool Load(TiXmlDocument* document) = 0;
    virtual bool Save() = 0;
    virtual String GetActiveProfileId() = 0;
    // Null when no profile has the id.
    virtual ProfileAccess* FindProfile(const String& id) = 0;
    // Stores the ad manager's serialised statistics.
    virtual void SetAdStatistics(const String& text) = 0;
};

} // namespace Ro3
