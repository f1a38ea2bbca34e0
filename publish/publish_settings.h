// SPDX-License-Identifier: GPL-3.0-or-later
// The [publish] section of tripboard.conf and its --mqtt options: where the
// figures and the logbook's rows are published (an MQTT broker), as whom and
// how often. Nothing is published unless a broker is named; the password is
// only ever read from a file of the user's, never taken from the file's
// lines or the command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings.h"

namespace tb::publish {

struct Broker {
    bool tls = false;  // mqtts://
    std::string host;  // a name, an IPv4 address or an IPv6 one without brackets
    int port = 1883;
    // "mqtt://host:1883", "mqtts://[::1]:8883".
    std::string Url() const;
};

// "mqtt://HOST[:PORT]" (1883) or "mqtts://HOST[:PORT]" (8883); why not, when
// it is not one of them.
std::optional<Broker> ParseBroker(std::string_view url, std::string& why);

// Why a client id cannot stand in a topic and a discovery id: empty, longer
// than 64 bytes, or holding '+', '#', '/', a blank or a control byte (NUL
// among them). Empty when it can.
std::string ClientIdProblem(std::string_view id);
// Why a topic cannot be the first levels of every topic published: empty,
// longer than 128 bytes, a wildcard, a control byte, starting with '$' or '/'
// or ending with '/'. Empty when it can.
std::string TopicProblem(std::string_view topic);

// "HOSTNAME-PROGRAM", the host's name cut to the bytes a client id may hold.
std::string DefaultClientId(std::string_view program);

inline constexpr int kDefaultLiveInterval = 5;  // seconds

struct PublishSettings {
    std::optional<Broker> broker;  // none: nothing is published
    std::string user;              // empty: no user name
    std::string passwordFile;      // an absolute path; empty: no password
    std::string caFile;            // mqtts only; empty: the system's CA store
    std::string clientId;          // empty: DefaultClientId
    std::string topic;             // empty: "tripboard/<client id>"
    int liveInterval = kDefaultLiveInterval;  // seconds; 0: no live messages
    std::optional<bool> discovery;            // unset: on
};

// What a program publishes with: the defaults filled in.
struct Target {
    Broker broker;
    std::string user;
    std::string passwordFile;
    std::string caFile;
    std::string clientId;
    std::string topic;  // the first levels of every topic
    int liveInterval = kDefaultLiveInterval;
    bool discovery = true;
};
// Nothing when no broker is named.
std::optional<Target> TargetFor(const PublishSettings& s, std::string_view program);

// The section: its keys in the file and as options.
class PublishSection : public extras::SettingsSection {
  public:
    std::string_view Name() const override { return "publish"; }
    const std::vector<Key>& Keys() const override;
    std::string Take(std::string_view key, std::string_view value, bool commandLine) override;

    const PublishSettings& Settings() const { return settings_; }

  private:
    PublishSettings settings_;
};

}  // namespace tb::publish
