#pragma once
// One connection to the developer listener: it reads length-prefixed frames
// (4-byte big-endian length, then the bytes) and queues one acknowledgement
// frame for each. Its socket is non-blocking both ways: a client whose frame
// passes kMaxFrame, or whose socket would not take an acknowledgement at once,
// is dropped rather than buffered for or waited on.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Ro3 {

class LocalTcpListener;

class LocalTcpClient {
public:
    static constexpr uint32_t kMaxFrame = 1024 * 1024;
    static constexpr size_t kReadSize = 1024;
    // Reads one client may take a frame; the rest waits for the next frame.
    static constexpr int32_t kMaxReadsPerUpdate = 64;
    static constexpr size_t kFrameSize = 16;

    // Takes the socket (closed with the client); a negative one makes a closed client.
    LocalTcpClient(int socket, LocalTcpListener* owner);
    ~LocalTcpClient();
    LocalTcpClient(const LocalTcpClient&) = delete;
    LocalTcpClient& operator=(const LocalTcpClient&) = delete;

    void QueueAcknowledgement();
    void Receive();
    void Send();
    void CloseSocket();

    bool IsOpen() const { return mOpen; }
    int GetSocket() const { return mSocket; }
    size_t GetBuffered() const { return mBuffer.size(); }

    // The 16 bytes of the acknowledgement frame.
    static void BuildFrame(uint8_t* frame);

private:
    int mSocket;
    LocalTcpListener* mOwner;
    std::vector<uint8_t> mBuffer;
    int32_t mQueued;
    bool mOpen;
};

} // namespace Ro3
