// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim_server.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <stdexcept>

#include "commands.h"
#include "cp1251.h"

namespace tb::sim {

namespace {

// Runs the simulator's end of the link. Poll drives the CopyDataServer, whose commands reach
// OnCommand; that keeps one Client entry per connection, with its registration and its ids, and
// Publish reads those entries to choose who gets each reading. CmdUnload only raises a flag, which
// stops Publish and is there for the caller to ask. The log and the trace are streams that stay
// closed when their path is empty, and writing to them is skipped then.
std::int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::ofstream OpenOrThrow(const std::string& path) {
    std::ofstream out;
    if (path.empty())
        return out;
    out.open(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    return out;
}

}  // namespace

std::string CommandName(std::uint32_t code) {
    switch (static_cast<std::int32_t>(code)) {
        case CmdRegister:
            return "CmdRegister";
        case CmdSubscribe:
            return "CmdSubscribe";
        case CmdSelectTroubleCode:
            return "CmdSelectTroubleCode";
        case CmdSave:
            return "CmdSave";
        case CmdMinimize:
            return "CmdMinimize";
        case CmdRestore:
            return "CmdRestore";
        case CmdUnload:
            return "CmdUnload";
        default:
            // Prints the unsigned code, so a tag of 0xFFFFFFFF reads "Cmd4294967295".
            return "Cmd" + std::to_string(code);
    }
}

// The parameter is moved from first, so the other members read options_. That works because
// options_ is declared before them in the class, and members are initialized in that order.
SimServer::SimServer(ServerOptions options)
    : options_(std::move(options)),
      server_(options_.title, options_.linkDirectory),
      log_(OpenOrThrow(options_.logPath)),
      trace_(OpenOrThrow(options_.tracePath)) {
    // The handler holds this, so the object must stay at its address while server_ can call it.
    server_.SetCommandHandler([this](const CopyDataServer::ConnectionPtr& from, std::uint32_t tag,
                                     const std::uint8_t* data, std::size_t count) {
        return OnCommand(from, tag, data, count);
    });
}

bool SimServer::Poll(int timeoutMs, int extraFd) {
    return server_.Poll(timeoutMs, extraFd);
}

void SimServer::Say(const std::string& line) {
    if (!options_.quiet)
        std::cout << "tarmolink-sim: " << line << std::endl;
}

SimServer::Client& SimServer::ClientOf(const CopyDataServer::ConnectionPtr& c) {
    // Dropping the entries of vanished connections here keeps the list from growing with every
    // reconnect. The returned reference lasts only until the next ClientOf call, which may erase
    // or reallocate.
    std::erase_if(clients_, [](const Client& k) { return k.connection.expired(); });
    for (auto& k : clients_) {
        if (k.connection.lock() == c)
            return k;
    }
    clients_.push_back({c, false, {}});
    return clients_.back();
}

std::int32_t SimServer::OnCommand(const CopyDataServer::ConnectionPtr& from, std::uint32_t tag,
                                  const std::uint8_t* data, std::size_t count) {
    const CommandArgs args = DecodeCommandRecord(data, count);
    const std::string name = CommandName(tag);
    ++commandsSeen_;
    if (log_.is_open()) {
        log_ << name << ' ' << args.arg << '\n';
        log_.flush();
    }
    Client& client = ClientOf(from);
    switch (static_cast<std::int32_t>(tag)) {
        case CmdRegister:
            // A new pass: the subscriptions that follow are the whole list.
            if (!client.registered) {
                if (registered_ == 0)
                    Say("a dashboard registered (window " + std::to_string(args.arg) + ")");
                // Counted once per connection: a repeated CmdRegister clears the ids but leaves
                // the total alone.
                ++registered_;
            }
            client.registered = true;
            client.ids.clear();
            return 1;
        case CmdSubscribe:
            // A negative id is ignored yet still answered 1. Ids sent before CmdRegister are lost,
            // since registering clears the set.
            if (args.arg >= 0)
                client.ids.insert(static_cast<std::uint32_t>(args.arg));
            return 1;
        case CmdSelectTroubleCode:
            selectedCode_ = args.arg;
            return 1;
        case CmdSave:
        case CmdMinimize:
        case CmdRestore:
            Say(name);
            return 1;
        case CmdUnload:
            Say(name + ": unloading");
            unload_ = true;
            return 1;
        default:
            return 0;
    }
}

std::size_t SimServer::Publish(const std::vector<Reading>& readings) {
    std::size_t done = 0;
    for (const auto& r : readings) {
        if (unload_)
            break;
        // A command may come in while a record is being sent and change clients_, so the receivers
        // are collected first and nothing points into the list during the sends. The shared
        // pointers also keep the connections alive meanwhile.
        std::vector<CopyDataServer::ConnectionPtr> targets;
        for (const auto& k : clients_) {
            if (!k.registered || !k.ids.contains(r.id))
                continue;
            if (auto c = k.connection.lock(); c && c->IsOpen())
                targets.push_back(std::move(c));
        }
        for (const auto& c : targets) {
            // Taken before the send, with the second time read after it returns, so the two
            // bracket the exchange.
            const std::int64_t sent = WallMs();
            const auto outcome = CopyDataServer::SendRecord(c, r.id, r.value, r.descriptor);
            if (trace_.is_open()) {
                trace_ << sent << ' ' << WallMs() << ' ' << r.id << ' '
                       << (outcome.answered() ? std::to_string(outcome.result) : "-") << ' '
                       << Cp1251ToUtf8(r.value) << '\n';
            }
        }
        // Counts readings, not records sent: one without a subscriber counts too.
        ++done;
    }
    if (trace_.is_open())
        trace_.flush();
    return done;
}

}  // namespace tb::sim
