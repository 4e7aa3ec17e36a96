#pragma once
// One server connection with one player's credentials. Every batch it sends is
// headed by the authorization command; pending statistics ride along; an
// ERROR_NEWSESSIONID answer renews the session id and repeats the request (at
// most twice in a row); the answers of its own commands are taken here, and the
// caller's batch goes back to the application as a session event.
#include "core/containers/HashTable.h"
#include "core/text/String.h"
#include "net/protocol/CommandBatch.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

class Event;
class HTTPConnection;
class NetworkEvent;
class ProtocolCommand;
class RttiObject;

class Session {
public:
    // Renewals of the session id in a row before the caller is told status 3.
    static constexpr int32_t kMaxRenewals = 2;

    // Takes the connection.
    explicit Session(HTTPConnection* connection);
    virtual ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    virtual void SetUserData(const String& edition, const String& language, const std::wstring& nickname,
                             const String& password, const String& versionHash, const std::wstring& userName);
    virtual void SetProperty(const String& key, const String& value);
    virtual void RemoveProperty(const String& key);
    // Takes the batch (the caller batch stays the session's until the next request).
    virtual NetworkEvent* SendRequest(CommandBatch* batch, RttiObject* mode, RttiObject* state, bool includeIds);
    // The caller's commands (the batch is taken; null for none) and the forced
    // statistics, without the authorization; false, sending nothing, when empty.
    virtual bool SendOffline(CommandBatch* batch, RttiObject* mode, RttiObject* state);
    // True when the event was this session's and has been handled.
    virtual bool OnNetworkEvent(Event* event);
    virtual HTTPConnection* GetConnection();
    // The sent batch: the authorization, the caller's commands, the statistics.
    // It borrows the caller's commands; the session keeps its own.
    virtual CommandBatch* CreateSessionRequest(CommandBatch* batch, bool includeIds);
    virtual void HandleSessionResponse(ProtocolCommand* command);

    int32_t GetSessionId() const { return mSessionId; }
    int32_t GetRequestCounter() const { return mRequestCounter; }
    CommandBatch* GetCallerBatch() const { return mCallerBatch.get(); }
    CommandBatch* GetSentBatch() const { return mSentBatch.get(); }

private:
    void TakeOwnCommands(CommandBatch& sent, int32_t from);
    void ReleaseSentBatch();
    void HandToApplication(Event* event);

    String mEdition;
    String mLanguage;
    std::wstring mNickname;
    String mPassword;
    String mVersionHash;
    std::wstring mUserName;
    int32_t mSessionId;
    int32_t mRequestCounter;
    // Released, not deleted: a state answered from it may send the next request
    // while the protocol still walks it.
    ReleasedBatchPtr mCallerBatch;
    std::unique_ptr<CommandBatch> mSentBatch;
    std::vector<bool> mOwnMarks;
    std::vector<std::unique_ptr<ProtocolCommand>> mOwnCommands;
    // Read with the answer's authorization, handed after the answer.
    std::vector<std::wstring> mPendingPushes;
    bool mIncludeIds;
    int32_t mRenewals;
    std::unique_ptr<HTTPConnection> mConnection;
    HashTable<String, String> mProperties;
};

} // namespace Ro3
