#pragma once
// The game's end of the link to the desktop chat program: a non-blocking TCP
// client to 127.0.0.1 on the chat port, polled once a frame, that tries again
// one second of frame time after any loss. Frames in both directions are a
// 4-byte big-endian byte count and that many bytes of UTF-8 text, one message
// each. Nothing blocks; everything runs on the main thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

class Socket;
class XmppLinkListener;

class XmppConnection {
public:
    enum State : int32_t { STATE_DISCONNECTED = 0, STATE_CONNECTING = 1, STATE_CONNECTED = 2 };

    // Frames announcing more than this are taken as a broken stream.
    static constexpr int64_t kMaxFrameBytes = 1 << 20;
    static constexpr size_t kReceiveChunk = 1024;
    // Reads per update, so that a peer that never stops sending cannot hold the frame.
    static constexpr int32_t kMaxReadsPerUpdate = 1024;

    explicit XmppConnection(XmppLinkListener* listener);
    virtual ~XmppConnection();
    XmppConnection(const XmppConnection&) = delete;
    XmppConnection& operator=(const XmppConnection&) = delete;

    void Update(double frameTime);
    // Starts an attempt when disconnected.
    void Connect();
    // Logs the log form and, when connected, queues the text; otherwise it is lost.
    void Send(const std::wstring& text, const std::wstring& logText);
    void Send(const std::wstring& text) { Send(text, text); }
    // Ends the connection or attempt, forgets unread and unsent bytes and tells the listener.
    void Close();

    int32_t GetState() const { return mState; }
    double GetCountdown() const { return mCountdown; }
    size_t GetBufferedBytes() const { return mReceiveBuffer.size(); }
    size_t GetQueuedFrames() const { return mSendQueue.size(); }

    // Takes bytes as if read from the socket: appends them and hands on every
    // frame they complete. The receive step uses it; so does the fuzz target.
    void ReceiveBytes(const uint8_t* bytes, size_t count);

    // The 4-byte count and the bytes, as one block.
    static std::string Frame(const std::string& bytes);

private:
    void CheckConnect();
    void Flush();
    void Receive();
    // Hands every complete frame on; false when the stream broke and the link was closed.
    bool DispatchFrames();

    XmppLinkListener* mListener;
    std::unique_ptr<Socket> mSocket;
    int32_t mState;
    double mCountdown;
    std::vector<uint8_t> mReceiveBuffer;
    // Framed blocks; the head may be partly sent already.
    std::deque<std::string> mSendQueue;
    size_t mHeadSent;
    // Counts closes, so that a dispatch notices the listener closed the link.
    uint32_t mCloseCount;
};

} // namespace Ro3
