/*
 * Feeds literal answer text to command batches and single commands and checks what they make of
 * it. An answer has one line per command, in the order they were added, with the name, an error
 * code and further columns separated by semicolons. The batch ends with a status, and for a failed
 * command also with its index, code and message. The tests also cover oversized answers, index
 * bounds, log lines and the handing of an answer to the state that owns the command.
 */
#include "net/NetTestDoubles.h"
#include "net/protocol/AnswerSummary.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/HttpProtocolPacket.h"
#include "net/protocol/ProtocolCommand.h"
#include "support/LogCapture.h"

#include "core/system/LogCategories.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace CommandBatchTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// A batch of the words, answered with the text.
struct Answered {
    // Parsing happens in the constructor, so a log capture has to exist before this object does.
    // The order of the words decides which line belongs to which command.
    explicit Answered(const std::vector<const char*>& words, const std::string& answer)
    {
        for (const char* word : words)
            batch.Add(MakeCommand(word).release());
        result = batch.ParseResponse(reinterpret_cast<const uint8_t*>(answer.data()), static_cast<int32_t>(answer.size()));
    }
    CommandBatch batch;
    bool result;
};

// The process's private writable memory (VmData), in bytes; 0 when unknown.
size_t DataSize()
{
    // The file is read word by word until the label turns up; the number after it is in kilobytes.
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmData:") {
            size_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
    return 0;
}

// Runs the body in a child process allowed the extra memory on top of what it
// starts with; true when the body answered true there. An allocation past the
// allowance ends the child as a failure.
template <typename Body>
bool RunsWithin([[maybe_unused]] size_t extraBytes, Body body)
{
    // Measured before the fork, because the child starts with a copy of this memory and its limit
    // must lie above that. An unknown size counts as failure, so the body does not run without a
    // limit.
    const size_t base = DataSize();
    if (base == 0)
        return false;
    // The child works on its own copy, so nothing the body changes reaches the parent. The answer
    // comes back through the exit code alone.
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__)
        // The address sanitizer keeps memory of its own; there only the result counts.
        const rlimit limit{base + extraBytes, base + extraBytes};
        setrlimit(RLIMIT_DATA, &limit);
