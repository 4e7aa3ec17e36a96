// The cash validation loop without a track: the verdict of a stopped replay,
// what the report sends for each verdict, and the report that the server
// refuses, sent again until it is taken before the next run is asked for.
#include "skier/cash/CashValidationMode.h"
#include "skier/cash/CashValidationStates.h"

#include "app/modes/StateManager.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/protocol/ProtocolText.h"
#include "race/records/RaceData.h"
#include "skier/cash/CashCommands.h"
#include "skier/cash/CashProtocol.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace CashValidationTestLocal {

using namespace Ro3;

// Keeps what the states send; the test answers for the server.
class CapturingCashProtocol : public CashProtocol {
public:
    // Takes ownership: each command lives as long as this protocol. A pointer handed out by Last
    // therefore stays valid while later commands are queued, because growing the vector moves the
    // unique_ptrs and not the commands.
    void QueueCommand(ProtocolCommand* command) override { sent.emplace_back(command); }
    // Only counted. No reply ever arrives by itself, so a state stays waiting until the test calls
    // CashAnswer.
    void Flush(StateMachineState*) override { ++flushes; }
    std::vector<std::unique_ptr<ProtocolCommand>> sent;
    int flushes = 0;
};

std::string CashRequestOf(const ProtocolCommand& command)
{
    std::vector<uint8_t> bytes;
    command.GetRequestData(bytes);
    return std::string(bytes.begin(), bytes.end());
}

// The command's reply of the server: key and value columns after the word.
void CashAnswer(ProtocolCommand& command, const std::vector<std::wstring>& pairs)
{
    // The reply becomes one line of columns parted by semicolons: the pairs errorcode, 1 give the
    // command's name followed by ";0;errorcode;1".
    std::string line = std::string(command.GetName().GetText()) + ";0";
    for (const std::wstring& column : pairs) {
        const String escaped = EscapeProtocolText(column);
        line += ";" + std::string(escaped.GetText(), escaped.GetLength());
    }
    // A failed ASSERT leaves only this helper, not the calling test, and the reply is then not
    // dispatched.
    ASSERT_TRUE(command.SetResponseData(std::vector<uint8_t>(line.begin(), line.end())));
    // The waiting state reacts inside this call, which is why the tests can check its retry time
    // or its next command right after CashAnswer without an Update.
    command.OnServerResponse();
}

// A validation mode whose outgoing commands land in a protocol the test can read. The protocol is
// set after Initialize and before a test changes state, so whatever the states send is captured.
struct ValidationWorld {
    ValidationWorld() : scope("<gui/>")
    {
        mode.Initialize();
        protocol = new CapturingCashProtocol();
        mode.SetCashProtocol(protocol);
    }
    ~ValidationWorld() { mode.RemoveAvatars(); }
    // The newest command sent of the type; null when none.
    template <class T> T* Last()
    {
        // Walks backwards so that after a retry the repeated command is found, not the first one
        // that was already answered.
        for (auto it = protocol->sent.rbegin(); it != protocol->sent.rend(); ++it)
            if (auto* found = dynamic_cast<T*>(it->get()))
                return found;
        return nullptr;
    }
    // Counts over the whole life of the world. Answered commands stay in the list, so the expected
    // numbers add up through a test.
    template <class T> int Count()
    {
        int count = 0;
        for (auto& command : protocol->sent)
            count += dynamic_cast<T*>(command.get()) != nullptr ? 1 : 0;
        return count;
    }
    // Looks the state up by type rather than taking the top state, so it is found wherever the
    // mode currently stands.
    StateCashSetChecked* Report()
    {
        return dynamic_cast<StateCashSetChecked*>(mode.GetStateManager()->FindState(StateCashSetChecked::TYPE));
    }

    // Declared before mode, so it is built first and destroyed last; the mode never outlives the
    // application scope it runs in.
    Ro3ModeStatesTest::Scope scope;
    CashValidationMode mode;
    CapturingCashProtocol* protocol = nullptr;
};

