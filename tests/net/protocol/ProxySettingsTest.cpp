#include "net/protocol/ProxySettings.h"
#include "support/LogCapture.h"

#include "core/system/LogCategories.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace ProxySettingsTestLocal {

using namespace Ro3;

TEST(ProxySettings, ReadsTheEnvironmentTable)
{
    struct Case {
        std::map<std::string, std::string> variables;
        bool result;
        const char* host;
        int32_t port;
    };
    const Case cases[] = {
        {{}, false, "", 0},
        {{{"http_proxy", "http://proxy.lan:3128/"}}, true, "proxy.lan", 3128},
        {{{"HTTP_PROXY", "cache:81"}}, true, "cache", 81},
        {{{"http_proxy", "lower:1"}, {"HTTP_PROXY", "upper:2"}}, true, "lower", 1},
        {{{"http_proxy", ""}, {"HTTP_PROXY", "upper:2"}}, true, "upper", 2},
        {{{"http_proxy", "plainhost"}}, true, "plainhost", 8080},
        {{{"http_proxy", "ftp=f:21;HTTP=web:8081;https=s:443"}}, true, "web", 8081},
        {{{"http_proxy", "ftp=f:21;http=nocolon"}}, true, "nocolon", 8080},
        {{{"http_proxy", "ftp=f:21;https=s:1"}}, true, "", 0},
        {{{"http_proxy", "ftp=f:21;;http=late:1"}}, true, "", 0},
        {{{"http_proxy", "host:99999"}}, false, "", 0},
        {{{"http_proxy", "host:-1"}}, false, "", 0},
        {{{"http_proxy", "host:80x"}}, false, "", 0},
    };
    for (const Case& c : cases) {
        auto source = [&c](const char* name, String& value) {
            auto found = c.variables.find(name);
            if (found == c.variables.end())
                return false;
            value = String(found->second.c_str());
            return true;
        };
        String host = "stale";
        int32_t port = 7;
        EXPECT_EQ(c.result, ReadProxySettings(host, port, source)) << c.variables.size();
        EXPECT_STREQ(c.host, host.GetText());
        EXPECT_EQ(c.port, port);
    }
}

TEST(ProxySettings, UnusableAddressIsLoggedWithoutItsCredentials)
{
    struct Case {
        const char* address;
        const char* logged;
    };
    const Case cases[] = {
        {"http://user:secret@host", "'http://***@host'"},
        {"user:secret@host:8080/", "'***@host:8080/'"},
        {"ftp=f:21;http=http://u:secret@web:1x;https=a:secret@s:443", "'ftp=f:21;http=http://***@web:1x;https=***@s:443'"},
        {"http://u:p@ss:secret@host:99999/a@b", "'http://***@host:99999/a@b'"},
        {"host:99999", "'host:99999'"},
    };
    for (const Case& c : cases) {
        LogCapture log(gLogNet, LOG_DEBUG);
        auto source = [&c](const char* name, String& value) {
            if (std::string(name) != "http_proxy")
                return false;
            value = String(c.address);
            return true;
        };
        String host;
        int32_t port = 0;
        ReadProxySettings(host, port, source);
        EXPECT_TRUE(host.IsEmpty()) << c.address;
        EXPECT_TRUE(log.Contains(std::string("unusable proxy address ") + c.logged)) << c.address;
        EXPECT_FALSE(log.Contains(std::string("secret"))) << c.address;
        EXPECT_FALSE(log.Contains(std::string(":p@"))) << c.address;
    }
}

// "no_proxy" names the hosts reached without the proxy: a name matches the
// host and its subdomains only, "*" every host.
TEST(ProxySettings, NoProxyNamesTheHostsReachedDirectly)
{
    struct Case {
        std::map<std::string, std::string> variables;
        const char* host;
        bool bypassed;
    };
    const Case cases[] = {
        {{}, "127.0.0.1", false},
        {{{"no_proxy", "127.0.0.1"}}, "127.0.0.1", true},
        {{{"no_proxy", "127.0.0.1"}}, "127.0.0.10", false},
        {{{"no_proxy", "localhost, 127.0.0.1"}}, "127.0.0.1", true},
        {{{"NO_PROXY", "example.net"}}, "game.example.net", true},
        {{{"no_proxy", ".example.net"}}, "game.EXAMPLE.net", true},
        {{{"no_proxy", "*.example.net"}}, "example.net", true},
        {{{"no_proxy", "example.net"}}, "badexample.net", false},
        {{{"no_proxy", "example.net:8080"}}, "example.net", true},
        {{{"no_proxy", "*"}}, "anything", true},
        {{{"no_proxy", ""}, {"NO_PROXY", "upper"}}, "upper", true},
        {{{"no_proxy", "other"}}, "", false},
        {{{"no_proxy", ",,"}}, "host", false},
    };
    for (const Case& c : cases) {
        auto source = [&c](const char* name, String& value) {
            auto found = c.variables.find(name);
            if (found == c.variables.end())
                return false;
            value = found->second.c_str();
            return true;
        };
        EXPECT_EQ(IsProxyBypassed(c.host, source), c.bypassed) << c.host;
    }
}

} // namespace ProxySettingsTestLocal
