#pragma once
// Carries one request at a time: writes the batch's body, starts an HTTP
// transfer on the server connection, polls it once a frame, retries a failed
// attempt three times, hands the answer to the batch and the finished batch to
// the application as the request's network event.
#include "app/application/NetworkAccess.h"
#include "core/text/String.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Ro3 {

class CommandBatch;
class HTTPConnection;
class HttpTransfer;
class NetworkEvent;
class RttiObject;

class Network : public NetworkAccess {
public:
    // The most of an answer the debug log shows.
    static constexpr size_t kLoggedAnswerBytes = 4096;

    Network();
    ~Network() override;
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    // Cancels a request in flight and starts the first attempt of this one. The
    // batch and the connection are not taken; both must outlive the request.
    NetworkEvent* Send(HTTPConnection* connection, CommandBatch* batch, RttiObject* mode, RttiObject* state);
    void NewTransfer(HTTPConnection* connection, CommandBatch* batch);
    // Polls the transfer; called once a frame.
    void HeartBeat();
    void Cancel();

    bool IsBusy() const { return mRequest != nullptr; }
    int32_t GetRetryCount() const { return mRetryCount; }
    NetworkEvent* GetRequest() const { return mRequest.get(); }

private:
    // Hands the finished request to the application. The request is taken out
    // first: a handler may send the next request from inside.
    void Finish();

    std::unique_ptr<NetworkEvent> mRequest;
    std::unique_ptr<HttpTransfer> mTransfer;
    HTTPConnection* mConnection;
    int32_t mRetryCount;
};

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool IsValidUtf8(const uint8_t* bytes, size_t size);

} // namespace Ro3
