/*
 * Collects log lines in a sink that the capture adds to the log on construction, and answers
 * searches over them. Both ends of a capture's life call CloseLog, so captures are not meant to
 * nest.
 */
#include "support/LogCapture.h"

namespace {
std::wstring Widen(const std::string& text)
{
    std::wstring wide;
    // Going through unsigned char keeps bytes above 127 positive: 0xE9 becomes 233, not a negative
    // value where char is signed.
    for (char c : text)
        wide.push_back(static_cast<unsigned char>(c));
    return wide;
}
} // namespace

class LogCapture::Sink : public Ro3::LogSink {
public:
    Sink() : LogSink("capture", true) {}
    LogSink* CreateSink(const Ro3::String&, bool, bool) override { return nullptr; }
    void Write(bool, const char* text) override { lines.push_back(Widen(text)); }
    void WriteWide(bool, const wchar_t* text) override { lines.push_back(text); }
    std::vector<std::wstring> lines;
};

LogCapture::LogCapture() : mSink(new Sink)
{
    Ro3::CloseLog();
    Ro3::AddLogSink(mSink);
}

// The delegated constructor installs the sink first; the old level is kept before it is
// overwritten, for the destructor to restore.
LogCapture::LogCapture(Ro3::LogCategory& raised, int level) : LogCapture()
{
    mRaised = &raised;
    mRaisedFrom = raised.level;
    raised.level = level;
}

LogCapture::~LogCapture()
{
    if (mRaised != nullptr)
        mRaised->level = mRaisedFrom;
    Ro3::CloseLog();
}

bool LogCapture::Contains(const std::wstring& text) const { return Count(text) > 0; }

bool LogCapture::Contains(const std::string& text) const { return Count(text) > 0; }

int LogCapture::Count(const std::wstring& text) const
{
    // Counts lines, not occurrences: a line holding the text twice adds 1.
    int count = 0;
    for (const std::wstring& line : mSink->lines)
        if (line.find(text) != std::wstring::npos)
            ++count;
    return count;
}

int LogCapture::Count(const std::string& text) const { return Count(Widen(text)); }

const std::vector<std::wstring>& LogCapture::Lines() const { return mSink->lines; }

size_t LogCapture::LineCount() const { return mSink->lines.size(); }

void LogCapture::Clear() { mSink->lines.clear(); }
