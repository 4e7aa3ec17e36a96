/*
 * Opens the program itself once, on the first call, and finds names through that one handle, which
 * later lookups share.
 */
#include "platform/process/ProgramModule.h"

#include <dlfcn.h>

namespace Ro3 {

void* ProgramModule::GetHandle()
{
    static void* const handle = dlopen(nullptr, RTLD_NOW);
    return handle;
}

void* ProgramModule::FindSymbol(const char* name)
{
    void* handle = GetHandle();
    if (handle == nullptr || name == nullptr)
        return nullptr;
    return dlsym(handle, name);
}

} // namespace Ro3