TEST(CashValidation, AReplayIsValidOnlyWhenItFinishedInTheRecordedTime)
{
    struct Case {
        int32_t finishState;
        int32_t time;
        int32_t verdict;
        const wchar_t* comment;
    };
    // Only a finished replay has its time compared with the 30000 passed below: one unit more
    // turns verdict 2 into -1. For the other finish states the time does not matter, as RACING and
    // DISQUALIFIED give 3 even with a matching 30000.
    const Case cases[] = {
        {RaceData::FINISHED, 30000, 2, L"finaltime ok"},
        {RaceData::FINISHED, 30001, -1, L"finaltime not equal"},
        {RaceData::STOPPED, 12000, 3, L"gave up"},
        {RaceData::RACING, 30000, 3, L"gave up"},
        {RaceData::DISQUALIFIED, 30000, 3, L"gave up"},
    };
    Ptr<RaceData> submitted(new RaceData());
    for (const Case& c : cases) {
        Ptr<RaceData> replayed(new RaceData());
        replayed->SetFinishState(c.finishState);
        replayed->SetFinalTime(c.time);
        // Filled in by ReplayVerdict. Each verdict must set it, since no std::wstring can be built
        // from a null pointer.
        const wchar_t* comment = nullptr;
        EXPECT_EQ(c.verdict, StateCashValidate::ReplayVerdict(replayed.Get(), submitted.Get(), 30000, comment))
            << c.finishState << "/" << c.time;
        EXPECT_EQ(std::wstring(c.comment), std::wstring(comment));
    }
}

TEST(CashValidation, ARunThatGaveUpIsReportedInvalidWithItsComment)
{
    struct Case {
        int32_t verdict;
        const wchar_t* comment;
        const char* request;
    };
    // The request knows only valid or not: verdict 2 sends isvalid=1, while 3 and -1 both send 0
    // and differ in the comment alone. What sets the two failures apart is the log line checked at
    // the end of the loop.
    const Case cases[] = {
        {2, L"finaltime ok", "command=valsetrace&command=valsetrace&isvalid=1&comment=finaltime ok"},
        {3, L"gave up", "command=valsetrace&command=valsetrace&isvalid=0&comment=gave up"},
        {-1, L"invalid credit", "command=valsetrace&command=valsetrace&isvalid=0&comment=invalid credit"},
    };
    for (const Case& c : cases) {
        ValidationWorld world;
        LogCapture log;
        // Reporting starts within this call; the command is looked up with no Update in between.
        world.mode.SetCheckResult(c.verdict, L"", 7, c.comment);
        auto* report = world.Last<CashCmdValSetRace>();
        ASSERT_NE(report, nullptr) << c.verdict;
        EXPECT_EQ(c.request, CashRequestOf(*report));
        // The next run is asked for only once the report was taken.
        EXPECT_EQ(0, world.Count<CashCmdValGetRace>());
        EXPECT_EQ(c.verdict < 0, log.Contains("validation failed, REMOVING FROM RANKING")) << c.verdict;
    }
}

