// SPDX-License-Identifier: GPL-3.0-or-later
// The distribution's Mosquitto broker, started by a test on a free loopback
// port with a private configuration in the test's folder (a user and its
// password file, TLS with a CA made for the test), and a subscriber over
// libmosquitto that keeps what it receives. The broker keeps its sessions on
// disk, so a subscriber misses nothing across a restart of the broker.
#pragma once

#include <mosquitto.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

namespace tb::publish::test {

inline constexpr const char* kBrokerProgram = "/usr/sbin/mosquitto";

// Why no broker can be started here; empty when one can.
std::string BrokerMissing();

struct TestCa {
    std::string caFile;      // the CA's certificate
    std::string otherCa;     // a CA that signed nothing of the broker's
    std::string certFile;    // the broker's, for "localhost"
    std::string keyFile;
};
// A CA and the broker's certificate made with openssl in folder.
TestCa MakeTestCa(const std::string& folder);

class MosquittoBroker {
  public:
    struct Options {
        std::string user;  // with a password: anonymous clients are refused
        std::string password;
        std::optional<TestCa> tls;
    };
    MosquittoBroker(std::string folder, Options options);
    ~MosquittoBroker();

    int Port() const { return port_; }
    // Starts it and waits (a bounded while) until it takes connections.
    bool Start();
    void Stop();  // SIGTERM: it saves its sessions and ends
    void Pause();   // SIGSTOP: connections stay, nothing is answered
    void Resume();  // SIGCONT
    // The bytes clients sent the broker that it has not read yet.
    std::size_t Unread() const;

  private:
    std::string folder_;
    Options options_;
    int port_ = 0;
    std::unique_ptr<tb::test::ChildProcess> process_;
};

struct Received {
    std::string topic;
    std::string payload;
    bool retained = false;
};

// A client of the broker that subscribes to filters and keeps every
// message, with a session the broker keeps (QoS 1) while it is away.
class Subscriber {
  public:
    struct Options {
        std::string user, password;
        std::string caFile;  // TLS to "localhost"
    };
    Subscriber(int port, std::vector<std::string> filters, Options options = {},
               const std::string& id = "test-subscriber");
    ~Subscriber();

    std::vector<Received> Messages();
    std::vector<Received> On(const std::string& topicPrefix);
    // Waits (a bounded while, at most `seconds`) until pred holds of the
    // messages; whether it does.
    bool WaitFor(const std::function<bool(const std::vector<Received>&)>& pred,
                 int seconds = 30);

  private:
    mosquitto* mosq_ = nullptr;
    std::vector<std::string> filters_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Received> messages_;
};

}  // namespace tb::publish::test
