#pragma once
// A log sink that writes every line to standard error, for the demos whose
// runs are read in a terminal or a test's output.
#include "core/system/Log.h"

#include <cstdio>

namespace Ro3Demo {

class StandardErrorSink : public Ro3::LogSink {
public:
    StandardErrorSink() : LogSink("stderr", false) {}
    Ro3::LogSink* CreateSink(const Ro3::String&, bool, bool) override { return nullptr; }
    void Write(bool, const char* text) override { std::fprintf(stderr, "%s", text); }
    void WriteWide(bool, const wchar_t* text) override { std::fprintf(stderr, "%ls", text); }
};

} // namespace Ro3Demo