TEST(CashValidation, ARefusedReportIsSentAgainLaterEachTimeUntilTaken)
{
    ValidationWorld world;
    LogCapture log;
    world.mode.SetCheckResult(2, L"", 7, L"finaltime ok");
    StateCashSetChecked* report = world.Report();
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(report, world.mode.GetTopState());
    CashAnswer(*world.Last<CashCmdValSetRace>(), {L"errorcode", L"1", L"errormessage", L"busy"});
    EXPECT_TRUE(log.Contains("setrace failed"));
    // The retry time is a point on the application clock, not a span. The clock has not been moved
    // yet, so the first wait of 5 ends at 5.
    EXPECT_EQ(5, report->GetRetryTime());
    EXPECT_FALSE(report->IsAcknowledged());
    EXPECT_EQ(0, world.Count<CashCmdValGetRace>());
    // Due: the same verdict goes again; refused again, the wait doubles.
    report->Update(0.0);
    // Still before 5, so that Update sent nothing and the count stays at the first report.
    EXPECT_EQ(1, world.Count<CashCmdValSetRace>());
    // The clock decides, not the step given to Update, which is 0.0 throughout. 6 lies past the
    // due time of 5.
    world.scope.application.time = 6.0;
    report->Update(0.0);
    ASSERT_EQ(2, world.Count<CashCmdValSetRace>());
    EXPECT_EQ(CashRequestOf(*world.protocol->sent.front()), CashRequestOf(*world.Last<CashCmdValSetRace>()));
    CashAnswer(*world.Last<CashCmdValSetRace>(), {L"errorcode", L"1", L"errormessage", L"busy"});
    // Counted from the moment of the refusal, not from the earlier due time: 6 plus the doubled
    // wait of 10 gives 16, so the next try below is made at 17.
    EXPECT_EQ(6 + 10, report->GetRetryTime());
    // Taken: now the next run is asked for; nothing to check waits 5 s.
    world.scope.application.time = 17.0;
    report->Update(0.0);
    ASSERT_EQ(3, world.Count<CashCmdValSetRace>());
    CashAnswer(*world.Last<CashCmdValSetRace>(), {L"errorcode", L"0"});
    EXPECT_TRUE(report->IsAcknowledged());
    // The reply that acknowledges the report also triggers this fetch, with no Update between
    // them.
    auto* next = world.Last<CashCmdValGetRace>();
    ASSERT_NE(next, nullptr);
    CashAnswer(*next, {L"errorcode", L"1000", L"errormessage", L"nothing"});
    // The wait is back at 5 and not at a further doubled 20: refusals of the report do not
    // lengthen the wait for a new run.
    EXPECT_EQ(17 + 5, report->GetRetryTime());
    world.scope.application.time = 23.0;
    report->Update(0.0);
    // Past 22 only the fetch is repeated. The report was taken, so its count stays at 3; sending
    // it again would report the same run twice.
    EXPECT_EQ(2, world.Count<CashCmdValGetRace>());
    EXPECT_EQ(3, world.Count<CashCmdValSetRace>());
}

// A validator run that checks once ("validationonce") ends when the server
// has nothing to check, whether it asked from the fetching state or after a
// report; without the option it asks again 5 s later.
TEST(CashValidation, NothingToCheckEndsARunThatChecksOnceAndOtherwiseWaits)
{
    // Both ways of learning that nothing is left are crossed with the option, because each is
    // handled by a different state with a retry time of its own.
    struct Case {
        bool once;
        bool afterReport;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "once " << c.once << ", after a report " << c.afterReport);
        ValidationWorld world;
        world.mode.SetEndWhenIdle(c.once);
        LogCapture log;
        int32_t retry = 0;
        if (c.afterReport) {
            world.mode.SetCheckResult(2, L"", 7, L"finaltime ok");
            // The order matters: the fetch answered on the next line exists only once the report
            // has been taken.
            CashAnswer(*world.Last<CashCmdValSetRace>(), {L"errorcode", L"0"});
            CashAnswer(*world.Last<CashCmdValGetRace>(), {L"errorcode", L"1000", L"errormessage", L"nothing"});
            retry = world.Report()->GetRetryTime();
        } else {
            world.mode.ChangeStateByType(StateCashGetGames::TYPE);
            // The login has to be answered before the fetch, as a run reply that comes earlier is
            // not taken.
            CashAnswer(*world.Last<CashCmdValLogin>(), {L"errorcode", L"0"});
            CashAnswer(*world.Last<CashCmdValGetRace>(), {L"errorcode", L"1000", L"errormessage", L"nothing"});
            // The fetching state is still on top even in the run that ends, so its retry time can
            // be read in both cases.
            auto* fetching = dynamic_cast<StateCashGetGames*>(world.mode.GetTopState());
            ASSERT_NE(fetching, nullptr);
            retry = fetching->GetRetryTime();
        }
        EXPECT_EQ(c.once, log.Contains("CashValidationMode: nothing left to check, ending"));
        // 0 means that no further try was planned; 5 is the unmoved clock plus the wait of 5 s.
        EXPECT_EQ(c.once ? 0 : 5, retry);
    }
}