#endif
        bool passed = false;
        // An allocation refused by the limit arrives here as std::bad_alloc and becomes a plain
        // failure.
        try {
            passed = body();
        } catch (...) {
            passed = false;
        }
        // _exit skips static destructors and the flushing of inherited output buffers, which would
        // otherwise run or print a second time in the child.
        _exit(passed ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return false;
    // A child ended by a signal has no exit code, so a crash counts as failure too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(CommandBatch, FloodsAreRefusedBeforeTheyAreSplit)
{
    // 16 MiB of line feeds or of separators after one answer: refused as
    // malformed without splitting, well within a small multiple of the answer.
    FakeHost host;
    const size_t flood = 16 * 1024 * 1024;
    struct Case {
        const char* name;
        std::string answer;
    };
    // The three big answers are built before the memory is measured, so they belong to the base
    // and not to the allowance.
    const Case cases[] = {
        {"line feeds", "ping;0\n" + std::string(flood, '\n')},
        {"separators", "ping;0" + std::string(flood, ';') + "\n"},
        {"separators in a later line", "ping;0\n" + std::string(flood, ';') + "\n"},
    };
    for (const Case& c : cases) {
        // The allowance is 16 times the flood. An object or string for each of the 16 million
        // pieces would go past it, while counting the separators needs next to nothing.
        const bool refused = RunsWithin(256u * 1024 * 1024, [&c] {
            CommandBatch batch;
            batch.Add(MakeCommand("ping").release());
            batch.Add(MakeCommand("pong").release());
            const bool parsed = batch.ParseResponse(reinterpret_cast<const uint8_t*>(c.answer.data()),
                                                    static_cast<int32_t>(c.answer.size()));
            // Both are asked for, since a batch that fails for one command also returns false but
            // has another status.
            return !parsed && batch.GetStatus() == CommandBatch::Malformed;
        });
        EXPECT_TRUE(refused) << c.name;
    }
    // The same counts hold for a line of exactly the most columns.
    Answered most({"ping"}, "ping;0" + std::string(HttpProtocolPacket::kMaxColumns - 2, ';') + "\n");
    // "ping;0" already has two columns and each further separator adds one, so this line has
    // exactly kMaxColumns. The command counts from after the name and the code, hence two fewer.
    // One more separator makes the line malformed.
    EXPECT_EQ(CommandBatch::Answered, most.batch.GetStatus());
    EXPECT_EQ(HttpProtocolPacket::kMaxColumns - 2, most.batch.GetCommand(0)->GetColumnCount());
    Answered past({"ping"}, "ping;0" + std::string(HttpProtocolPacket::kMaxColumns - 1, ';') + "\n");
    EXPECT_EQ(CommandBatch::Malformed, past.batch.GetStatus());
}

TEST(CommandBatch, AnswerTable)
{
    FakeHost host;
    // Status 0 is an answer read whole, 2 puts the blame on one command and 3 on the answer as a
    // whole.
    struct Case {
        std::vector<const char*> words;
        std::string answer;
        bool result;
        int32_t status;
        int32_t failedIndex;
        int32_t errorCode;
        const char* logged;
    };
    // Two commands need three pieces between line feeds, the last one empty. "a;0\nb;0" has two
    // pieces and so counts as not fully answered, although both names are there. An empty line in
    // place of an answer is accepted, as the "\nb;0\n" row shows. The code must be a plain
    // integer, which "00" is not.
    const Case cases[] = {
        {{"a", "b"}, "a;0\nb;0;x\n", true, 0, 0, 0, nullptr},
        {{"a", "b"}, "a;0\nb;0", false, 3, 0, 0, "Not all commands have been answered"},
        {{"a", "b"}, "a;0\nb;0\nc;0\n", false, 3, 0, 0, "Got more response lines than commands sent"},
        {{"a", "b"}, "a;0\nb;0\nextra", false, 3, 0, 0, "Last line not empty"},
        {{"a", "b"}, "a;0\n", false, 3, 0, 0, "Not all commands have been answered"},
        {{"a", "b"}, "\nb;0\n", true, 0, 0, 0, nullptr},
        {{"a", "b"}, "a;0\nb;00;msg\n", false, 2, 1, 0, "errorcode not int"},
        {{"a", "b"}, "a;0\nb;x;msg\n", false, 2, 1, 0, "errorcode not int"},
        {{"a", "b"}, "a;0\nb;7\n", false, 2, 1, 7, "missing error message"},
        {{"a", "b"}, "a;0\nc;0\n", false, 2, 1, 0, "Response command name and request command name do not match"},
        {{"a", "b"}, "a;0;bad\\99\nb;0\n", false, 2, 0, 0, "Could not decode parameter"},
        {{"a", "b"}, "a;0\nb;8;server down;http://x;c5\n", false, 2, 1, 8, nullptr},
        {{"a"}, "a\n", false, 2, 0, 0, "Not enough columns in server response"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each row, made before the parsing, so that a message from an earlier
        // row cannot satisfy this one.
        LogCapture log(gLogNetwork);
        Answered answered(c.words, c.answer);
        EXPECT_EQ(c.result, answered.result) << c.answer;
        EXPECT_EQ(c.status, answered.batch.GetStatus()) << c.answer;
        // The index and code of the other rows are placeholders and are not compared.
        if (c.status == 2) {
            EXPECT_EQ(c.failedIndex, answered.batch.GetFailedIndex()) << c.answer;
            EXPECT_EQ(c.errorCode, answered.batch.GetErrorCode()) << c.answer;
            ASSERT_NE(nullptr, answered.batch.GetFailedCommand());
            EXPECT_TRUE(answered.batch.GetFailedCommand()->IsFailed()) << c.answer;
        }
        // A null text means that the log is not checked, not that it must be empty.
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.Contains(std::string(c.logged))) << c.answer;
        }
        // What came is kept for an answer that could not be read, never for
        // one read whole or a refusal with its code.
        const bool unreadable = !c.result && c.errorCode == 0;
        EXPECT_EQ(unreadable ? SummarizeAnswer(reinterpret_cast<const uint8_t*>(c.answer.data()), c.answer.size())
                             : std::string(),
                  answered.batch.GetUnreadableAnswer())
            << c.answer;
    }
}

TEST(CommandBatch, FailedCommandKeepsMessageColumnsAndEarlierAnswers)
{
    FakeHost host;
    LogCapture log(gLogNetwork);
    // The last two line feeds matter: they give the third command its empty line and the answer
    // its empty end. Without the second one the whole answer would be malformed instead of failing
    // at b.
    Answered answered({"a", "b", "c"}, "a;0;first\nb;8;server\\92down;http://x;c5\n\n");
    EXPECT_EQ(2, answered.batch.GetStatus());
    // "\92" in the answer stands for the character with decimal code 92, a backslash.
    EXPECT_EQ(L"server\\down", answered.batch.GetErrorMessage());
    ProtocolCommand* first = answered.batch.GetCommand(0);
    EXPECT_EQ(L"first", first->GetColumn(0));
    EXPECT_FALSE(first->IsFailed());
    ProtocolCommand* failed = answered.batch.GetFailedCommand();
    // Columns are counted after the name and the code, so in a failed line column 0 is the message
    // and column 1 the address.
    EXPECT_EQ(L"http://x", failed->GetColumn(1));
    EXPECT_EQ(L"c5", failed->GetColumn(2));
    EXPECT_TRUE(log.Contains(std::string("Command error: code=8, message=server\\down")));
    EXPECT_TRUE(log.Contains(std::string("    col 2=c5")));
    // The third command stays unanswered.
    EXPECT_EQ(0, answered.batch.GetCommand(2)->GetColumnCount());
}

