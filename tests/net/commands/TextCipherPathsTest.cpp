#include "core/codecs/Base64.h"
#include "support/PeerProcess.h"
#include "support/ProgramRun.h"
#include "support/SentPassword.h"
#include "support/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

// The local servers read the game's passwords with tools/textcipher.py, which
// works the Triple-DES blocks in libcrypto and keeps a Python cipher for a
// system without it. Both must read every sent form, good or bad, exactly as
// the game's own codec wrote it, and the servers must be using libcrypto here.
namespace TextCipherPathsTestLocal {

using namespace Ro3Test;

// What the tool printed, a line each, and its exit status.
struct ToolRun {
    int status = -2;
    std::vector<std::string> lines;
};

ToolRun RunTextCipher(const std::vector<std::string>& arguments)
{
    TempFolder folder;
    std::vector<std::string> all = {PeerProcess::SourceRoot() + "/tools/textcipher.py"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // The run drops the RO3_ settings: the key in force here is passed on.
    std::map<std::string, std::string> settings;
    if (const char* key = std::getenv("RO3_TEXT_KEY"))
        settings["RO3_TEXT_KEY"] = key;
    ToolRun run;
    run.status = RunProgramInFolder("/usr/bin/python3", all, folder.Path(), settings, 120);
    std::ifstream output(folder.Path() + "program.out");
    std::string line;
    while (std::getline(output, line))
        run.lines.push_back(line);
    return run;
}

std::string Hex(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", c);
        out += pair;
    }
    return out;
}

std::string Base64Of(const std::string& bytes)
{
    return Ro3::Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()))
        .GetText();
}

// The sent form of whole blocks without the padding block the codec adds:
// the reader takes their last bytes for the padding, good or bad. CBC makes
// the cipher text of a prefix the prefix of the cipher text.
std::string WithoutPaddingBlock(const std::string& blocks)
{
    const Ro3::Array<uint8_t> whole = Ro3::Base64Decode(SentPassword(blocks).c_str());
    std::string prefix;
    for (int32_t i = 0; i < static_cast<int32_t>(blocks.size()) && i < whole.GetQuantity(); ++i)
        prefix += static_cast<char>(whole[i]);
    return Base64Of(prefix);
}

TEST(TextCipherPaths, LibcryptoAndPythonReadEverySentFormAsTheGamesCodecWroteIt)
{
    const struct {
        const char* what;
        std::string sent;
        std::string plain;  // hex of the plain text's UTF-8, "-" for no sent form
    } cases[] = {
        {"a password", SentPassword("pw1"), Hex("pw1")},
        {"an empty password", SentPassword(""), ""},
        {"a whole block", SentPassword("12345678"), Hex("12345678")},
        {"non-ASCII text", SentPassword("Gr\xc3\xbc\xc3\x9f" "e"), Hex("Gr\xc3\xbc\xc3\x9f" "e")},
        {"a long password", SentPassword(std::string(200, 'x')), Hex(std::string(200, 'x'))},
        {"a padding of two", WithoutPaddingBlock("abcdef\x02\x02"), Hex("abcdef")},
        {"a block of padding", WithoutPaddingBlock("abcdefgh" + std::string(8, '\x08')), Hex("abcdefgh")},
        {"nothing", "", "-"},
        {"no base64", "not*base64", "-"},
        {"no whole block", Base64Of("1234567"), "-"},
        {"a padding of nine", WithoutPaddingBlock("abcdefg\x09"), "-"},
        {"a padding of zero", WithoutPaddingBlock(std::string("abcdefg") + '\0'), "-"},
        {"padding bytes that differ", WithoutPaddingBlock("abcdef\x03\x02"), "-"},
        {"a plain text that is no UTF-8", SentPassword("\xff\xfe"), "-"},
        {"a form of non-ASCII letters", "Gr\xc3\xbc\xc3\x9f" "e", "-"},
    };
    std::vector<std::string> forms;
    for (const auto& c : cases)
        forms.push_back(c.sent);

    for (const char* path : {"libcrypto", "python"}) {
        std::vector<std::string> arguments = {"decrypt", "--path", path, "--"};
        arguments.insert(arguments.end(), forms.begin(), forms.end());
        const ToolRun run = RunTextCipher(arguments);
        ASSERT_EQ(0, run.status) << path;
        ASSERT_EQ(forms.size(), run.lines.size()) << path;
        for (size_t i = 0; i < forms.size(); ++i)
            EXPECT_EQ(cases[i].plain, run.lines[i]) << path << ": " << cases[i].what;

        // Both write what the game's codec writes.
        const ToolRun written = RunTextCipher({"encrypt", "--path", path, "--", "pw1", "", "12345678"});
        ASSERT_EQ(0, written.status) << path;
        EXPECT_EQ((std::vector<std::string>{SentPassword("pw1"), SentPassword(""), SentPassword("12345678")}),
                  written.lines)
            << path;
    }

    // The servers read passwords in C here: libssl's library is installed with the build's dependencies.
    const ToolRun inUse = RunTextCipher({"path"});
    ASSERT_EQ(0, inUse.status);
    EXPECT_EQ(std::vector<std::string>{"libcrypto"}, inUse.lines);
}

} // namespace TextCipherPathsTestLocal
