#include "chat/XmppConnection.h"

#include "app/startup/RunApplication.h"
#include "chat/XmppLinkListener.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "platform/process/Socket.h"

#include <algorithm>
#include <cstring>

namespace Ro3 {

namespace {

const char* const kChatHost = "127.0.0.1";

int32_t ReadBigEndianCount(const uint8_t* bytes)
{
    const uint32_t value = (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
                           (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
    return static_cast<int32_t>(value);
}

// The chat program counts its strings in UTF-16 units, where a character
// beyond U+FFFF takes two; one '?' for it would shift every field after it.
// Each such character becomes "??", one '?' a unit.
std::string SplitAstralCharacters(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead >= 0xF0 && lead <= 0xF4 && i + 3 < bytes.size()) {
            const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
            const auto b2 = static_cast<unsigned char>(bytes[i + 2]);
            const auto b3 = static_cast<unsigned char>(bytes[i + 3]);
            if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && (b3 & 0xC0) == 0x80) {
                const uint32_t value = ((lead & 0x07u) << 18) | ((b1 & 0x3Fu) << 12) | ((b2 & 0x3Fu) << 6) |
                                       (b3 & 0x3Fu);
                if (value >= 0x10000 && value <= 0x10FFFF) {
                    out += "??";
                    i += 3;
                    continue;
                }
            }
        }
        out.push_back(bytes[i]);
    }
    return out;
}

} // namespace

XmppConnection::XmppConnection(XmppLinkListener* listener)
    : mListener(listener), mSocket(std::make_unique<Socket>()), mState(STATE_DISCONNECTED), mCountdown(1.0),
      mHeadSent(0), mCloseCount(0)
{
    if (mListener == nullptr)
        LogError("XmppConnection: mpXmppManager == NULL");
    // POSIX sockets need no start-up call; the line keeps the log as the chat's readers know it.
    LogInfoTo(gLogXmpp, "winsock started");
}

XmppConnection::~XmppConnection()
{
    if (mState != STATE_DISCONNECTED)
        Close();
}

std::string XmppConnection::Frame(const std::string& bytes)
{
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    std::string block;
    block.reserve(bytes.size() + 4);
    block.push_back(static_cast<char>((n >> 24) & 0xFF));
    block.push_back(static_cast<char>((n >> 16) & 0xFF));
    block.push_back(static_cast<char>((n >> 8) & 0xFF));
    block.push_back(static_cast<char>(n & 0xFF));
    block += bytes;
    return block;
}

void XmppConnection::Update(double frameTime)
{
    if (mState == STATE_CONNECTED) {
        Flush();
        if (mState == STATE_CONNECTED)
            Receive();
    } else if (mState == STATE_CONNECTING) {
        CheckConnect();
    } else {
        mCountdown -= frameTime;
        if (mCountdown <= 0.0)
            Connect();
    }
}

void XmppConnection::Connect()
{
    if (mState != STATE_DISCONNECTED)
        return;
    if (!mSocket->Create()) {
        // The countdown stays as it is: the creation is tried again on the next update.
        LogErrorTo(gLogXmpp, "error (create socket): %d", mSocket->GetLastError());
        return;
    }
    LogInfoTo(gLogXmpp, "socket created");
    uint32_t address = 0;
    Socket::Resolve(kChatHost, address);
    const int32_t port = GetChatPort();
    // Only the low 16 bits reach the address; the log names the value as configured.
    const Socket::ConnectResult result = mSocket->StartConnect(address, port & 0xFFFF);
    if (result == Socket::Connected) {
        LogInfoTo(gLogXmpp, "connected to server (%s:%i)", kChatHost, port);
        mState = STATE_CONNECTED;
    } else if (result == Socket::InProgress) {
        LogInfoTo(gLogXmpp, "connecting to server (%s:%i)", kChatHost, port);
        mState = STATE_CONNECTING;
    } else {
        LogErrorTo(gLogXmpp, "error (connect): %d\n", mSocket->GetLastError());
        Close();
    }
}

void XmppConnection::CheckConnect()
{
    const Socket::PollResult result = mSocket->PollConnect(0);
    if (result == Socket::Pending)
        return;
    if (result == Socket::Open) {
        LogInfoTo(gLogXmpp, "connected to socket");
        mState = STATE_CONNECTED;
        return;
    }
    LogInfoTo(gLogXmpp, "connection failed");
    Close();
}

