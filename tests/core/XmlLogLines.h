#pragma once
// Collects the lines of the "xml" log category for the XML tests, with the
// category raised so that its warnings come through. Lines are matched by
// substring, since the line format may carry time stamps.
#include "core/Log.h"
#include "core/LogCategories.h"

#include <string>
#include <vector>

class XmlLogLines {
public:
    XmlLogLines() : mLevel(Ro3::gLogXml.level)
    {
        Ro3::CloseLog();
        Ro3::AddLogSink(new Sink(mLines));
        Ro3::gLogXml.level = Ro3::LOG_DEBUG;
    }
    ~XmlLogLines()
    {
        Ro3::gLogXml.level = mLevel;
        Ro3::CloseLog();
    }
    XmlLogLines(const XmlLogLines&) = delete;
    XmlLogLines& operator=(const XmlLogLines&) = delete;

    int Count(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : mLines)
            if (line.find(text) != std::string::npos)
                ++count;
        return count;
    }
    bool Contains(const std::string& text) const { return Count(text) > 0; }
    const std::vector<std::string>& Lines() const { return mLines; }
    size_t Size() const { return mLines.size(); }
    void Clear() { mLines.clear(); }

private:
    class Sink : public Ro3::LogSink {
    public:
        explicit Sink(std::vector<std::string>& lines) : LogSink("xmltest", false), mLines(lines) {}
        LogSink* CreateSink(const Ro3::String&, bool, bool) override { return nullptr; }
        void Write(bool, const char* text) override { mLines.emplace_back(text); }
        void WriteWide(bool, const wchar_t* text) override
        {
            std::string narrow;
            for (const wchar_t* c = text; *c != 0; ++c)
                narrow.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
            mLines.push_back(narrow);
        }

    private:
        std::vector<std::string>& mLines;
    };

    int mLevel;
    std::vector<std::string> mLines;
};
