// Bytes from the other end of the watchdog link: the field codec must round-trip
// whatever it accepted, and the game's stub must take any input on its standard
// input (requests, answers, junk, overlong or unterminated lines) without fault.
#include "app/console/ConsoleCommand.h"
#include "app/watchdog/WatchdogLineCodec.h"
#include "app/watchdog/WinWatchdogStub.h"
#include "core/system/Log.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace WatchdogLineFuzzLocal {

using Ro3::Array;
using Ro3::String;

namespace {
class FuzzEcho : public Ro3::ConsoleCommand {
public:
    FuzzEcho() : ConsoleCommand("FuzzEcho", -1, "FuzzEcho") {}
    bool Execute(const Array<String>& arguments, Array<String>& output) override
    {
        for (const String& argument : arguments)
            output.Append(argument);
        return arguments.GetQuantity() % 2 == 0;
    }
};

void CheckRoundTrip(const String& text)
{
    Array<String> fields;
    if (!Ro3::SplitLineFields(text, fields))
        return;
    Array<String> again;
    if (!Ro3::SplitLineFields(Ro3::JoinLineFields(fields), again) || again.GetQuantity() != fields.GetQuantity())
        std::abort();
    for (int32_t i = 0; i < fields.GetQuantity(); ++i)
        if (again[i] != fields[i])
            std::abort();
}

void FeedStub(const uint8_t* data, size_t size)
{
    // A pipe holds at least this much, so the whole input is written before reading.
    if (size > 60000)
        size = 60000;
    int toStub[2];
    if (pipe(toStub) != 0)
        return;
    const int sink = open("/dev/null", O_WRONLY);
    if (write(toStub[1], data, size) != static_cast<ssize_t>(size))
        std::abort();
    close(toStub[1]);
    {
        static FuzzEcho echo;
        Ro3::WinWatchdogStub stub(toStub[0], sink);
        stub.SetTimeout(0);
        size_t lines = 1;
        for (size_t i = 0; i < size; ++i)
            lines += data[i] == '\n' ? 1 : 0;
        for (size_t i = 0; i < lines && i < 256; ++i)
            stub.Poll();
        bool finished = false;
        int32_t exitCode = 0;
        stub.IsProcessFinished("x", finished, exitCode);
        stub.GetParameters();
    }
    close(toStub[0]);
    close(sink);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (Ro3::CloseLog(), true);
    (void)quiet;
    const String text(static_cast<int32_t>(size > 1000000 ? 1000000 : size), reinterpret_cast<const char*>(data));
    CheckRoundTrip(text);
    FeedStub(data, size);
    return 0;
}

} // namespace WatchdogLineFuzzLocal
