#pragma once
// The commands of one HTTP request, in the order sent, and what became of the
// request: status 0 answered, 1 the transfer gave up, 2 a command failed (its
// position and code are kept), 3 the answer was malformed. An owning batch
// deletes its commands; a borrowing one (the session's sent batch, which holds
// the caller's commands beside its own) never does. A batch whose answers are
// being handed out may be let go of by a state that sends its next request from
// inside an answer: Release defers the deletion until the walk over it ends.
#include "app/application/CommandBatchAccess.h"
#include "core/text/String.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Ro3 {

class ProtocolCommand;

class CommandBatch : public CommandBatchAccess {
public:
    enum Status { Answered = 0, GaveUp = 1, CommandFailed = 2, Malformed = 3, Ignored = 4 };

    explicit CommandBatch(bool ownsCommands = true);
    ~CommandBatch() override;
    // The application's statistics sending fills the batch through these.
    bool HasCommand(const String& name) override { return FindCommand(name) != nullptr; }
    void AddStatsPlayer(const String& statistics, const String& edition, const String& installationId) override;
    void AddStatsOmra(const String& statistics, const String& edition) override;
    CommandBatch(const CommandBatch&) = delete;
    CommandBatch& operator=(const CommandBatch&) = delete;

    void Add(ProtocolCommand* command);
    int32_t GetCount() const { return static_cast<int32_t>(mCommands.size()); }
    // Null outside the batch.
    ProtocolCommand* GetCommand(int32_t index) const;
    ProtocolCommand* FindCommand(const String& name) const;
    // Takes the command out without deleting it; the failed index moves down
    // when the command lay before it. Null outside the batch.
    ProtocolCommand* RemoveAt(int32_t index);
    // Deletes the commands of an owning batch; empties the batch.
    void Clear();

    int32_t GetStatus() const { return mStatus; }
    void SetStatus(int32_t status) { mStatus = status; }
    int32_t GetErrorCode() const { return mErrorCode; }
    void SetErrorCode(int32_t code) { mErrorCode = code; }
    int32_t GetFailedIndex() const { return mFailedIndex; }
    void SetFailedIndex(int32_t index) { mFailedIndex = index; }
    // The command at the failed index when the status is 2, else null.
    ProtocolCommand* GetFailedCommand() const;
    // Column 0 of the failed command when the status is 2, else empty.
    std::wstring GetErrorMessage() const;
    bool OwnsCommands() const { return mOwnsCommands; }

    // Reads the answer body into the commands: one line a command, each ended
    // by a line feed. False (with the status set) when it was not all right.
    bool ParseResponse(const uint8_t* bytes, int32_t size);
    // What came, when the last answer could not be read (a line that is not
    // the answer to its command, too many or too few lines, bytes that are not
    // text): its length and head, secrets masked; empty otherwise.
    const std::string& GetUnreadableAnswer() const { return mUnreadableAnswer; }
    void SetUnreadableAnswer(std::string summary) { mUnreadableAnswer = std::move(summary); }

    // Deletes the batch now, or when the last walk over it ends.
    static void Release(CommandBatch* batch);
    // The deleter of holders whose batch may be walked while they let go of it.
    struct Releaser {
        void operator()(CommandBatch* batch) const { Release(batch); }
    };
    // Keeps the batch and its commands alive while its answers are handed out.
    class Walk {
    public:
        explicit Walk(CommandBatch* batch);
        ~Walk();
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

    private:
        CommandBatch* mBatch;
    };

private:
    void FailAt(int32_t index);
    bool ParseLines(const uint8_t* bytes, int32_t size);

    std::vector<ProtocolCommand*> mCommands;
    bool mOwnsCommands;
    int32_t mStatus;
    int32_t mErrorCode;
    int32_t mFailedIndex;
    int32_t mWalks;
    bool mReleased;
    std::string mUnreadableAnswer;
};

// A batch held by a request that may be let go of during a walk over it.
using ReleasedBatchPtr = std::unique_ptr<CommandBatch, CommandBatch::Releaser>;

} // namespace Ro3
