// SPDX-License-Identifier: GPL-3.0-or-later
// One connection to a broker, as the publishing client drives it from its
// own thread: connect, run the network for a while, publish, acknowledge.
// The implementation over libmosquitto lives in the module
// tripboard-publish.so, loaded only when a broker is named, so a program
// that publishes nothing does not even load the library.
#pragma once

#include <memory>
#include <string>

#include "publish_settings.h"

namespace tb::publish {

struct ConnectOptions {
    Broker broker;
    std::string clientId;
    std::string user;      // empty: none
    std::string password;  // empty: none
    std::string caFile;    // empty: the system's CA store (mqtts only)
    std::string willTopic;  // retained, told by the broker when the connection breaks
    std::string willPayload;
    int keepAliveSeconds = 30;
};

// What the connection tells, always from inside Loop.
class TransportEvents {
  public:
    virtual ~TransportEvents() = default;
    virtual void Connected() = 0;
    // The broker answered the connection with a refusal (a wrong password).
    virtual void Refused(const std::string& why) = 0;
    // A message of QoS 1 was acknowledged (PUBACK).
    virtual void Acknowledged(int messageId) = 0;
};

class Transport {
  public:
    virtual ~Transport() = default;
    // Starts connecting without waiting for the broker; false, with why,
    // when it cannot even start (no such host).
    virtual bool Start(std::string& why) = 0;
    // Runs the network for at most timeoutMs; false, with why, once the
    // connection is over.
    virtual bool Loop(int timeoutMs, std::string& why) = 0;
    // The message id (for QoS 1), or -1 with why.
    virtual int Publish(const std::string& topic, const std::string& payload, int qos, bool retain,
                        std::string& why) = 0;
    // Bytes wait to be written: the network is slower than the messages.
    virtual bool Busy() = 0;
    // Says goodbye to the broker (no will then) and closes.
    virtual void Disconnect() = 0;
};

// The module's one entry point, looked up by name.
inline constexpr const char* kMakeTransportSymbol = "tripboard_publish_transport";
using MakeTransportFn = Transport* (*)(const ConnectOptions& options, TransportEvents& events);

}  // namespace tb::publish
