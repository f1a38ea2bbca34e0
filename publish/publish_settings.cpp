// SPDX-License-Identifier: GPL-3.0-or-later
#include "publish_settings.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <charconv>
#include <climits>

namespace tb::publish {

namespace {

// Checks the publishing settings one by one and turns them into what a program connects with.
// PublishSection::Take receives a key and its value, checks it with the helpers here and stores it
// in settings_; TargetFor later fills the gaps with defaults, or gives nothing when no broker was
// named. Take and its checks report by text: an empty string means accepted, anything else is the
// reason. A refused value leaves the earlier setting as it was.
constexpr std::size_t kMaxClientId = 64;
constexpr std::size_t kMaxTopic = 128;
constexpr std::size_t kMaxPath = 4096;

bool Control(char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // control bytes, refusing names in UTF-8.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}


bool HostByte(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

// out is written only when the path is accepted. The NUL check matters because a C file call would
// stop reading the path there.
std::string AbsolutePath(std::string_view v, std::string& out) {
    if (v.empty() || v.front() != '/' || v.size() > kMaxPath ||
        v.find('\0') != std::string_view::npos) {
        return "not an absolute path";
    }
    out = std::string(v);
    return {};
}

}  // namespace

std::string Broker::Url() const {
    // Only an IPv6 address holds a colon; ParseBroker took its brackets off, and they are put back
    // so the port stays apart: "::1" with port 8883 gives "[::1]:8883".
    const bool v6 = host.find(':') != std::string::npos;
    return std::string(tls ? "mqtts://" : "mqtt://") + (v6 ? "[" + host + "]" : host) + ":" +
           std::to_string(port);
}

std::optional<Broker> ParseBroker(std::string_view url, std::string& why) {
    Broker b;
    // Without "://" find gives npos, and adding 3 wraps round to 2, so only two characters are
    // compared and the address is refused.
    const std::string lower = Lower(url.substr(0, url.find("://") + 3));
    if (lower == "mqtt://") {
        b.tls = false;
    } else if (lower == "mqtts://") {
        b.tls = true;
    } else {
        why = "not mqtt://HOST:PORT or mqtts://HOST:PORT";
        return std::nullopt;
    }
    std::string_view rest = url.substr(lower.size());
    if (!rest.empty() && rest.back() == '/') {
        rest.remove_suffix(1);
    }
    if (rest.find('@') != std::string_view::npos) {
        why = "a user or password is not taken in the address (user, password_file)";
        return std::nullopt;
    }
    std::string_view host = rest, port;
    bool portGiven = false;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            why = "an IPv6 address ends in ']'";
            return std::nullopt;
        }
        // For "[::1]:8883", close is 4, so host becomes "::1" and after ":8883"; the colons inside
        // the brackets are never taken for the port's.
        host = rest.substr(1, close - 1);
        std::string_view after = rest.substr(close + 1);
        if (!after.empty() && after.front() != ':') {
            why = "not mqtt://HOST:PORT or mqtts://HOST:PORT";
            return std::nullopt;
        }
        portGiven = !after.empty();
        port = portGiven ? after.substr(1) : after;
        for (char c : host) {
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') {
                why = "not an IPv6 address in [ ]";
                return std::nullopt;
            }
        }
    } else {
        // The first colon ends the host, so an IPv6 address without brackets fails: "::1" leaves
        // an empty host.
        const std::size_t colon = rest.find(':');
        host = rest.substr(0, colon);
        portGiven = colon != std::string_view::npos;
        port = portGiven ? rest.substr(colon + 1) : std::string_view();
        for (char c : host) {
            if (!HostByte(c)) {
                why = "the host is a name or an address, without '/', '?' or blanks";
                return std::nullopt;
            }
        }
    }
    if (host.empty() || host.size() > 253) {
        why = "no host";
        return std::nullopt;
    }
    b.host = std::string(host);
    b.port = b.tls ? 8883 : 1883;
    // "host:" counts as a given port and is refused as empty, while "host" keeps the default.
    // from_chars stops at the first byte that does not belong to the number, so comparing ptr with
    // the end refuses "1883x".
    if (portGiven) {
        int p = 0;
        const auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
        if (port.empty() || ec != std::errc() || ptr != port.data() + port.size() || p < 1 ||
            p > 65535) {
            why = "the port is a number from 1 to 65535";
            return std::nullopt;
        }
        b.port = p;
    }
    return b;
}

std::string ClientIdProblem(std::string_view id) {
    if (id.empty()) {
        return "empty";
    }
    if (id.size() > kMaxClientId) {
        return "longer than " + std::to_string(kMaxClientId) + " bytes";
    }
    for (char c : id) {
        // '/' is refused here but not in TopicProblem, because the id becomes a single level of
        // the default topic.
        if (c == '+' || c == '#' || c == '/' || c == ' ' || Control(c)) {
            return "holds '+', '#', '/', a blank or a control character";
        }
    }
    return {};
}

