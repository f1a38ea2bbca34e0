// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace tb::publish::test {

namespace {

// Runs a real mosquitto process for tests and collects what it delivers. The MosquittoBroker
// constructor takes a free port and writes the configuration once; Start and Stop may then
// alternate, with port, users and stored sessions the same each time, while Pause and Resume
// freeze and thaw the running process. MakeTestCa has to run first if TLS is wanted, as its paths
// go into that configuration. A Subscriber is fed by libmosquitto's own thread, so the message
// list it shares with the test is read and written under its mutex.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        port = ntohs(a.sin_port);
    }
    ::close(fd);
    return port;
}

bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

void Run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

}  // namespace

std::string BrokerMissing() {
    if (::access(kBrokerProgram, X_OK) != 0) {
        return std::string(kBrokerProgram) +
               " is not installed (Debian's mosquitto; scripts/setup.sh installs it)";
    }
    return {};
}

TestCa MakeTestCa(const std::string& folder) {
    TestCa ca{folder + "/ca.crt", folder + "/other-ca.crt", folder + "/broker.crt",
              folder + "/broker.key"};
    const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    for (const std::string& name : {std::string("ca"), std::string("other-ca")}) {
        Run("openssl req -x509 " + ec + " -days 2 -subj /CN=tripboard-test-" + name + " -keyout " +
            folder + "/" + name + ".key -out " + folder + "/" + name + ".crt");
    }
    // The temporary stream closes at the end of this statement, so the file is complete before
    // openssl reads it below.
    std::ofstream(folder + "/san.ext") << "subjectAltName=DNS:localhost\n";
    Run("openssl req " + ec + " -subj /CN=localhost -keyout " + ca.keyFile + " -out " + folder +
        "/broker.csr");
    Run("openssl x509 -req -days 2 -in " + folder + "/broker.csr -CA " + ca.caFile + " -CAkey " +
        folder + "/ca.key -CAcreateserial -extfile " + folder + "/san.ext -out " + ca.certFile);
    return ca;
}

MosquittoBroker::MosquittoBroker(std::string folder, Options options)
    : folder_(std::move(folder)), options_(std::move(options)), port_(FreePort()) {
    std::ostringstream conf;
    // Started by root, mosquitto changes to another user unless told not to, and that user may
    // have no access to the test's folder.
    if (::geteuid() == 0) {
        conf << "user root\n";
    }
    conf << "persistence true\npersistence_location " << folder_ << "/\n"
         << "log_dest file " << folder_ << "/mosquitto.log\n";
    if (!options_.user.empty()) {
        const std::string passwd = folder_ + "/passwd";
        Run("mosquitto_passwd -b -c " + passwd + " " + options_.user + " " + options_.password);
        conf << "allow_anonymous false\npassword_file " << passwd << "\n";
    } else {
        conf << "allow_anonymous true\n";
    }
    // "localhost" may resolve to either address, so both are served. The TLS lines belong to the
    // listener above them and so are written once for each.
    for (const char* address : {"127.0.0.1", "::1"}) {
        conf << "listener " << port_ << " " << address << "\n";
        if (options_.tls) {
            conf << "cafile " << options_.tls->caFile << "\ncertfile " << options_.tls->certFile
                 << "\nkeyfile " << options_.tls->keyFile << "\n";
        }
    }
    std::ofstream(folder_ + "/mosquitto.conf") << conf.str();
}

MosquittoBroker::~MosquittoBroker() {
    Stop();
}

bool MosquittoBroker::Start() {
    process_ = std::make_unique<tb::test::ChildProcess>(
        kBrokerProgram, std::vector<std::string>{"-c", folder_ + "/mosquitto.conf"},
        std::vector<std::string>{}, folder_ + "/mosquitto.out");
    // Up to 200 tries 50 ms apart, about 10 seconds; a broker that has ended, say over a bad
    // configuration, gives false without the full wait.
    for (int i = 0; i < 200; ++i) {
        if (Accepts(port_)) {
            return true;
        }
        if (!process_->Running()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void MosquittoBroker::Stop() {
    if (process_ && process_->Running()) {
        // A paused process does not act on SIGTERM until it is continued, so SIGCONT goes out
        // first; otherwise the wait below would run out.
        process_->Signal(SIGCONT);
        process_->Signal(SIGTERM);
        process_->Wait(10000);
    }
    process_.reset();
}

void MosquittoBroker::Pause() {
    // Needs a broker that was started and not stopped since, as process_ is null otherwise; the
    // same holds for Resume.
    process_->Signal(SIGSTOP);
}

void MosquittoBroker::Resume() {
    process_->Signal(SIGCONT);
}

std::size_t MosquittoBroker::Unread() const {
    std::size_t unread = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues;
            fields >> slot >> local >> remote >> state >> queues;
            // The address is in hex with the port after its last colon, in both tables. Matching
            // the local port picks the broker's end of a connection, and state 01 is an
            // established one.
            const unsigned long localPort = std::stoul(local.substr(local.rfind(':') + 1), nullptr, 16);
            if (localPort == static_cast<unsigned long>(port_) && state == "01") {
                // The field is send queue, colon, receive queue, in hex: "00000000:0000001A" adds
                // 26 bytes.
                unread += std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
            }
        }
    }
    return unread;
}

Subscriber::Subscriber(int port, std::vector<std::string> filters, Options o,
                       const std::string& id)
    : filters_(std::move(filters)) {
    mosquitto_lib_init();
    // false asks for a session that outlasts the connection; the broker finds it by id, so two
    // subscribers at once need different ids.
    mosq_ = mosquitto_new(id.c_str(), false, this);
    if (!o.user.empty()) {
        mosquitto_username_pw_set(mosq_, o.user.c_str(), o.password.c_str());
    }
    if (!o.caFile.empty()) {
        mosquitto_tls_set(mosq_, o.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    }
    mosquitto_connect_callback_set(mosq_, [](mosquitto* m, void* self, int rc) {
        if (rc == 0) {
            for (const std::string& f : static_cast<Subscriber*>(self)->filters_) {
                mosquitto_subscribe(m, nullptr, f.c_str(), 1);
            }
        }
    });
    mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self,
                                             const mosquitto_message* msg) {
        auto* s = static_cast<Subscriber*>(self);
        {
            std::lock_guard lock(s->mutex_);
            s->messages_.push_back(
                {msg->topic, std::string(static_cast<const char*>(msg->payload),
                                         static_cast<std::size_t>(msg->payloadlen)),
                 msg->retain});
        }
        s->changed_.notify_all();
    });
    mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
    mosquitto_connect_async(mosq_, o.caFile.empty() ? "127.0.0.1" : "localhost", port, 30);
    mosquitto_loop_start(mosq_);
}

Subscriber::~Subscriber() {
    // The order matters: the disconnect lets the network thread end, loop_stop joins it, and only
    // then may the client its callbacks use be destroyed.
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, false);
    mosquitto_destroy(mosq_);
}

std::vector<Received> Subscriber::Messages() {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<Received> Subscriber::On(const std::string& prefix) {
    std::vector<Received> out;
    for (const Received& r : Messages()) {
        if (r.topic.starts_with(prefix)) {
            out.push_back(r);
        }
    }
    return out;
}

bool Subscriber::WaitFor(const std::function<bool(const std::vector<Received>&)>& pred,
                         int seconds) {
    std::unique_lock lock(mutex_);
    // pred runs with mutex_ held, so it has to work on its argument; calling Messages() or On() in
    // it would deadlock.
    return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] { return pred(messages_); });
}

}  // namespace tb::publish::test
