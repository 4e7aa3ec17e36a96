// racerec: race-record texts as readable lines and back.
//
//   racerec dump FILE|-     prints the record text in FILE (or on standard
//                           input) as lines: attributes, key events by frame,
//                           snapshots
//   racerec encode [FILE|-] turns such lines back into the record text
//
// Encoding a dump gives the text that was dumped, byte for byte.
#include "core/objects/StartupPhases.h"
#include "core/text/String.h"
#include "race/records/RaceRecordDump.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// Record texts of a few megabytes are the largest a server accepts; anything
// far beyond is no record.
constexpr std::streamsize kMaxInputBytes = 64 << 20;

int Usage()
{
    std::fprintf(stderr, "usage: racerec dump FILE|-\n       racerec encode [FILE|-]\n");
    return 2;
}

bool ReadInput(const std::string& name, std::string& text)
{
    std::ifstream file;
    std::istream* in = &std::cin;
    if (name != "-") {
        file.open(name, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "racerec: cannot open %s\n", name.c_str());
            return false;
        }
        in = &file;
    }
    std::ostringstream buffer;
    char chunk[65536];
    std::streamsize total = 0;
    while (in->read(chunk, sizeof(chunk)) || in->gcount() > 0) {
        total += in->gcount();
        if (total > kMaxInputBytes) {
            std::fprintf(stderr, "racerec: %s is larger than %lld bytes\n", name.c_str(),
                         static_cast<long long>(kMaxInputBytes));
            return false;
        }
        buffer.write(chunk, in->gcount());
    }
    text = buffer.str();
    return true;
}

// A record text is one base64 line; blanks and line ends around it are dropped.
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
        return Usage();
    const std::string command = argv[1];
    const std::string input = argc == 3 ? argv[2] : "-";
    if (command != "dump" && command != "encode")
        return Usage();
    if (command == "dump" && argc != 3)
        return Usage();
    Ro3::RunPreMainInitializers();
    std::string text;
    if (!ReadInput(input, text))
        return 1;
    std::string error;
    if (command == "dump") {
        const std::string trimmed = Trimmed(text);
        std::string lines;
        if (!Ro3::RaceRecordDump::Dump(Ro3::String(static_cast<int32_t>(trimmed.size()), trimmed.data()), lines,
                                       error)) {
            std::fprintf(stderr, "racerec: %s\n", error.c_str());
            return 1;
        }
        std::fwrite(lines.data(), 1, lines.size(), stdout);
        return 0;
    }
    Ro3::String record;
    if (!Ro3::RaceRecordDump::Encode(text, record, error)) {
        std::fprintf(stderr, "racerec: %s\n", error.c_str());
        return 1;
    }
    std::fwrite(record.GetText(), 1, static_cast<size_t>(record.GetLength()), stdout);
    std::fputc('\n', stdout);
    return 0;
}
