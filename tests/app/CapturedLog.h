#pragma once
// A log sink for the application tests: collects every line handed to the log,
// so a test can assert on what was logged (by substring, since lines carry
// prefixes). Header-only so that it stays private to the files that include it.
#include "core/Log.h"

#include <string>
#include <vector>

namespace app_test {

class CapturedLog {
public:
    CapturedLog() : mSink(new Sink)
    {
        Ro3::CloseLog();
        Ro3::AddLogSink(mSink);
    }
    ~CapturedLog() { Ro3::CloseLog(); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    int Count(const std::string& text) const
    {
        const std::wstring wide(text.begin(), text.end());
        int count = 0;
        for (const std::wstring& line : mSink->lines)
            if (line.find(wide) != std::wstring::npos)
                ++count;
        return count;
    }
    bool Contains(const std::string& text) const { return Count(text) > 0; }
    size_t LineCount() const { return mSink->lines.size(); }
    void Clear() { mSink->lines.clear(); }

private:
    class Sink : public Ro3::LogSink {
    public:
        Sink() : LogSink("capture", true) {}
        LogSink* CreateSink(const Ro3::String&, bool, bool) override { return nullptr; }
        void Write(bool, const char* text) override
        {
            std::wstring wide;
            for (const char* c = text; *c; ++c)
                wide.push_back(static_cast<unsigned char>(*c));
            lines.push_back(wide);
        }
        void WriteWide(bool, const wchar_t* text) override { lines.push_back(text); }
        std::vector<std::wstring> lines;
    };
    Sink* mSink;
};

} // namespace app_test
