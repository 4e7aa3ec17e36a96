/*
 * Carries one request at a time from sending to its event. Send starts a transfer and stores the
 * request; each HeartBeat then checks whether the transfer is done, and retries, gives up or has
 * the batch parse the answer. The outcome is written into the batch's status before Finish hands
 * the event to the host. Nothing moves unless HeartBeat is called regularly.
 */
#include "net/protocol/Network.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "net/http/HTTPConnection.h"
#include "net/http/HttpTransfer.h"
#include "net/protocol/AnswerSummary.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/NetworkHost.h"
#include "net/protocol/RequestBody.h"

#include <algorithm>
#include <string>

namespace Ro3 {

// Strict check: each lead byte sets how many bytes follow and the smallest value that length may
// encode. E2 82 AC gives 2, then 0x82, then 0x20AC, which is above 0x800 and passes. An empty
// input is valid.
bool IsValidUtf8(const uint8_t* bytes, size_t size)
{
    size_t i = 0;
    while (i < size) {
        const uint8_t lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int extra;
        uint32_t value;
        uint32_t smallest;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            value = lead & 0x1F;
            smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            value = lead & 0x0F;
            smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            value = lead & 0x07;
            smallest = 0x10000;
        } else {
            return false;
        }
        // The character needs `extra` bytes after its lead: a three-byte lead with only two bytes
        // left is refused before the loop could read past the end.
        if (size - i <= static_cast<size_t>(extra))
            return false;
        for (int k = 1; k <= extra; ++k) {
            const uint8_t next = bytes[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3F);
        }
        // Refuses values written longer than needed (C0 80 gives 0, below 0x80), values past the
        // Unicode range, and surrogate halves.
        if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

Network::Network() : mConnection(nullptr), mRetryCount(0) {}

Network::~Network() = default;

// The returned event belongs to this object and dies with Cancel or once Finish has handed it on.
// It is made even when no transfer could be started, so that HeartBeat still reports the failure.
NetworkEvent* Network::Send(HTTPConnection* connection, CommandBatch* batch, RttiObject* mode, RttiObject* state)
{
    if (mRequest || mTransfer)
        Cancel();
    mRetryCount = 0;
    mConnection = connection;
    NewTransfer(connection, batch);
    mRequest = std::make_unique<NetworkEvent>(batch, mode, state);
    return mRequest.get();
}

void Network::NewTransfer(HTTPConnection* connection, CommandBatch* batch)
{
    // Dropped before the check, so a refusal leaves no transfer, which HeartBeat treats as a
    // failed try.
    mTransfer.reset();
    if (connection == nullptr || batch == nullptr) {
        LogErrorTo(gLogNetwork, "Network::NewTransfer: no connection or no batch");
        return;
    }
    const String body = WriteRequestBody(*batch);
    // The masked copy is for the log alone; the transfer sends the full body.
    const String logged = MaskRequestBody(body);
    LogDebugTo(gLogNetwork, "NewTransfer, retry=%i: %s", mRetryCount, logged.GetText());
    mTransfer = std::make_unique<HttpTransfer>(connection, body);
}

void Network::HeartBeat()
{
    if (!mRequest)
        return;
    if (mTransfer && !mTransfer->IsDone())
        return;
    CommandBatch* batch = mRequest->GetBatch();
    const uint8_t* data = mTransfer ? mTransfer->GetData() : nullptr;
    HTTPConnection* answered = mTransfer ? mTransfer->GetConnection() : nullptr;
    if (mTransfer && (mTransfer->IsFailed() || data == nullptr) && answered != nullptr &&
        !answered->GetBadAnswer().empty()) {
        // Something came that is no HTTP answer: sending the request again
        // would bring the same; the caller hears what came.
        const std::vector<uint8_t> bad = answered->GetBadAnswer();
        LogDebugTo(gLogNetwork, "Transfer failed, the answer is no HTTP answer (%d bytes)", static_cast<int32_t>(bad.size()));
        mTransfer.reset();
        if (batch != nullptr) {
            batch->SetStatus(CommandBatch::Malformed);
            batch->SetUnreadableAnswer(SummarizeAnswer(bad.data(), bad.size()));
        }
        Finish();
        return;
    }
    if (!mTransfer || mTransfer->IsFailed() || data == nullptr) {
        if (!mTransfer)
            LogDebugTo(gLogNetwork, "Transfer failed, no transfer");
        else if (mTransfer->IsFailed())
            LogDebugTo(gLogNetwork, "Transfer failed, offline");
        else
            LogDebugTo(gLogNetwork, "Transfer failed, got no data");
        // Without a transfer there is none to ask, so the connection remembered by Send is used.
        HTTPConnection* connection = mTransfer ? mTransfer->GetConnection() : mConnection;
        mTransfer.reset();
        // Three retries follow the first try, so a request is given up after four failed tries.
        // Each retry writes the body anew from the batch.
        if (mRetryCount < 3) {
            ++mRetryCount;
            NewTransfer(connection, batch);
            return;
        }
        LogDebugTo(gLogNetwork, "give up");
        if (batch != nullptr)
            batch->SetStatus(CommandBatch::GaveUp);
        Finish();
        return;
    }
    const int32_t size = mTransfer->GetSize();
    if (IsValidUtf8(data, static_cast<size_t>(size))) {
        // The log gets the head of a long answer, cut at a character's start.
        size_t shown = std::min(static_cast<size_t>(size), kLoggedAnswerBytes);
        // Bytes of the form 10xxxxxx continue a character. If the cut falls before the third byte
        // of a three-byte character, it moves back two bytes to the lead.
        while (shown < static_cast<size_t>(size) && shown > 0 && (data[shown] & 0xC0) == 0x80)
            --shown;
        const std::string text(reinterpret_cast<const char*>(data), shown);
        if (shown < static_cast<size_t>(size))
            LogDebugTo(gLogNetwork, "Got response: %s ... (%d bytes)", text.c_str(), size);
        else
            LogDebugTo(gLogNetwork, "Got response: %s", text.c_str());
        if (batch != nullptr)
            batch->ParseResponse(data, size);
    } else {
        LogDebugTo(gLogNetwork, "Could not decode response as UTF-16");
        if (batch != nullptr) {
            batch->SetStatus(CommandBatch::Malformed);
            batch->SetUnreadableAnswer(SummarizeAnswer(data, static_cast<size_t>(size)));
        }
    }
    // Not earlier: `data` comes from the transfer and is read up to here.
    mTransfer.reset();
    Finish();
}

void Network::Finish()
{
    // Moved out first, because a handler may call Send from inside HandleEvent. Send then finds no
    // request to cancel, and the event being handled stays alive until this method returns.
    std::unique_ptr<NetworkEvent> request = std::move(mRequest);
    if (NetworkHost* host = GetNetworkHost())
        host->HandleEvent(request.get());
}

// Raises no event, so the sender is not told; the batch itself is left alone.
void Network::Cancel()
{
    LogDebugTo(gLogNetwork, "Cancel");
    mTransfer.reset();
    mRequest.reset();
}

} // namespace Ro3
