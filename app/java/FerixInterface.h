#pragma once
// A script interface: a bridge through which code of another language drives
// engine objects. The start function makes them, the platform system starts
// them and hands their sync lock to script threads only inside the pause step,
// and a bridge can write the sources of the script side's peer classes.
#include "core/objects/Object.h"
#include "core/text/String.h"

namespace Ro3 {

class ScriptCallback;

class FerixInterface : public Object {
    RO3_DECLARE_RTTI
public:
    // Starts the script side; false (logged) when it cannot run.
    virtual bool Initialize() = 0;
    // Lets script threads reach engine objects until Lock.
    virtual void Unlock() = 0;
    virtual void Lock() = 0;
    // A new generator of the peer classes' sources under the folder, named
    // reference in the files it writes; the caller deletes it.
    virtual ScriptCallback* CreateStubGenerator(const String& reference, const String& sourceFolder) = 0;
};

} // namespace Ro3
