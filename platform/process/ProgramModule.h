#pragma once
// The running program's own module: the handle through which functions that
// the program exports (it is linked with its symbols exported) are found by name.
namespace Ro3 {

class ProgramModule {
public:
    // The program's handle; never closed, since the program stays loaded.
    // Null when the system gives none.
    static void* GetHandle();
    // The exported symbol's address in the program, or null.
    static void* FindSymbol(const char* name);
};

} // namespace Ro3
