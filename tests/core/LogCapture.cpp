/*
 * Feeds log output into a vector that tests can search. The constructor closes the log before it
 * adds its own sink, and narrow and wide writes both end up in that sink's one list of wide
 * strings, which the query methods read through mSink.
 */
#include "LogCapture.h"

#include <memory>

class LogCapture::Sink : public Ro3::LogSink {
public:
    Sink() : LogSink("capture", true) {}
    LogSink* CreateSink(const Ro3::String&, bool, bool) override { return nullptr; }
    void Write(bool, const char* text) override
    {
        std::wstring wide;
        // The cast to unsigned char keeps bytes from 0x80 up positive: 0xE9 becomes 0xE9, not a
        // sign-extended value.
        for (const char* c = text; *c; ++c)
            wide.push_back(static_cast<unsigned char>(*c));
        lines.push_back(wide);
    }
    void WriteWide(bool, const wchar_t* text) override { lines.push_back(text); }
    std::vector<std::wstring> lines;
};

LogCapture::LogCapture() : mSink(new Sink)
{
    Ro3::CloseLog();
    Ro3::AddLogSink(mSink);
}

LogCapture::~LogCapture() { Ro3::CloseLog(); }

bool LogCapture::Contains(const std::wstring& text) const { return Count(text) > 0; }

int LogCapture::Count(const std::wstring& text) const
{
    int count = 0;
    for (const std::wstring& line : mSink->lines)
        if (line.find(text) != std::wstring::npos)
            ++count;
    return count;
}

const std::vector<std::wstring>& LogCapture::Lines() const { return mSink->lines; }

void LogCapture::Clear() { mSink->lines.clear(); }
