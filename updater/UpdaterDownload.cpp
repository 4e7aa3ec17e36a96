#include "updater/UpdaterDownload.h"

#include "net/http/HTTPConnection.h"
#include "net/http/HttpResponseReader.h"
#include "net/http/HttpTransfer.h"

#include <chrono>
#include <thread>

namespace Ro3 {

UpdaterDownload::UpdaterDownload()
    : mProxyPort(0), mPort(80), mTriesLeft(0), mBodyCap(HttpResponseReader::kDefaultBodyCap)
{
}

UpdaterDownload::~UpdaterDownload() = default;

void UpdaterDownload::SetProxy(const String& host, int32_t port)
{
    mProxyHost = host;
    mProxyPort = port;
}

bool UpdaterDownload::SplitUrl(const String& url, bool removeScheme, String& host, int32_t& port, String& path)
{
    String rest = url;
    if (removeScheme && rest.BeginsWithNoCase("http://"))
        rest = rest.MidFrom(7);
    const int32_t slash = rest.Find('/');
    if (slash <= 0)
        return false;
    String hostPart = String(slash, rest.GetText());
    path = rest.MidFrom(slash);
    port = 80;
    const int32_t colon = hostPart.Find(':', 1);
    if (colon > 0) {
        int64_t value = 0;
        const char* digits = hostPart.GetText() + colon + 1;
        while (*digits >= '0' && *digits <= '9' && value <= 65535)
            value = value * 10 + (*digits++ - '0');
        if (value > 65535)
            return false;
        port = value < 1 ? 80 : static_cast<int32_t>(value);
        hostPart = String(colon, hostPart.GetText());
    }
    host = hostPart;
    return true;
}

void UpdaterDownload::NewTransfer(const String& body)
{
    mTransfer.reset();
    mTransfer = std::make_unique<HttpTransfer>(mHost, mPort, mPath, body, mProxyHost, mProxyPort);
    if (HTTPConnection* connection = mTransfer->GetConnection())
        connection->SetCaps(HttpResponseReader::kDefaultHeaderCap, mBodyCap);
}

void UpdaterDownload::Wait(bool untilFirstBytes)
{
    while (!mTransfer->IsDone() && !(untilFirstBytes && mTransfer->GetReceivedSize() > 0))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool UpdaterDownload::Start(const String& url, const String& body)
{
    String host;
    String path;
    int32_t port = 80;
    if (!SplitUrl(url, true, host, port, path))
        return false;
    mTransfer.reset();
    mHost = host;
    mPort = port;
    mPath = path;
    mBody = body;
    mTriesLeft = kAttempts;
    return true;
}

bool UpdaterDownload::Poll(bool& ok, const uint8_t*& data, int32_t& size)
{
    ok = false;
    if (mTriesLeft < 1)
        return true;
    if (mTransfer == nullptr)
        NewTransfer(mBody);
    if (!mTransfer->IsDone())
        return false;
    if (!mTransfer->IsFailed() && mTransfer->GetSize() > 0 && mTransfer->GetStatusCode() == 200) {
        data = mTransfer->GetData();
        size = mTransfer->GetSize();
        ok = true;
    }
    if (mTransfer->GetStatusCode() == 404)
        mTriesLeft = 0;
    --mTriesLeft;
    if (ok || mTriesLeft < 1)
        return true;
    mTransfer.reset();
    return false;
}

bool UpdaterDownload::Download(const String& url, const String& body, const uint8_t*& data, int32_t& size)
{
    data = nullptr;
    size = 0;
    if (!SplitUrl(url, true, mHost, mPort, mPath))
        return false;
    mBody = body;
    for (int32_t attempt = 0; attempt < kAttempts; ++attempt) {
        NewTransfer(body);
        Wait(false);
        const int32_t status = mTransfer->GetStatusCode();
        if (!mTransfer->IsFailed() && mTransfer->GetSize() >= 1 && status == 200) {
            data = mTransfer->GetData();
            size = mTransfer->GetSize();
            return true;
        }
        if (status == 404)
            break;
    }
    return false;
}

bool UpdaterDownload::Exists(const String& url)
{
    for (int32_t attempt = 0; attempt < kAttempts; ++attempt) {
        if (!SplitUrl(url, false, mHost, mPort, mPath))
            continue;
        NewTransfer(String());
        Wait(true);
        if (!mTransfer->IsFailed() && mTransfer->GetConnection() != nullptr)
            mTransfer->GetConnection()->Close();
        const int32_t status = mTransfer->GetStatusCode();
        if (status == 200)
            return true;
        if (status == 404)
            break;
    }
    return false;
}

} // namespace Ro3