TEST(CommandBatch, IndexesOutsideTheBatchGiveNothing)
{
    FakeHost host;
    CommandBatch batch;
    batch.Add(MakeCommand("a").release());
    batch.Add(MakeCommand("b").release());
    // The failed status is set by hand with an index past the end, so the lookup gets as far as
    // the bounds check.
    batch.SetStatus(2);
    batch.SetFailedIndex(5);
    EXPECT_EQ(nullptr, batch.GetFailedCommand());
    EXPECT_EQ(L"", batch.GetErrorMessage());
    EXPECT_EQ(nullptr, batch.GetCommand(-1));
    // With two commands, index 2 is the first one outside.
    EXPECT_EQ(nullptr, batch.RemoveAt(2));
    batch.SetFailedIndex(1);
    // RemoveAt hands the command back to the caller, who has to delete it. Taking out index 0
    // moves b from 1 to 0, and the failed index follows so that it still means b.
    std::unique_ptr<ProtocolCommand> removed(batch.RemoveAt(0));
    EXPECT_EQ(String("a"), removed->GetName());
    EXPECT_EQ(0, batch.GetFailedIndex());
    EXPECT_EQ(String("b"), batch.FindCommand("b")->GetName());
    EXPECT_EQ(nullptr, batch.FindCommand("a"));
}

TEST(ProtocolCommand, ParseResponseReadsCodeMessageAndUrl)
{
    FakeHost host;
    struct Case {
        std::string line;
        bool parsed;
        bool failed;
        int32_t code;
        const wchar_t* message;
        const wchar_t* url;
    };
    // The line "a;5" cannot be parsed for want of a message, yet the command is already failed
    // with code 5: the code is stored before the message is looked for.
    const Case cases[] = {
        {"a;0;v", true, false, 0, L"", L""},
        {"a;5;bad;http://u", true, true, 5, L"bad", L"http://u"},
        {"a;5", false, true, 5, L"", L""},
    };
    for (const Case& c : cases) {
        auto command = MakeCommand("a");
        // The bytes are loaded first and interpreted by the separate ParseResponse call.
        ASSERT_TRUE(command->SetResponseData(std::vector<uint8_t>(c.line.begin(), c.line.end())));
        EXPECT_EQ(c.parsed, command->ParseResponse()) << c.line;
        EXPECT_EQ(c.failed, command->IsFailed()) << c.line;
        EXPECT_EQ(c.code, command->GetErrorCode()) << c.line;
        EXPECT_EQ(std::wstring(c.message), command->GetErrorMessage()) << c.line;
        EXPECT_EQ(std::wstring(c.url), command->GetErrorUrl()) << c.line;
    }
}

TEST(ProtocolCommand, WithoutProtocolLogsMissingPackets)
{
    LogCapture log(gLogNetwork);
    // Built from a name alone, the command has no packets. Both calls must then log and return
    // without touching one.
    ProtocolCommand command(String("x"));
    std::vector<uint8_t> bytes;
    command.GetRequestData(bytes);
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(command.SetResponseData(bytes));
    EXPECT_TRUE(log.Contains(std::string("ProtocolCommand::GetRequestData() mpRequestPacket == NULL!")));
    EXPECT_TRUE(log.Contains(std::string("ProtocolCommand::SetResponseData() mpResponsePacket == NULL!")));
}

TEST(ProtocolCommand, AnswersOnlyTheOwnerOnTopOfItsMode)
{
    FakeHost host;
    ModeWithState setup;
    auto command = MakeCommand("a", setup.state);
    const std::string line = "a;0;1";
    command->SetResponseData(std::vector<uint8_t>(line.begin(), line.end()));
    // The owning state is on top of its mode here, so it receives the very command that was
    // answered.
    EXPECT_TRUE(command->OnServerResponse());
    ASSERT_EQ(1u, setup.state->answered.size());
    EXPECT_EQ(command.get(), setup.state->answered[0]);

    Ptr<OtherState> other = new OtherState();
    // Another state now covers the owner. The answer is dropped with a log line, and the count
    // below stays at one.
    setup.mode->PushState(other);
    LogCapture log(gLogNetwork, LOG_INFO);
    EXPECT_FALSE(command->OnServerResponse());
    EXPECT_EQ(1u, setup.state->answered.size());
    EXPECT_TRUE(log.Contains(std::string("not the active state! (no ResponseEvent propagated). command=a")));
    setup.mode->PopState();
}

} // namespace CommandBatchTestLocal