void XmppConnection::Close()
{
    mSocket->Close();
    ++mCloseCount;
    mState = STATE_DISCONNECTED;
    mCountdown = 1.0;
    // Bytes of a half-read frame or an unsent message belong to the connection
    // that ended; read or sent on the next one they would corrupt its stream.
    mReceiveBuffer.clear();
    mReceiveBuffer.shrink_to_fit();
    mSendQueue.clear();
    mHeadSent = 0;
    if (mListener != nullptr)
        mListener->OnLinkClosed();
    LogInfoTo(gLogXmpp, "socket closed and cleaned up");
}

void XmppConnection::Send(const std::wstring& text, const std::wstring& logText)
{
    LogInfoTo(gLogXmpp, "out: %s", Utf8FromWide(logText).c_str());
    if (mState != STATE_CONNECTED)
        return;
    mSendQueue.push_back(Frame(Utf8FromWide(text)));
}

void XmppConnection::Flush()
{
    while (!mSendQueue.empty()) {
        const std::string& block = mSendQueue.front();
        const int64_t sent =
            mSocket->Send(reinterpret_cast<const uint8_t*>(block.data()) + mHeadSent, block.size() - mHeadSent);
        if (sent < 0) {
            // A stream that refused part of a frame cannot carry the next one.
            LogErrorTo(gLogXmpp, "error (send): %d", mSocket->GetLastError());
            Close();
            return;
        }
        mHeadSent += static_cast<size_t>(sent);
        if (mHeadSent < block.size())
            return; // the rest goes out first on the next update
        mSendQueue.pop_front();
        mHeadSent = 0;
    }
}

void XmppConnection::Receive()
{
    uint8_t chunk[kReceiveChunk];
    for (int32_t reads = 0; reads < kMaxReadsPerUpdate && mState == STATE_CONNECTED; ++reads) {
        const int64_t received = mSocket->Receive(chunk, sizeof(chunk));
        if (received == -1)
            return; // nothing waiting
        if (received <= 0) {
            if (received < -1)
                LogErrorTo(gLogXmpp, "error (select): %d", mSocket->GetLastError());
            LogInfoTo(gLogXmpp, "server closed the connection\n");
            Close();
            return;
        }
        const uint32_t closes = mCloseCount;
        ReceiveBytes(chunk, static_cast<size_t>(received));
        if (closes != mCloseCount)
            return;
    }
}

void XmppConnection::ReceiveBytes(const uint8_t* bytes, size_t count)
{
    mReceiveBuffer.insert(mReceiveBuffer.end(), bytes, bytes + count);
    DispatchFrames();
}

bool XmppConnection::DispatchFrames()
{
    size_t consumed = 0;
    while (mReceiveBuffer.size() - consumed >= 4) {
        const int32_t n = ReadBigEndianCount(mReceiveBuffer.data() + consumed);
        if (n < 0 || n > kMaxFrameBytes) {
            // A count the chat program never sends: the stream is out of step.
            LogErrorTo(gLogXmpp, "invalid command length received");
            Close();
            return false;
        }
        if (n == 0)
            LogErrorTo(gLogXmpp, "invalid command length received");
        if (mReceiveBuffer.size() - consumed - 4 < static_cast<size_t>(n))
            break;
        const std::string bytes(reinterpret_cast<const char*>(mReceiveBuffer.data()) + consumed + 4,
                                static_cast<size_t>(n));
        consumed += 4 + static_cast<size_t>(n);
        std::wstring text;
        if (!Utf8ToWide(text, SplitAstralCharacters(bytes).c_str()))
            LogErrorTo(gLogXmpp, "error during UTF16 conversion");
        // The listener may close the link (and so empty the buffer) while handling the message.
        const uint32_t closes = mCloseCount;
        if (mListener != nullptr)
            mListener->OnLinkMessage(text);
        if (closes != mCloseCount)
            return false;
    }
    mReceiveBuffer.erase(mReceiveBuffer.begin(), mReceiveBuffer.begin() + static_cast<std::ptrdiff_t>(consumed));
    return true;
}

} // namespace Ro3