TEST(CashValidation, RunsAreTakenOnlyAfterTheLoginAndAnUnreadableOneIsReportedInvalid)
{
    ValidationWorld world;
    LogCapture log;
    world.mode.ChangeStateByType(StateCashGetGames::TYPE);
    // Entering the state queues the login and the first fetch together, so their replies can be
    // given in either order.
    auto* login = world.Last<CashCmdValLogin>();
    auto* fetch = world.Last<CashCmdValGetRace>();
    ASSERT_NE(login, nullptr);
    ASSERT_NE(fetch, nullptr);
    // No track or weather was set on this mode, and the request then carries -1 for both.
    EXPECT_EQ("command=vallogin&command=vallogin&trackid=-1&weatherid=-1&physicsversion=2", CashRequestOf(*login));
    // A run before the login's reply is not taken.
    CashAnswer(*fetch, {L"errorcode", L"0", L"hash", L"9", L"data", L"QUJD", L"besttime", L"30000"});
    EXPECT_EQ(world.mode.GetTopState(), world.mode.GetStateManager()->FindState(StateCashGetGames::TYPE));
    CashAnswer(*login, {L"errorcode", L"0"});
    // Entering the state again queues a new pair, so the fetch is looked up afresh; the old
    // pointer still leads to the command already answered. The new login needs its own reply too.
    world.mode.ChangeStateByType(StateCashGetGames::TYPE);
    fetch = world.Last<CashCmdValGetRace>();
    CashAnswer(*world.Last<CashCmdValLogin>(), {L"errorcode", L"0"});
    CashAnswer(*fetch, {L"errorcode", L"0", L"hash", L"9", L"data", L"QUJD", L"besttime", L"30000"});
    // A text that is no record: invalid at once, without a replay.
    auto* report = world.Last<CashCmdValSetRace>();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ("command=valsetrace&command=valsetrace&isvalid=0&comment=invalid racedata", CashRequestOf(*report));
    EXPECT_TRUE(log.Contains("validation failed, REMOVING FROM RANKING: -1, comment invalid racedata"));
}

TEST(CashValidation, ARecordOfAnotherTrackOrWeatherIsNotReplayed)
{
    ValidationWorld world;
    // These settings and the entry below are what a record is held against. Each case departs from
    // them in exactly one field, so a wrong failure text points to one check.
    world.mode.SetRaceType(CashMode::kRaceType);
    world.mode.SetTrackId(18);
    world.mode.SetWeatherId(3);
    auto* validate =
        dynamic_cast<StateCashValidate*>(world.mode.GetStateManager()->FindState(StateCashValidate::TYPE));
    ASSERT_NE(validate, nullptr);
    CashCheckEntry entry;
    // Compared with the record's credit: 77 passes and 78 gives "invalid credit".
    entry.hash = 77;
    entry.besttime = 30000;
    validate->SetEntry(entry);
    struct Case {
        int32_t dataType;
        int32_t credit;
        int32_t time;
        int32_t track;
        int32_t weather;
        const wchar_t* failure;
    };
    const Case cases[] = {
        {1, 77, 30000, 18, 3, L"invalid racetype"},
        {5, 78, 30000, 18, 3, L"invalid credit"},
        {5, 77, 30001, 18, 3, L"racedata finaltime not equal"},
        {5, 77, 30000, 1, 3, L"invalid track"},
        {5, 77, 30000, 18, 4, L"invalid weather"},
    };
    for (const Case& c : cases) {
        Ptr<RaceData> record(new RaceData());
        record->SetDataType(c.dataType);
        record->SetCredit(c.credit);
        record->SetFinalTime(c.time);
        record->SetTrackId(c.track);
        record->SetWeatherId(c.weather);
        const wchar_t* failure = validate->CheckRecord(record.Get());
        // Must stop the test here, because the next line would build a string from the null
        // pointer.
        ASSERT_NE(failure, nullptr) << c.dataType << "/" << c.track << "/" << c.weather;
        EXPECT_EQ(std::wstring(c.failure), std::wstring(failure));
    }
    // A missing record gets the same text as data that could not be read.
    EXPECT_EQ(std::wstring(L"invalid racedata"), std::wstring(validate->CheckRecord(nullptr)));
}

} // namespace CashValidationTestLocal
