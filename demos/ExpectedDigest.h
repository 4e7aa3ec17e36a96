#pragma once

// The check behind every demo's --expect: the digest a run printed against the
// one stored in a file (its first word), with the demo's name in each line.
#include <cstdio>
#include <fstream>
#include <string>

namespace Ro3Demo {

// 0 when the digests are equal, 1 when they differ, 2 when the file holds none.
inline int CheckExpectedDigest(const char* demoName, const char* expectPath, const std::string& digest)
{
    std::ifstream in(expectPath);
    std::string expected;
    if (!(in >> expected)) {
        std::fprintf(stderr, "%s: cannot read an expected digest from %s\n", demoName, expectPath);
        return 2;
    }
    if (expected != digest) {
        std::fprintf(stderr, "%s: digest %s differs from the expected %s\n", demoName, digest.c_str(),
                     expected.c_str());
        return 1;
    }
    std::printf("digest as expected\n");
    return 0;
}

} // namespace Ro3Demo
