// SPDX-License-Identifier: GPL-3.0-or-later
// The connection over the distribution's libmosquitto, built into the
// module tripboard-publish.so. The client's thread drives it with
// mosquitto_loop; a connection starts with mosquitto_connect_async, so no
// broker that takes its time holds that thread past a loop's timeout either.
#include <mosquitto.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <cstring>
#include <mutex>
#include <string>

#include "transport.h"

namespace tb::publish {

namespace {

// Drives one libmosquitto client behind the Transport interface. The constructor makes the client
// and hooks its callbacks, Start sets credentials, will and TLS and begins connecting, and
// repeated Loop calls then move the traffic. Results come back in two ways: a failed call gives
// its reason through why, while the broker's answers reach the TransportEvents object from the
// callbacks. The log callback keeps the last error text, which Reason uses to explain TLS
// failures.
constexpr int kVerifyPeer = 1;  // SSL_VERIFY_PEER

class MosquittoTransport : public Transport {
  public:
    MosquittoTransport(const ConnectOptions& o, TransportEvents& events)
        : options_(o), events_(events) {
        static std::once_flag once;
        // The library set-up is process-wide, so it runs once however many transports are made.
        // The OpenSSL calls come before mosquitto_lib_init because only the first initialisation
        // can decide whether an exit handler is registered.
        std::call_once(once, [] {
            // A client thread still in a TLS call when the program exits must
            // not meet OpenSSL's clean-up at exit.
            OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
            OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr);
            mosquitto_lib_init();
        });
        // The last argument comes back as self in the callbacks, so the object must stay at this
        // address; true asks for a clean session.
        mosq_ = mosquitto_new(o.clientId.c_str(), true, this);
        if (!mosq_) {
            return;
        }
        mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        mosquitto_connect_callback_set(mosq_, [](mosquitto*, void* self, int rc) {
            auto* t = static_cast<MosquittoTransport*>(self);
            if (rc == 0) {
                t->events_.Connected();
            } else {
                t->events_.Refused(mosquitto_connack_string(rc));
            }
        });
        mosquitto_publish_callback_set(mosq_, [](mosquitto*, void* self, int mid) {
            static_cast<MosquittoTransport*>(self)->events_.Acknowledged(mid);
        });
        // The library's own errors give the reason of a failed TLS handshake.
        mosquitto_log_callback_set(mosq_, [](mosquitto*, void* self, int level, const char* s) {
            if ((level & MOSQ_LOG_ERR) && s) {
                static_cast<MosquittoTransport*>(self)->lastError_ = s;
            }
        });
    }

    ~MosquittoTransport() override {
        if (mosq_) {
            mosquitto_destroy(mosq_);
        }
    }

    bool Start(std::string& why) override {
        if (!mosq_) {
            why = "the client cannot be made";
            return false;
        }
        // Each step below runs only while rc is still success, so the first failure is the one
        // reported.
        int rc = MOSQ_ERR_SUCCESS;
        if (!options_.user.empty() || !options_.password.empty()) {
            rc = mosquitto_username_pw_set(
                mosq_, options_.user.empty() ? nullptr : options_.user.c_str(),
                options_.password.empty() ? nullptr : options_.password.c_str());
        }
        if (rc == MOSQ_ERR_SUCCESS && !options_.willTopic.empty()) {
            // The broker publishes the will itself when the connection breaks off without a
            // disconnect. It is part of the connect packet, so it must be set before connecting; 1
            // is the QoS and true retains it.
            rc = mosquitto_will_set(mosq_, options_.willTopic.c_str(),
                                    int(options_.willPayload.size()),
                                    options_.willPayload.data(), 1, true);
        }
        if (rc == MOSQ_ERR_SUCCESS && options_.broker.tls) {
            if (!options_.caFile.empty()) {
                rc = mosquitto_tls_set(mosq_, options_.caFile.c_str(), nullptr, nullptr, nullptr,
                                       nullptr);
            } else {
                rc = mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
            }
            if (rc == MOSQ_ERR_SUCCESS) {
                rc = mosquitto_tls_opts_set(mosq_, kVerifyPeer, nullptr, nullptr);
            }
            if (rc == MOSQ_ERR_SUCCESS) {
                rc = mosquitto_tls_insecure_set(mosq_, false);  // the host name is checked
            }
        }
        if (rc == MOSQ_ERR_SUCCESS) {
            // Success here means only that the attempt has begun; the broker's answer arrives
            // later through Connected or Refused while Loop runs.
            rc = mosquitto_connect_async(mosq_, options_.broker.host.c_str(),
                                         options_.broker.port, options_.keepAliveSeconds);
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            why = Reason(rc);
            return false;
        }
        return true;
    }

    bool Loop(int timeoutMs, std::string& why) override {
        const int rc = mosquitto_loop(mosq_, timeoutMs, 1);
        if (rc != MOSQ_ERR_SUCCESS) {
            why = Reason(rc);
            return false;
        }
        return true;
    }

    int Publish(const std::string& topic, const std::string& payload, int qos, bool retain,
                std::string& why) override {
        int mid = -1;
        // mid is the number that Acknowledged later reports for this message. The size is passed
        // along, so the payload may hold any bytes.
        const int rc = mosquitto_publish(mosq_, &mid, topic.c_str(), int(payload.size()),
                                         payload.data(), qos, retain);
        if (rc != MOSQ_ERR_SUCCESS) {
            why = Reason(rc);
            return -1;
        }
        return mid;
    }

    bool Busy() override { return mosquitto_want_write(mosq_); }

    void Disconnect() override {
        // The disconnect packet may still be queued, so one loop pass without waiting gives it a
        // chance to go out.
        if (mosquitto_disconnect(mosq_) == MOSQ_ERR_SUCCESS) {
            mosquitto_loop(mosq_, 0, 1);
        }
    }

  private:
    std::string Reason(int rc) const {
        if (rc == MOSQ_ERR_ERRNO) {
            return std::strerror(errno);
        }
        if ((rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_PROTOCOL) &&
            !lastError_.empty()) {
            // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed"
            const std::size_t cut = lastError_.rfind("::");
            // Here the last "::" stands before "certificate verify failed", so the result is "TLS:
            // certificate verify failed"; without a "::" the whole text is kept.
            return "TLS: " + (cut == std::string::npos ? lastError_ : lastError_.substr(cut + 2));
        }
        return mosquitto_strerror(rc);
    }

    ConnectOptions options_;
    // Held by reference: the events object must outlive this transport.
    TransportEvents& events_;
    mosquitto* mosq_ = nullptr;
    std::string lastError_;
};

}  // namespace

}  // namespace tb::publish

// The C linkage keeps the name unmangled and the visibility exports it, so the entry can be looked
// up by name. The caller owns the returned object.
extern "C" __attribute__((visibility("default"))) tb::publish::Transport*
tripboard_publish_transport(const tb::publish::ConnectOptions& options,
                            tb::publish::TransportEvents& events) {
    return new tb::publish::MosquittoTransport(options, events);
}
