/*
 * Wraps the caller's batch in a sent batch, passes it to the network object and sorts the answer
 * out again. SendRequest builds and sends; OnNetworkEvent later knows the answer by the sent
 * batch's pointer, takes the session's own commands out through HandleSessionResponse and hands
 * the result on as a SessionEvent. mOwnMarks holds one mark for each command of the sent batch at
 * the same index, so the marks must follow every change to that batch. The sent batch is released
 * before the application hears of the answer, as a handler may start the next request.
 */
#include "net/protocol/Session.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "net/commands/CommandAuthorize.h"
#include "net/protocol/SessionPushes.h"
#include "net/commands/CommandStatsOmra.h"
#include "net/commands/CommandStatsPlayer.h"
#include "net/http/HTTPConnection.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/Network.h"
#include "net/protocol/NetworkAdManager.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/NetworkHost.h"
#include "net/protocol/NetworkProfile.h"
#include "net/protocol/ProtocolCommand.h"
#include "net/protocol/ServerErrorCodes.h"

#include <algorithm>

namespace Ro3 {

Session::Session(HTTPConnection* connection)
    : mSessionId(0), mRequestCounter(0), mIncludeIds(false), mRenewals(0), mConnection(connection), mProperties(128)
{
}

Session::~Session()
{
    // The network object may still carry the sent batch.
    if (mSentBatch) {
        // The pointer comparison keeps a request that carries some other batch running. The cancel
        // has to come before the release below, or the network would be left with a pointer to a
        // deleted batch.
        if (NetworkHost* host = GetNetworkHost())
            if (Network* network = host->GetNetwork())
                if (network->GetRequest() != nullptr && network->GetRequest()->GetBatch() == mSentBatch.get())
                    network->Cancel();
    }
    ReleaseSentBatch();
}

void Session::SetUserData(const String& edition, const String& language, const std::wstring& nickname,
                          const String& password, const String& versionHash, const std::wstring& userName)
{
    mEdition = edition;
    mLanguage = language;
    mNickname = nickname;
    mPassword = password;
    mVersionHash = versionHash;
    mUserName = userName;
}

void Session::SetProperty(const String& key, const String& value)
{
    if (String* existing = mProperties.Find(key))
        *existing = value;
    else
        mProperties.Insert(key, value);
}

void Session::RemoveProperty(const String& key) { mProperties.Remove(key); }

HTTPConnection* Session::GetConnection() { return mConnection.get(); }

// The batch goes before the session's commands it points to. The caller's commands are not
// touched, as they belong to mCallerBatch.
void Session::ReleaseSentBatch()
{
    mSentBatch.reset();
    mOwnCommands.clear();
    mOwnMarks.clear();
}

// Makes the session the owner of what the host appended to the batch from index `from` on, and
// marks it so. The caller takes the count before the append and passes it as `from`.
void Session::TakeOwnCommands(CommandBatch& sent, int32_t from)
{
    for (int32_t i = from; i < sent.GetCount(); ++i) {
        mOwnCommands.emplace_back(sent.GetCommand(i));
        mOwnMarks.push_back(true);
    }
}

CommandBatch* Session::CreateSessionRequest(CommandBatch* batch, bool includeIds)
{
    ReleaseSentBatch();
    auto sent = std::make_unique<CommandBatch>(false);
    NetworkHost* host = GetNetworkHost();
    String installationId;
    String hardware;
    String configuration;
    // The two ids go with a first login or on request; the configuration further down goes only
    // with a first login, when the session id is still 0.
    if (mSessionId == 0 || includeIds) {
        if (host != nullptr) {
            installationId = host->GetOption("installationid");
            hardware = host->GetHardwareText();
        }
        if (installationId.IsEmpty())
            LogErrorTo(gLogNetwork, "Ro3::Session::CreateSessionRequest: inI == NULL");
        if (hardware.IsEmpty())
            LogErrorTo(gLogNetwork, "Ro3::Session::CreateSessionRequest: haI == NULL");
    }
    if (mSessionId == 0 && host != nullptr)
        configuration = host->GetConfigurationText();

    std::vector<std::pair<String, String>> properties;
    String key;
    for (String* value = mProperties.GetFirst(&key); value != nullptr; value = mProperties.GetNext(&key))
        properties.emplace_back(key, *value);

    auto* authorize = new CommandAuthorize(mEdition, mLanguage, mNickname, mPassword, mVersionHash, mSessionId,
                                           mRequestCounter, installationId, hardware, configuration, properties,
                                           mUserName);
    // The authorization must stand first and the statistics last: OnNetworkEvent reads a failure
    // at index 0 as a failed login. With two caller commands and one statistics command the marks
    // are true, false, false, true.
    sent->Add(authorize);
    mOwnCommands.emplace_back(authorize);
    mOwnMarks.push_back(true);

    if (batch != nullptr) {
        for (int32_t i = 0; i < batch->GetCount(); ++i) {
            sent->Add(batch->GetCommand(i));
            mOwnMarks.push_back(false);
        }
    }
    // Statistics wait until there is a session id, so a first login carries none.
    if (mSessionId != 0 && host != nullptr) {
        const int32_t before = sent->GetCount();
        host->SendStatistics(*sent, false);
        TakeOwnCommands(*sent, before);
    }
    // Raised after the authorization took the old value: the first request carries 0, and the
    // first one after a renewal carries 1, then 2 and so on.
    ++mRequestCounter;
    mSentBatch = std::move(sent);
    return mSentBatch.get();
}

NetworkEvent* Session::SendRequest(CommandBatch* batch, RttiObject* mode, RttiObject* state, bool includeIds)
{
    // The repeat after a renewal comes in with the batch the session already holds. This must be
    // settled before mCallerBatch changes, and it keeps the count of renewals going.
    const bool repeat = batch != nullptr && batch == mCallerBatch.get();
    if (!repeat)
        mRenewals = 0;
    CommandBatch* sent = CreateSessionRequest(batch, includeIds);
    NetworkHost* host = GetNetworkHost();
    Network* network = host != nullptr ? host->GetNetwork() : nullptr;
    NetworkEvent* event = nullptr;
    // On a repeat, a reset to the pointer already held would release the batch that is being sent.
    // Otherwise the old caller batch goes only now, after CreateSessionRequest has released the
    // sent batch that borrowed its commands. OnNetworkEvent reads mCallerBatch and mIncludeIds, so
    // both are set before Send.
    if (!repeat)
        mCallerBatch.reset(batch);
    mIncludeIds = includeIds;
    if (network != nullptr)
        event = network->Send(mConnection.get(), sent, mode, state);
    else
        LogErrorTo(gLogNetwork, "Session::SendRequest: no network object");
    return event;
}

bool Session::SendOffline(CommandBatch* batch, RttiObject* mode, RttiObject* state)
{
    ReleaseSentBatch();
    auto sent = std::make_unique<CommandBatch>(false);
    // Until release() further down, this pointer owns the batch, so a false return deletes it; the
    // code that passed it in must not use it afterwards.
    std::unique_ptr<CommandBatch> caller(batch != nullptr ? batch : new CommandBatch());
    for (int32_t i = 0; i < caller->GetCount(); ++i) {
        sent->Add(caller->GetCommand(i));
        mOwnMarks.push_back(false);
    }
    NetworkHost* host = GetNetworkHost();
    if (host != nullptr) {
        const int32_t before = sent->GetCount();
        host->SendStatistics(*sent, true);
        TakeOwnCommands(*sent, before);
    }
    Network* network = host != nullptr ? host->GetNetwork() : nullptr;
    // The marks and statistics commands were already stored, so they are cleared here together
    // with the unsent batch.
    if (sent->GetCount() == 0 || network == nullptr) {
        ReleaseSentBatch();
        return false;
    }
    mRenewals = 0;
    mCallerBatch.reset(caller.release());
    mSentBatch = std::move(sent);
    mIncludeIds = false;
    network->Send(mConnection.get(), mSentBatch.get(), mode, state);
    return true;
}

void Session::HandToApplication(Event* event)
{
    if (NetworkHost* host = GetNetworkHost())
        host->HandleEvent(event);
}

bool Session::OnNetworkEvent(Event* event)
{
    if (event == nullptr || !event->IsDerived(NetworkEvent::TYPE) || event->IsDerived(SessionEvent::TYPE))
        return false;
    NetworkEvent* networkEvent = static_cast<NetworkEvent*>(event);
    CommandBatch* sent = mSentBatch.get();
    // The answer to a batch that has since been replaced or released does not match and is left to
    // others.
    if (sent == nullptr || networkEvent->GetBatch() != sent)
        return false;

    CommandBatch* caller = mCallerBatch.get();
    SessionEvent sessionEvent(caller, networkEvent->GetSender(), networkEvent->GetUserData());
    const int32_t status = sent->GetStatus();
    // Where the caller hears that the answer failed, it hears what came of
    // an answer that could not be read too.
    if (status == CommandBatch::GaveUp || status == CommandBatch::Malformed || status == CommandBatch::Ignored) {
        if (caller != nullptr) {
            caller->SetStatus(status);
            caller->SetUnreadableAnswer(sent->GetUnreadableAnswer());
        }
        // The status and the unreadable answer were copied to the caller above, because `sent`
        // points to nothing after this.
        ReleaseSentBatch();
        HandToApplication(&sessionEvent);
        return true;
    }
    if (status == CommandBatch::CommandFailed && sent->GetErrorCode() == kErrorNewSessionId) {
        ProtocolCommand* failed = sent->GetFailedCommand();
        // The new id is the first column of the failed command's answer; 0 means that none was
        // given, and then no repeat follows.
        const int32_t newId = failed != nullptr ? failed->GetColumnInt(0) : 0;
        mRequestCounter = 1;
        mSessionId = newId;
        // For a batch that keeps getting this error, the first answer raises the count from 0 to 1
        // and the second from 1 to 2, each with a repeat; the third finds 2 and gives up, and the
        // log says 3 times.
        if (newId != 0 && mRenewals < kMaxRenewals) {
            ++mRenewals;
            // SendRequest releases the batch behind `sent` and `failed`, so neither may be used
            // after this call.
            SendRequest(caller, networkEvent->GetSender(), networkEvent->GetUserData(), mIncludeIds);
            return true;
        }
        if (newId != 0)
            LogErrorTo(gLogNetwork, "Session::OnNetworkEvent: the server asked for a new session id %d times in a row, giving up",
                       mRenewals + 1);
        mRenewals = 0;
        if (caller != nullptr)
            caller->SetStatus(CommandBatch::Malformed);
        ReleaseSentBatch();
        HandToApplication(&sessionEvent);
        return true;
    }
    mRenewals = 0;
    if (status == CommandBatch::CommandFailed && sent->GetFailedIndex() == 0) {
        // An answer to the login line without a readable error code failed
        // all the same: with code 0 the caller would take its unanswered
        // commands for answered.
        if (sent->GetErrorCode() == 0 && caller != nullptr) {
            caller->SetStatus(CommandBatch::Malformed);
            caller->SetUnreadableAnswer(sent->GetUnreadableAnswer());
        } else {
            // The event alone carries this error; the status of the caller's batch is not written.
            sessionEvent.SetError(sent->GetErrorCode(), sent->GetErrorMessage());
        }
        ReleaseSentBatch();
        HandToApplication(&sessionEvent);
        return true;
    }

    const bool failedBatch = status == CommandBatch::CommandFailed;
    // The failed command and its mark are looked up before the loop below, which removes commands
    // and so shifts the indices.
    ProtocolCommand* failedCommand = failedBatch ? sent->GetFailedCommand() : nullptr;
    bool failedIsOwn = false;
    if (failedBatch) {
        const int32_t index = sent->GetFailedIndex();
        failedIsOwn = index >= 0 && index < static_cast<int32_t>(mOwnMarks.size()) && mOwnMarks[index];
    }
    // Takes the session's own commands out of the batch. After a removal i stays, as the next
    // command has moved into its place: marks true, false, true lose index 0, pass the caller's
    // command at 0, then lose index 1.
    for (int32_t i = 0; i < sent->GetCount();) {
        if (!mOwnMarks[i]) {
            ++i;
            continue;
        }
        ProtocolCommand* command = sent->GetCommand(i);
        if (!failedBatch || i < sent->GetFailedIndex()) {
            // Only an answer that was read counts: an unanswered statistics
            // command must not clear the statistics it carried.
            if (command->ParseResponse() && !command->IsFailed())
                HandleSessionResponse(command);
        }
        sent->RemoveAt(i);
        mOwnMarks.erase(mOwnMarks.begin() + i);
    }
    // A failed statistics command is not reported to the caller, whose commands all stand before
    // it in the batch.
    if (failedBatch && !failedIsOwn && caller != nullptr) {
        caller->SetStatus(CommandBatch::CommandFailed);
        caller->SetErrorCode(sent->GetErrorCode());
        caller->SetUnreadableAnswer(sent->GetUnreadableAnswer());
        // The caller counts without the authorization, so the command at index 2 of the sent batch
        // is at 1 in its own. It is found by pointer, and -1 stays when it is not there.
        int32_t position = -1;
        for (int32_t i = 0; i < caller->GetCount(); ++i)
            if (caller->GetCommand(i) == failedCommand)
                position = i;
        caller->SetFailedIndex(position);
        if (failedCommand != nullptr)
            failedCommand->SetFailed(true);
    }
    ReleaseSentBatch();
    // The owner sees its answer before the pushes that rode on it; taken out
    // first, as a handler may end this session.
    std::vector<std::wstring> pushes;
    pushes.swap(mPendingPushes);
    HandToApplication(&sessionEvent);
    SessionPushes::Hand(pushes);
    return true;
}

void Session::HandleSessionResponse(ProtocolCommand* command)
{
    if (command == nullptr)
        return;
    NetworkHost* host = GetNetworkHost();
    NetworkProfile* profile = host != nullptr ? host->GetProfile() : nullptr;
    if (command->IsDerived(CommandAuthorize::TYPE)) {
        auto* authorize = static_cast<CommandAuthorize*>(command);
        // Stored before the profile is checked, so pushes are kept even without a profile. They
        // wait in mPendingPushes until OnNetworkEvent has handed over the answer.
        mPendingPushes.insert(mPendingPushes.end(), authorize->GetPushes().begin(), authorize->GetPushes().end());
        if (profile == nullptr)
            return;
        // An empty nickname leaves the old one in place, while the user name below is set even
        // when empty. The terms flag can only switch the display on; a 0 does not switch it off.
        if (!authorize->GetNickname().empty())
            profile->SetNickname(authorize->GetNickname());
        profile->SetUsername(authorize->GetUserName());
        if (authorize->GetTermsFlag() != 0)
            profile->SetShowAgb(true);
    } else if (command->IsDerived(CommandStatsOmra::TYPE)) {
        LogInfoTo(gLogOmrageneral, "Session::HandleSessionResponse(): http CommandStatsOmra successful");
        if (host == nullptr)
            return;
        // The ad manager's data, the host's stored text and the statistics time are reset
        // together, now that the server has answered for them.
        if (NetworkAdManager* ads = host->GetAdManager())
            ads->ClearStatisticsData();
        host->SetAdStatisticsData(String());
        host->ResetStatisticsTime();
    } else if (command->IsDerived(CommandStatsPlayer::TYPE)) {
        if (profile != nullptr)
            profile->ClearPlayerStatistics();
    }
}

} // namespace Ro3
