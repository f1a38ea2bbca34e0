// SPDX-License-Identifier: GPL-3.0-or-later
#include "copydata_client.h"

#include <chrono>

#include "commands.h"
#include "connection.h"
#include "link_directory.h"
#include "link_interrupt.h"

namespace tb {

namespace {

using Steady = std::chrono::steady_clock;

// After a server kept a reply waiting past the bound, or took no connection
// within the connect wait, it counts as absent for this long (about one
// watchdog period), so a hung or saturated server costs one bounded wait per
// subscription pass rather than one per command.
constexpr auto kAbsentAfterTimeout = std::chrono::milliseconds(10000);

}  // namespace

struct CopyDataClient::Impl {
    std::string title;
    std::string directory;
    std::shared_ptr<Connection> connection;
    RecordHandler handler;
    ConnectionObserver observer;
    Steady::time_point absentUntil{};

    void Notify(int fd) {
        if (observer)
            observer(fd);
    }

    // A fresh look-up of the window; null when there is none.
    std::shared_ptr<Connection> Open() {
        bool busy = false;
        const int fd = ConnectToWindow(directory, title, &busy);
        if (fd < 0) {
            if (busy)
                absentUntil = Steady::now() + kAbsentAfterTimeout;
            return nullptr;
        }
        auto conn = std::make_shared<Connection>(fd);
        conn->SetHandler([this](std::uint32_t tag, const std::uint8_t* data, std::size_t count) {
            return handler ? handler(tag, data, count) : 0;
        });
        Connection* raw = conn.get();
        conn->SetCloseObserver([this, raw] {
            if (connection.get() == raw)
                Notify(-1);
        });
        connection = conn;
        Notify(fd);
        return conn;
    }

    void Drop() {
        if (!connection)
            return;
        auto old = std::move(connection);
        old->SetCloseObserver(nullptr);
        const bool wasOpen = old->IsOpen();
        old->Close();
        if (wasOpen)
            Notify(-1);
    }
};

CopyDataClient::CopyDataClient(std::string title, std::string linkDirectory)
    : impl_(std::make_unique<Impl>()) {
    impl_->title = std::move(title);
    impl_->directory = linkDirectory.empty() ? DefaultLinkDirectory() : std::move(linkDirectory);
}

CopyDataClient::~CopyDataClient() {
    if (impl_->connection) {
        impl_->connection->SetCloseObserver(nullptr);
        impl_->connection->Close();
    }
}

void CopyDataClient::SetRecordHandler(RecordHandler handler) {
    impl_->handler = std::move(handler);
}

void CopyDataClient::SetConnectionObserver(ConnectionObserver observer) {
    impl_->observer = std::move(observer);
}

void CopyDataClient::SendServerCommand(std::int32_t code, std::int32_t arg, std::int32_t a2,
                                       std::int32_t a3, std::int32_t a4) {
    // A program that is ending, or a server that has just hung, is not waited on.
    if (LinkInterrupted() || Steady::now() < impl_->absentUntil)
        return;
    const auto record = EncodeCommandRecord(arg, a2, a3, a4);
    const auto tag = static_cast<std::uint32_t>(code);
    bool fresh = false;
    std::shared_ptr<Connection> conn = impl_->connection;
    if (!conn || !conn->IsOpen()) {
        impl_->Drop();
        conn = impl_->Open();
        if (!conn)
            return;
        fresh = true;
    }
    auto outcome = conn->Send(tag, record.data(), record.size());
    if (outcome.status == Connection::SendOutcome::Status::TimedOut) {
        impl_->absentUntil = Steady::now() + kAbsentAfterTimeout;
        if (impl_->connection == conn)
            impl_->Drop();
        return;
    }
    if (outcome.status != Connection::SendOutcome::Status::WriteFailed || fresh)
        return;
    // The reused connection had gone: one fresh look-up.
    if (impl_->connection == conn)
        impl_->Drop();
    conn = impl_->Open();
    if (conn && conn->Send(tag, record.data(), record.size()).status ==
                    Connection::SendOutcome::Status::TimedOut) {
        impl_->absentUntil = Steady::now() + kAbsentAfterTimeout;
        if (impl_->connection == conn)
            impl_->Drop();
    }
}

int CopyDataClient::Fd() const {
    return impl_->connection && impl_->connection->IsOpen() ? impl_->connection->Fd() : -1;
}

void CopyDataClient::OnReadable() {
    // Held here: a handler may replace the client's connection meanwhile.
    const std::shared_ptr<Connection> conn = impl_->connection;
    if (conn)
        conn->Drain();
}

}  // namespace tb
