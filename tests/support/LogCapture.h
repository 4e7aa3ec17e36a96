#pragma once
// A log sink for tests: collects every line handed to the log, so a test can
// assert on what was logged. Lines are matched by substring, since the line
// format carries time stamps and prefixes. Narrow search texts are widened
// byte by byte, as the log widens narrow lines.
#include "core/system/Log.h"

#include <cstddef>
#include <string>
#include <vector>

class LogCapture {
public:
    LogCapture();
    // Also raises the category to the level for the life of the capture, so
    // that its quieter lines come through; the old level comes back at the end.
    explicit LogCapture(Ro3::LogCategory& raised, int level = Ro3::LOG_DEBUG);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool Contains(const std::wstring& text) const;
    bool Contains(const std::string& text) const;
    int Count(const std::wstring& text) const;
    int Count(const std::string& text) const;
    const std::vector<std::wstring>& Lines() const;
    size_t LineCount() const;
    void Clear();

private:
    class Sink;
    Sink* mSink;
    Ro3::LogCategory* mRaised = nullptr;
    int mRaisedFrom = 0;
};
