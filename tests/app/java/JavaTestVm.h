#pragma once
// The one Java VM of the test program (a process can start only one), shared
// by every test that needs a running bridge. Test files add a preparation at
// start-up; the first test that asks for the VM runs them all (they declare
// their engine methods and attributes and write Java sources), then the
// bridge's stub generator writes the generated peer classes into "gen/",
// javac compiles the hand-written peers of java/, every source under "src/"
// and whatever they use of "gen/" into "out/", and the bridge starts with
// "out/" as its class path.
#include "app/java/JavaInterface.h"
#include "app/java/ScriptCallback.h"
#include "app/java/ScriptInterfaces.h"
#include "app/system/ScriptInterfaceHost.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace JavaTestVmLocal {

// Declares engine methods and attributes and writes Java sources below the
// root ("src/" for sources compiled as they are, "gen/" for hand-written
// classes the generator must leave alone).
using Preparation = void (*)(const std::string& root);

inline std::vector<Preparation>& Preparations()
{
    static std::vector<Preparation> preparations;
    return preparations;
}

// For a namespace-scope initialiser: `const bool added = AddPreparation(&Prepare);`.
inline bool AddPreparation(Preparation preparation)
{
    Preparations().push_back(preparation);
    return true;
}

// The project's source folder, with a trailing '/'.
inline std::string SourceRoot() { return std::string(RO3_SOURCE_DIR) + "/"; }

inline std::string Quoted(const std::string& text) { return "'" + text + "'"; }

struct Vm {
    Ro3::JavaInterface* bridge = nullptr;
    Ro3::ScriptInterfaceHost* host = nullptr;
    // The folder holding "src/", "gen/" and "out/", with a trailing '/'.
    std::string root;
    std::string failure;
    // What the bridge logged while it started.
    std::vector<std::wstring> startLog;
};

inline Vm StartVm()
{
    Vm vm;
    static TempFolder folder;
    const std::string root = folder.Path();
    vm.root = root;
    for (Preparation preparation : Preparations())
        preparation(root);

    vm.bridge = static_cast<Ro3::JavaInterface*>(Ro3::CreateScriptInterface((root + "out").c_str()));
    Ro3::ScriptCallback* generator = vm.bridge->CreateStubGenerator("tests", (root + "gen").c_str());
    generator->Call(nullptr);
    delete generator;

    const std::string peers = SourceRoot() + "java/com/morvelund/quarn/ferix/Ro3/";
    std::string command = "javac -nowarn -encoding UTF-8 -d " + Quoted(root + "out") + " -sourcepath " +
                          Quoted(root + "gen") + " " + Quoted(peers + "Object.java") + " " +
                          Quoted(peers + "Vector3f.java");
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "src", ignored))
        if (entry.path().extension() == ".java")
            command += " " + Quoted(entry.path().string());
    command += " > " + Quoted(root + "javac.txt") + " 2>&1";
    if (std::system(command.c_str()) != 0) {
        const std::vector<uint8_t> output = folder.Read("javac.txt");
        vm.failure = "javac failed: " + std::string(output.begin(), output.end());
        return vm;
    }
    LogCapture log;
    Ro3::InitializeScriptInterfaces();
    vm.host = Ro3::GetScriptInterfaceHost();
    vm.startLog = log.Lines();
    if (Ro3::GetScriptInterfaceQuantity() != 1) {
        vm.failure = "the bridge did not start:";
        for (const std::wstring& line : log.Lines())
            vm.failure += "\n" + std::string(line.begin(), line.end());
    }
    return vm;
}

inline bool StartLogged(const Vm& vm, const std::wstring& text)
{
    return std::any_of(vm.startLog.begin(), vm.startLog.end(),
                       [&text](const std::wstring& line) { return line.find(text) != std::wstring::npos; });
}

// The shared VM, started on the first call.
inline const Vm& GetVm()
{
    static const Vm vm = StartVm();
    return vm;
}

} // namespace JavaTestVmLocal
