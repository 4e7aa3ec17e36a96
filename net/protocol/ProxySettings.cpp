/*
 * Finds the HTTP proxy in the environment and decides which hosts go round it. ReadProxySettings
 * takes the raw value from a source function, by default ReadEnvironmentVariable, and
 * ParseProxyAddress cuts it into host and port; IsProxyBypassed asks the same kind of source for
 * its own list. No state is kept between calls, so a changed variable counts from the next call.
 */
#include "net/protocol/ProxySettings.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace Ro3 {

namespace {

std::string Lower(std::string text)
{
    for (char& character : text)
        if (character >= 'A' && character <= 'Z')
            character = static_cast<char>(character - 'A' + 'a');
    return text;
}

} // namespace

std::string MaskProxyCredentials(const std::string& text)
{
    // Each entry of a list, or the whole text, may carry "user:password@"
    // before its host: everything up to the last "@" before the path goes.
    std::string masked;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        std::string entry = text.substr(start, end - start);
        size_t authority = entry.find('=');
        authority = authority == std::string::npos ? 0 : authority + 1;
        const size_t scheme = entry.find("://", authority);
        if (scheme != std::string::npos)
            authority = scheme + 3;
        const size_t path = entry.find('/', authority);
        const size_t at = entry.rfind('@', path == std::string::npos ? std::string::npos : path);
        if (at != std::string::npos && at >= authority && (path == std::string::npos || at < path))
            entry.replace(authority, at - authority, "***");
        masked += entry;
        if (end == text.size())
            break;
        masked += ';';
        start = end + 1;
    }
    return masked;
}

bool ReadEnvironmentVariable(const char* name, String& value)
{
    const char* text = std::getenv(name);
    // An unset variable leaves value alone. One that is set but empty still answers true, which is
    // why the callers test IsEmpty as well.
    if (text == nullptr)
        return false;
    value = String(text);
    return true;
}

void ParseProxyAddress(const String& text, String& host, int32_t& port)
{
    // Cleared first, so that each early return below leaves an empty host and port 0.
    host = String();
    port = 0;
    std::string address(text.GetText(), text.GetLength());
    if (address.find('=') != std::string::npos) {
        std::string chosen;
        size_t start = 0;
        while (start < address.size()) {
            size_t end = address.find(';', start);
            if (end == std::string::npos)
                end = address.size();
            const std::string entry = address.substr(start, end - start);
            if (entry.empty())
                break;
            const size_t equals = entry.find('=');
            if (equals != std::string::npos && Lower(entry.substr(0, equals)) == "http") {
                chosen = entry.substr(equals + 1);
                break;
            }
            start = end + 1;
        }
        address = chosen;
    }
    if (Lower(address.substr(0, 7)) == "http://")
        address = address.substr(7);
    const size_t slash = address.find('/');
    if (slash != std::string::npos)
        address = address.substr(0, slash);
    if (address.empty())
        return;
    const size_t colon = address.find(':');
    if (colon == std::string::npos) {
        host = String(static_cast<int32_t>(address.size()), address.data());
        port = 8080;
        return;
    }
    const std::string portText = address.substr(colon + 1);
    int64_t value = 0;
    bool digits = !portText.empty() && portText.size() <= 5;
    for (char character : portText) {
        if (character < '0' || character > '9') {
            digits = false;
            break;
        }
        value = value * 10 + (character - '0');
    }
    // The text after the first colon must be one to five digits worth 1 to 65535: "proxy:3128"
    // passes, "proxy:70000" does not. The test for a colon at 0 refuses ":3128", which names no
    // host.
    if (!digits || value < 1 || value > 65535 || colon == 0) {
        // With "user:secret@host:80" the first colon makes "secret@host:80" the port text, so a
        // refused address can hold a password and is masked for the log.
        const std::string shown = MaskProxyCredentials(std::string(text.GetText(), text.GetLength()));
        LogErrorTo(gLogNet, "ReadProxySettings: unusable proxy address '%s'", shown.c_str());
        return;
    }
    host = String(static_cast<int32_t>(colon), address.data());
    port = static_cast<int32_t>(value);
}

bool ReadProxySettings(String& host, int32_t& port, const ProxyVariableSource& source)
{
    host = String();
    port = 0;
    String value;
    if (!source("http_proxy", value) || value.IsEmpty()) {
        if (!source("HTTP_PROXY", value) || value.IsEmpty())
            return false;
    }
    ParseProxyAddress(value, host, port);
    if (host.IsEmpty() && port != 0)
        return false;
    // A list without an "http" entry still names a configured proxy.
    if (host.IsEmpty() && std::string(value.GetText()).find('=') == std::string::npos)
        return false;
    return true;
}

bool IsProxyBypassed(const String& host, const ProxyVariableSource& source)
{
    String value;
    if (host.IsEmpty() || ((!source("no_proxy", value) || value.IsEmpty()) && (!source("NO_PROXY", value) || value.IsEmpty())))
        return false;
    std::string target(host.GetText(), static_cast<size_t>(host.GetLength()));
    for (char& character : target)
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    const std::string list(value.GetText(), static_cast<size_t>(value.GetLength()));
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find_first_of(", \t", start);
        if (end == std::string::npos)
            end = list.size();
        std::string name = list.substr(start, end - start);
        // Moved on before the tests below, since the continue for an empty name would otherwise
        // repeat the same piece for ever. Neighbouring separators, as in "a, b", give such empty
        // names.
        start = end + 1;
        if (name == "*")
            return true;
        if (name.compare(0, 2, "*.") == 0)
            name.erase(0, 2);
        else if (!name.empty() && name[0] == '.')
            name.erase(0, 1);
        // A port after the name; an address in brackets keeps its colons.
        const size_t colon = name.rfind(':');
        // First and last colon must be the same one: "example.org:80" loses its port, while "::1"
        // has more than one colon and stays whole.
        if (colon != std::string::npos && name.find(']') == std::string::npos && name.find(':') == colon)
            name.erase(colon);
        if (name.empty())
            continue;
        for (char& character : name)
            character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
        if (target == name)
            return true;
        if (target.size() > name.size() && target.compare(target.size() - name.size(), name.size(), name) == 0 &&
            target[target.size() - name.size() - 1] == '.')
            return true;
    }
    return false;
}

} // namespace Ro3
