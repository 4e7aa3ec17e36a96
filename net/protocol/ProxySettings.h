#pragma once
// The user's HTTP proxy. Linux has no per-user Internet settings key: the
// proxy comes from the environment, "http_proxy", else "HTTP_PROXY", as
// "http://host:port/" or "host:port"; a value holding "=" is a list of
// protocol=address entries separated by ";", of which the "http" entry counts.
#include "core/text/String.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Ro3 {

// Answers a variable's value, or false when it is not set.
using ProxyVariableSource = std::function<bool(const char* name, String& value)>;

// The process environment.
bool ReadEnvironmentVariable(const char* name, String& value);

// True when a proxy is configured; host and port then hold it (port 8080 when
// the address names none; host empty when a list has no "http" entry). False,
// with host empty and port 0, when none is set or the address is unusable.
bool ReadProxySettings(String& host, int32_t& port, const ProxyVariableSource& source = ReadEnvironmentVariable);

// Whether requests to the host go around the proxy, as "no_proxy" (else
// "NO_PROXY") lists: names separated by commas or blanks, each matching the
// host itself or any host that ends in "." and the name (a leading "." or
// "*." of the name is dropped first); "*" alone matches every host. Names are
// compared without regard to case; a ":port" after a name is ignored.
bool IsProxyBypassed(const String& host, const ProxyVariableSource& source = ReadEnvironmentVariable);

// The text with the credentials of each address ("user:password@") shown as
// "***", for the log.
std::string MaskProxyCredentials(const std::string& text);

// The address part alone: "host", "host:port", "scheme=address;..." lists.
void ParseProxyAddress(const String& address, String& host, int32_t& port);

} // namespace Ro3
