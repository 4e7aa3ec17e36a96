#pragma once
// ODE must be initialised once per process, and every thread that uses its
// collision code needs its own data. The streamed physics objects call this
// before their first ODE call, so that nothing else has to know about it.
namespace Ro3 {

class OdeLibrary {
public:
    // Initialises ODE on the first call and the calling thread's data on its
    // first call from that thread; false (logged once) when ODE refuses.
    static bool Prepare();
};

} // namespace Ro3
