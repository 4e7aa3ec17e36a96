#pragma once
// A log sink for tests: collects every line handed to the log, so a test can
// assert on what was logged. Lines are matched by substring, since the line
// format carries time stamps.
#include "core/Log.h"

#include <string>
#include <vector>

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    bool Contains(const std::wstring& text) const;
    int Count(const std::wstring& text) const;
    const std::vector<std::wstring>& Lines() const;
    void Clear();

private:
    class Sink;
    Sink* mSink;
};