std::string TopicProblem(std::string_view topic) {
    if (topic.empty()) {
        return "empty";
    }
    if (topic.size() > kMaxTopic) {
        return "longer than " + std::to_string(kMaxTopic) + " bytes";
    }
    for (char c : topic) {
        if (c == '+' || c == '#' || Control(c)) {
            return "holds '+', '#' or a control character";
        }
    }
    if (topic.front() == '$' || topic.front() == '/' || topic.back() == '/' ||
        topic.find("//") != std::string_view::npos) {
        return "starts with '$' or '/', ends with '/' or has an empty level";
    }
    return {};
}

std::string DefaultClientId(std::string_view program) {
    std::array<char, HOST_NAME_MAX + 1> name{};
    std::string host;
    // One byte less than the array is offered, so the last one stays NUL and the loop ends even if
    // the name was cut.
    if (::gethostname(name.data(), name.size() - 1) == 0) {
        for (const char* p = name.data(); *p; ++p) {
            host += HostByte(*p) ? *p : '-';
        }
    }
    if (host.empty()) {
        host = "car";
    }
    const std::string suffix = "-" + std::string(program);
    // The host gives way to the program name: with "-tripboard", 10 bytes, the host keeps at most
    // 54 of the 64. A suffix of 64 bytes or more still leaves one byte of host, and the last line
    // cuts the rest.
    host.resize(std::min(host.size(), kMaxClientId - std::min(suffix.size(), kMaxClientId - 1)));
    return (host + suffix).substr(0, kMaxClientId);
}

std::optional<Target> TargetFor(const PublishSettings& s, std::string_view program) {
    if (!s.broker) {
        return std::nullopt;
    }
    Target t;
    t.broker = *s.broker;
    t.user = s.user;
    t.passwordFile = s.passwordFile;
    t.caFile = s.caFile;
    t.clientId = s.clientId.empty() ? DefaultClientId(program) : s.clientId;
    // Uses t.clientId, so the id must be settled first: the id "car-x" gives "tripboard/car-x".
    t.topic = s.topic.empty() ? "tripboard/" + t.clientId : s.topic;
    t.liveInterval = s.liveInterval;
    t.discovery = s.discovery.value_or(true);
    return t;
}

const std::vector<extras::SettingsSection::Key>& PublishSection::Keys() const {
    // Each key here needs its branch in Take, which otherwise answers "unknown setting".
    static const std::vector<Key> keys = {
        {"mqtt", "--mqtt", "URL|off  publish to this MQTT broker: mqtt://HOST:PORT, mqtts://...",
         false},
        {"user", "--mqtt-user", "NAME  the broker's user name", false},
        {"password_file", "--mqtt-password-file",
         "FILE  the password, the first line of a file of yours (mode 0600)", false},
        // Said to be refused, and never repeated in a report.
        {"password", "--mqtt-password", "", true},
        {"ca_file", "--mqtt-ca-file", "FILE  the CA certificates for mqtts:// (the system's)",
         false},
        {"client_id", "--mqtt-client-id", "ID  the client id (HOSTNAME-PROGRAM)", false},
        {"topic", "--mqtt-topic", "TOPIC  the topics' first levels (tripboard/ID)", false},
        {"live_interval", "--mqtt-live-interval",
         "SECONDS  live readings at most this often; 0: none (5)", false},
        {"discovery", "--mqtt-discovery", "on|off  Home Assistant discovery (on)", false},
    };
    return keys;
}

std::string PublishSection::Take(std::string_view key, std::string_view value, bool) {
    PublishSettings& s = settings_;
    std::string why;
    if (key == "mqtt") {
        // An "off" drops a broker named earlier. A text that is no switch compares unequal to
        // false and goes on to ParseBroker, and so does "on", which is then refused as an address.
        if (extras::SwitchValue(value) == false) {
            s.broker.reset();
            return {};
        }
        const auto b = ParseBroker(value, why);
        if (b) {
            s.broker = b;
        }
        return why;
    }
    if (key == "user") {
        for (char c : value) {
            if (Control(c)) {
                return "holds a control character";
            }
        }
        s.user = std::string(value);
        return {};
    }
    if (key == "password") {
        return "a password is only read from a file of yours (mode 0600) named by password_file";
    }
    if (key == "password_file") {
        return AbsolutePath(value, s.passwordFile);
    }
    if (key == "ca_file") {
        return AbsolutePath(value, s.caFile);
    }
    if (key == "client_id" || key == "topic") {
        why = key == "topic" ? TopicProblem(value) : ClientIdProblem(value);
        if (why.empty()) {
            (key == "topic" ? s.topic : s.clientId) = std::string(value);
        }
        return why;
    }
    if (key == "live_interval") {
        int n = -1;
        const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        // "5s" is refused because ptr stops before the end; 0 passes and turns live messages off.
        if (value.empty() || ec != std::errc() || ptr != value.data() + value.size() || n < 0 ||
            n > 3600) {
            return "not a whole number of seconds from 0 to 3600";
        }
        s.liveInterval = n;
        return {};
    }
    if (key == "discovery") {
        const auto on = extras::SwitchValue(value);
        if (!on) {
            return "not on or off";
        }
        // An explicit answer is kept apart from unset, which TargetFor reads as on.
        s.discovery = *on;
        return {};
    }
    return "unknown setting";
}

}  // namespace tb::publish
