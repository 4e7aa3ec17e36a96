#pragma once
// Keeps the process's service table as a test found it: the hooks a test
// installs, and an emptied table, last only until the scope ends, so the tests
// that share a process (a shard, a whole program) see the hooks installed at
// start-up whatever ran before them.
#include "app/application/ServiceFactories.h"

namespace Ro3Test {

class ServiceFactoriesScope {
public:
    ServiceFactoriesScope() : mSaved(Ro3::GetServiceFactories()) {}
    ~ServiceFactoriesScope() { Ro3::GetServiceFactories() = mSaved; }
    ServiceFactoriesScope(const ServiceFactoriesScope&) = delete;
    ServiceFactoriesScope& operator=(const ServiceFactoriesScope&) = delete;

private:
    Ro3::ServiceFactories mSaved;
};

} // namespace Ro3Test
