/*
 * Serves one client in two halves: Receive cuts the incoming bytes into frames and counts an
 * acknowledgement for each, and Send writes as many fixed frames as were counted. A failure in
 * either only clears mOpen; the descriptor stays until CloseSocket.
 */
#include "net/mux/LocalTcpClient.h"

#include "core/system/Log.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Ro3 {

LocalTcpClient::LocalTcpClient(int socket, LocalTcpListener* owner)
    : mSocket(socket), mOwner(owner), mQueued(0), mOpen(socket >= 0)
{
}

LocalTcpClient::~LocalTcpClient() { CloseSocket(); }

void LocalTcpClient::CloseSocket()
{
    if (mSocket >= 0)
        ::close(mSocket);
    // The reset to -1 makes a second call harmless, as when the destructor follows an explicit
    // close.
    mSocket = -1;
    mOpen = false;
}

void LocalTcpClient::BuildFrame(uint8_t* frame)
{
    // The finished 16 bytes are 00 00 00 0C, 00 00 00 00, 03 00 00 00, 0C 00 00 00.
    std::memset(frame, 0, kFrameSize);
    // The length of the record that follows, big-endian.
    frame[3] = 12;
    // The record: its message type at byte 4, its own size little-endian at 8.
    frame[4 + 4] = 3;
    frame[4 + 8] = 12;
}

void LocalTcpClient::QueueAcknowledgement() { ++mQueued; }

void LocalTcpClient::Receive()
{
    uint8_t chunk[kReadSize];
    for (int32_t reads = 0; mOpen && reads < kMaxReadsPerUpdate; ++reads) {
        pollfd look{mSocket, POLLIN, 0};
        const int ready = ::poll(&look, 1, 0);
        if (ready < 0) {
            // An interrupted poll is no failure: the client stays open for the next call.
            if (errno == EINTR)
                return;
            mOpen = false;
            return;
        }
        if (ready == 0)
            return;
        const ssize_t count = ::recv(mSocket, chunk, sizeof chunk, 0);
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        // Zero means that the peer has closed its side; a negative count here is a real socket
        // error.
        if (count <= 0) {
            mOpen = false;
            return;
        }
        mBuffer.insert(mBuffer.end(), chunk, chunk + count);
        size_t at = 0;
        while (mBuffer.size() - at >= 4) {
            const uint32_t length = (uint32_t(mBuffer[at]) << 24) | (uint32_t(mBuffer[at + 1]) << 16) |
                                    (uint32_t(mBuffer[at + 2]) << 8) | uint32_t(mBuffer[at + 3]);
            // Checked before the frame's bytes are awaited, so a huge length cannot make mBuffer
            // grow towards it.
            if (length > kMaxFrame) {
                LogWarning("LocalTcpClient: frame of %u bytes is over the limit, client dropped", length);
                mOpen = false;
                mBuffer.clear();
                return;
            }
            // An incomplete frame stays in mBuffer, header included, until later reads complete
            // it.
            if (mBuffer.size() - at - 4 < length)
                break;
            QueueAcknowledgement();
            at += 4 + length;
        }
        mBuffer.erase(mBuffer.begin(), mBuffer.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

void LocalTcpClient::Send()
{
    uint8_t frame[kFrameSize];
    BuildFrame(frame);
    for (; mQueued > 0 && mOpen; --mQueued) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE.
        const ssize_t count = ::send(mSocket, frame, sizeof frame, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count != static_cast<ssize_t>(sizeof frame)) {
            // A client that does not read its acknowledgements is not waited
            // for, and a frame cut short would garble the rest.
            LogWarning("LocalTcpClient: acknowledgement could not be sent at once, client dropped");
            mOpen = false;
        }
    }
    mQueued = 0;
}

} // namespace Ro3
