#include "net/http/HTTPConnection.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "platform/Socket.h"

#include <chrono>
#include <string>

namespace Ro3 {

namespace {

void AppendHostAndPort(std::string& text, const String& host, int32_t port)
{
    text.append(host.GetText(), host.GetLength());
    if (port != 80)
        text += ":" + std::to_string(port);
}

bool BeginsWithNoCase(const std::string& text, const char* prefix)
{
    for (size_t i = 0; prefix[i] != 0; ++i) {
        if (i >= text.size())
            return false;
        char a = text[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (a != prefix[i])
            return false;
    }
    return true;
}

} // namespace

HTTPConnection::HTTPConnection(bool persistent, bool nonBlockingOpen)
    : mState(Closed), mReceiveBuffer(new uint8_t[kReceiveBufferSize]), mPersistent(persistent),
      mNonBlockingOpen(nonBlockingOpen), mProxyAttempt(false), mProxyFailed(false), mOutputSent(0), mRedirects(0),
      mConnectTimeoutMs(kDefaultConnectTimeoutMs), mIdleTimeoutMs(kDefaultIdleTimeoutMs),
      mRequestTimeLimitMs(kDefaultRequestTimeLimitMs), mLastActivity(0), mRequestStart(0)
{
    mLastActivity = Now();
    mRequestStart = mLastActivity;
}

HTTPConnection::~HTTPConnection() { Close(); }

void HTTPConnection::SetTimeouts(int32_t connectMs, int32_t idleMs)
{
    mConnectTimeoutMs = connectMs > 0 ? connectMs : kDefaultConnectTimeoutMs;
    mIdleTimeoutMs = idleMs > 0 ? idleMs : kDefaultIdleTimeoutMs;
}

void HTTPConnection::SetRequestTimeLimit(int32_t ms)
{
    mRequestTimeLimitMs = ms > 0 ? ms : kDefaultRequestTimeLimitMs;
}

void HTTPConnection::SetClock(Clock clock)
{
    mClock = std::move(clock);
    mLastActivity = Now();
    mRequestStart = mLastActivity;
}

int64_t HTTPConnection::Now() const
{
    if (mClock)
        return mClock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void HTTPConnection::Touch() { mLastActivity = Now(); }

int64_t HTTPConnection::MillisecondsSinceActivity() const { return Now() - mLastActivity; }

String HTTPConnection::BuildRequestText(const String& body) const
{
    std::string text;
    const String path = mPath.IsEmpty() ? String("/") : mPath;
    const bool proxy = HasProxy() && !mProxyFailed;
    if (body.IsEmpty()) {
        text = "GET ";
        if (proxy) {
            text += "http://";
            AppendHostAndPort(text, mHost, mPort);
        }
        text.append(path.GetText(), path.GetLength());
        text += " HTTP/1.0\r\nHost: ";
        AppendHostAndPort(text, mHost, mPort);
        text += "\r\n\r\n";
    } else {
        text = "POST ";
        if (proxy || mPersistent) {
            text += "http://";
            AppendHostAndPort(text, mHost, mPort);
        }
        text.append(path.GetText(), path.GetLength());
        text += mPersistent ? " HTTP/1.1\r\nHost: " : " HTTP/1.0\r\nHost: ";
        AppendHostAndPort(text, mHost, mPort);
        text += "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: ";
        text += std::to_string(body.GetLength());
        text += "\r\n\r\n";
        text.append(body.GetText(), body.GetLength());
    }
    return String(static_cast<int32_t>(text.size()), text.data());
}

void HTTPConnection::MarkProxyFailed()
{
    if (mProxyAttempt)
        mProxyFailed = true;
}

bool HTTPConnection::PrepareSocket(bool allowProxy, uint32_t& address, int32_t& port)
{
    if (mSocket && mSocket->IsValid())
        LogErrorTo(gLogNet, "HTTPConnection::SocketOpen: Error, socket already exists");
    mSocket.reset();
    mProxyAttempt = allowProxy && HasProxy() && !mProxyFailed;
    const String& host = mProxyAttempt ? mProxyHost : mHost;
    port = mProxyAttempt ? mProxyPort : mPort;
    if (mProxyAttempt)
        LogInfoTo(gLogNet, "HTTPConnection::SocketOpen: Proxy %s:%d", mProxyHost.GetText(), mProxyPort);
    if (!Socket::Resolve(std::string(host.GetText(), host.GetLength()), address)) {
        LogErrorTo(gLogNet, "HTTPConnection::SocketOpen: Error, could not resolve host");
        MarkProxyFailed();
        return false;
    }
    auto socket = std::make_unique<Socket>();
    if (!socket->Create()) {
        LogErrorTo(gLogNet, "HTTPConnection::SocketOpen: Error, socket creation failed");
        return false;
    }
    mSocket = std::move(socket);
    return true;
}

bool HTTPConnection::OpenBlocking(bool allowProxy)
{
    uint32_t address = 0;
    int32_t port = 0;
    if (!PrepareSocket(allowProxy, address, port))
        return false;
    if (!mSocket->ConnectWithin(address, port, mConnectTimeoutMs)) {
        MarkProxyFailed();
        LogErrorTo(gLogNet, "HTTPConnection::SocketOpen: Error, could not connect to socket, %d", mSocket->GetLastError());
        mSocket.reset();
        return false;
    }
    LogInfoTo(gLogNet, "HTTPConnection::SocketOpen: socket opened");
    mState = Opened;
    return true;
}

bool HTTPConnection::StartConnect(bool allowProxy)
{
    if (mState == Connecting)
        return true;
    uint32_t address = 0;
    int32_t port = 0;
    if (!PrepareSocket(allowProxy, address, port)) {
        mState = Error;
        return false;
    }
    switch (mSocket->StartConnect(address, port)) {
    case Socket::Connected:
        mState = Opened;
        return true;
    case Socket::InProgress:
        mState = Connecting;
        Touch();
        return true;
    default:
        MarkProxyFailed();
        LogErrorTo(gLogNet, "HTTPConnection::SocketOpen: Error, could not connect to socket");
        mSocket.reset();
        mState = Error;
        return false;
    }
}

bool HTTPConnection::CheckConnect()
{
    if (mState != Connecting)
        return true;
    const Socket::PollResult result = mSocket ? mSocket->PollConnect(0) : Socket::Refused;
    if (result == Socket::Pending) {
        if (MillisecondsSinceActivity() <= mConnectTimeoutMs)
            return false;
        LogInfoTo(gLogNet, "HTTPConnection::SocketOpen: connect timed out");
    } else if (result == Socket::Open) {
        LogInfoTo(gLogNet, "HTTPConnection::SocketOpen: socket opened");
        mState = Opened;
        return true;
    }
    LogInfoTo(gLogNet, "HTTPConnection::SocketOpen: could not open");
    MarkProxyFailed();
    mSocket.reset();
    mState = Error;
    return true;
}

bool HTTPConnection::PollConnect()
{
    if (mState != Opened && mState != Connecting) {
        if (!StartConnect(true) && !(mProxyFailed && StartConnect(false)))
            return true;
    }
    if (mState != Connecting && mState != Opened && mState != Error)
        return false;
    if (mState == Connecting && !CheckConnect())
        return false;
    if (mState == Opened)
        return true;
    if (mProxyFailed && mProxyAttempt)
        return !StartConnect(false);
    return true;
}

bool HTTPConnection::Send(const String& body)
{
    mRedirects = 0;
    mRequestStart = Now();
    return SendRequest(body);
}

bool HTTPConnection::SendRequest(const String& body)
{
    if (mState == Sent)
        return false;
    // A kept connection the server has dropped meanwhile is opened anew rather
    // than spending an attempt on it.
    if (mState == Opened && mSocket && mSocket->IsPeerClosed())
        Close();
    if (mState != Opened) {
        bool opened = OpenBlocking(true);
        if (!opened && mProxyFailed)
            opened = OpenBlocking(false);
        if (!opened) {
            mState = Error;
            return false;
        }
        mState = Opened;
    }
    mLastBody = body;
    const String request = BuildRequestText(body);
    mOutput.assign(request.GetText(), request.GetLength());
    mOutputSent = 0;
    mReceived.clear();
    Touch();
    if (!FlushOutput()) {
        LogErrorTo(gLogNet, "HTTPConnection::SocketSend: Error, send failed");
        LogErrorTo(gLogNet, "HTTPConnection: Network Error %i, retry %s", mSocket ? mSocket->GetLastError() : 0, "yes");
        mSocket.reset();
        mState = Error;
        return true;
    }
    mState = Sent;
    return true;
}

bool HTTPConnection::FlushOutput()
{
    while (mOutputSent < mOutput.size()) {
        if (!mSocket)
            return false;
        const int64_t sent = mSocket->Send(reinterpret_cast<const uint8_t*>(mOutput.data()) + mOutputSent,
                                           mOutput.size() - mOutputSent);
        if (sent < 0)
            return false;
        if (sent == 0)
            return true; // the rest goes out on a later poll
        mOutputSent += static_cast<size_t>(sent);
        Touch();
    }
    mOutput.clear();
    mOutputSent = 0;
    return true;
}

bool HTTPConnection::Receive(std::vector<uint8_t>& out)
{
    if (!Read(out))
        return false;
    if (mState == Error)
        return true;
    if (mPersistent && mSocket && mSocket->IsValid()) {
        mState = Opened;
    } else {
        Close();
    }
    return true;
}

void HTTPConnection::FailExchange(const char* reason, bool errorLevel)
{
    if (errorLevel)
        LogErrorTo(gLogNet, "HTTPConnection: %s, closing", reason);
    else
        LogInfoTo(gLogNet, "HTTPConnection: %s", reason);
    mReceived.clear();
    mOutput.clear();
    mOutputSent = 0;
    Close();
}

bool HTTPConnection::Read(std::vector<uint8_t>& out)
{
    out.clear();
    if (!mSocket || !mSocket->IsValid()) {
        mReceived.clear();
        return true;
    }
    if (!mOutput.empty() && !FlushOutput()) {
        LogErrorTo(gLogNet, "HTTPConnection::SocketSend: Error, send failed");
        FailExchange("socket error", true);
        return true;
    }
    if (Now() - mRequestStart > mRequestTimeLimitMs) {
        FailExchange("no whole answer within the request time limit", true);
        return true;
    }
    const int64_t received = mSocket->Receive(mReceiveBuffer.get(), kReceiveBufferSize);
    bool closed = false;
    if (received == -2) {
        FailExchange("socket error", true);
        return true;
    }
    if (received == -1) {
        if (MillisecondsSinceActivity() > mIdleTimeoutMs) {
            FailExchange("no data within the time limit", true);
            return true;
        }
        // Nothing new: the answer is as incomplete as it was.
        return false;
    }
    if (received == 0) {
        closed = true;
        mSocket.reset();
        mState = Closed;
    } else {
        mReceived.insert(mReceived.end(), mReceiveBuffer.get(), mReceiveBuffer.get() + received);
        Touch();
    }
    const HttpResponseReader::Result result = mReader.Parse(mReceived.data(), mReceived.size(), closed);
    if (result == HttpResponseReader::Incomplete)
        return false;
    if (result == HttpResponseReader::Invalid) {
        if (closed && mReader.GetHeaderLength() == 0 && mReceived.empty())
            FailExchange("remote closed without sending data", false);
        else
            FailExchange(mReader.GetError(), true);
        return true;
    }
    const int32_t status = mReader.GetStatusCode();
    if (status == 200) {
        if (!mReader.ExtractBody(mReceived.data(), mReceived.size(), out))
            LogErrorTo(gLogNet, "HTTPConnection: answer without a body");
        mReceived.clear();
        return true;
    }
    mReceived.clear();
    if (status == 301 || status == 302) {
        LogInfoTo(gLogNet, "HTTPConnection: HTTP Response code %i", status);
        const String location = mReader.GetLocation();
        return !Redirect(location);
    }
    LogErrorTo(gLogNet, "HTTPConnection: HTTP Response code %i", status);
    // The rest of an error answer's body may still come: it must not be taken
    // for the next answer on a kept connection.
    Close();
    return true;
}

bool HTTPConnection::Redirect(const String& locationText)
{
    Close();
    if (++mRedirects > kMaxRedirects) {
        LogErrorTo(gLogNet, "HTTPConnection: more than %d redirects, giving up", kMaxRedirects);
        return false;
    }
    const std::string location(locationText.GetText(), locationText.GetLength());
    if (location.empty()) {
        LogErrorTo(gLogNet, "HTTPConnection: redirect without a location");
        return false;
    }
    for (unsigned char character : location) {
        if (character <= 0x20 || character >= 0x7F) {
            LogErrorTo(gLogNet, "HTTPConnection: bad redirect location");
            return false;
        }
    }
    std::string host(mHost.GetText(), mHost.GetLength());
    int32_t port = mPort;
    std::string path;
    const std::string currentPath(mPath.GetText(), mPath.GetLength());
    if (BeginsWithNoCase(location, "http://")) {
        const std::string rest = location.substr(7);
        const size_t slash = rest.find('/');
        const std::string authority = slash == std::string::npos ? rest : rest.substr(0, slash);
        path = slash == std::string::npos ? std::string() : rest.substr(slash);
        const size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        port = 80;
        if (colon != std::string::npos) {
            const std::string portText = authority.substr(colon + 1);
            int64_t value = 0;
            bool valid = !portText.empty() && portText.size() <= 5;
            for (char character : portText) {
                valid = valid && character >= '0' && character <= '9';
                value = value * 10 + (character - '0');
            }
            if (!valid || value < 1 || value > 65535) {
                LogErrorTo(gLogNet, "HTTPConnection: bad redirect location");
                return false;
            }
            port = static_cast<int32_t>(value);
        }
        if (host.empty() || host.find('@') != std::string::npos || host.find('?') != std::string::npos ||
            host.find('#') != std::string::npos) {
            LogErrorTo(gLogNet, "HTTPConnection: bad redirect location");
            return false;
        }
    } else if (location.find("://") != std::string::npos || location.rfind("//", 0) == 0) {
        LogErrorTo(gLogNet, "HTTPConnection: redirect to an unsupported location refused");
        return false;
    } else if (location[0] == '/') {
        path = location;
    } else {
        const std::string directory = currentPath.substr(0, currentPath.find('?'));
        const size_t lastSlash = directory.rfind('/');
        path = lastSlash == std::string::npos ? location : directory.substr(0, lastSlash + 1) + location;
    }
    const size_t query = currentPath.find('?');
    if (query != std::string::npos && query > 0 && path.find('?') == std::string::npos)
        path += currentPath.substr(query);
    const String newHost(static_cast<int32_t>(host.size()), host.data());
    if (!mLastBody.IsEmpty() && (!newHost.EqualsNoCase(mHost) || port != mPort)) {
        LogErrorTo(gLogNet, "HTTPConnection: redirect of a request body to another server refused");
        return false;
    }
    const String proxyHost = mProxyHost;
    const int32_t proxyPort = mProxyPort;
    SetServer(newHost, port, String(static_cast<int32_t>(path.size()), path.data()));
    SetProxy(proxyHost, proxyPort);
    // The new server is opened with the time-limited connect, also for a
    // connection that opens without blocking: the redirect is one step of Receive.
    return SendRequest(mLastBody) && mState == Sent;
}

void HTTPConnection::Close()
{
    if (mSocket && mSocket->IsValid()) {
        mSocket->Shutdown();
        mSocket->Close();
    }
    mSocket.reset();
    mOutput.clear();
    mOutputSent = 0;
    mState = Closed;
}

void HTTPConnection::Disconnect() { Close(); }

} // namespace Ro3
