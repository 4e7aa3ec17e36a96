#pragma once
// Starts the separately installed desktop chat program from the install path
// recorded for it in the settings store; absent means not installed.
#include "core/text/String.h"

namespace Ro3 {

class XmppStartup {
public:
    XmppStartup(const char* programName, const char* instanceName);
    virtual ~XmppStartup() = default;

    // Runs "<path>/<program>.exe -silent 1" in the install folder; false when
    // the program is not installed or could not be started.
    virtual bool Start();
    // The "InstallPath" value of the key "Software\Morvelund\<program>-<instance>",
    // or the empty text.
    virtual String GetInstallPath();
    // Starts the program with the blank-separated arguments in the folder,
    // without watching it.
    virtual bool Execute(const String& program, const String& arguments, const String& folder);

private:
    String mProgramName;
    String mInstanceName;
};

} // namespace Ro3
