#pragma once
// Real processor faults for the crash tests, raised so that the address and
// undefined-behaviour sanitizers let them through to the handlers under test:
// a store through a null pointer or an integer division by zero is stopped by
// the undefined-behaviour check before the instruction runs, whereas a store
// into a mapped page without access rights is a valid pointer to both checks
// and faults in the processor, as a wild pointer in the field does.
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace Ro3Test {

// Stores into a fresh page that allows no access: SIGSEGV at the storing
// instruction, with the page's address as the fault address.
[[gnu::noinline]] inline void WriteToForbiddenPage()
{
    const long pageSize = sysconf(_SC_PAGESIZE);
    void* page = mmap(nullptr, static_cast<size_t>(pageSize > 0 ? pageSize : 4096), PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        std::abort();
    *static_cast<volatile int*>(page) = 1;
}

// An integer division by zero the processor itself refuses with SIGFPE; the
// undefined-behaviour check is left out of this one function so that the
// division runs.
__attribute__((noinline, no_sanitize("undefined"))) inline int DivideByZero(int zero)
{
    return 7 / zero;
}

} // namespace Ro3Test
