// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_publisher.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QDateTime>
#include <QTimer>
#include <array>
#include <charconv>
#include <future>
#include <iostream>
#include <thread>

#include "client.h"
#include "cp1251.h"
#include "cycle_frame.h"
#include "subscription.h"
#include "text_field.h"
#include "unit1.h"

namespace tb::publish {

namespace {

// How long the window's thread waits for the client at the end: one frame.
constexpr std::chrono::milliseconds kEndWait{16};

// Ties the key a figure is published under to the name of the window field that shows it.
struct Reading {
    const char* key;
    const char* field;
};
constexpr Reading kReadings[] = {
    {"engine_temp_c", "Label41"},       {"transmission_temp_c", "Label42"},
    {"engine_load_pct", "Label43"},     {"fuel_rate_lh", "Label24"},
    {"consumption_l_100km", "Label48"}, {"consumption_avg_l_100km", "Label50"},
};

// These three fill members of their own in the sample, so they stay out of kReadings.
constexpr const char* kTankField = "Label89";
constexpr const char* kRangeField = "Label34";
constexpr const char* kOdometerField = "Label75";
// Only the four-trip build shows trips C and D.
constexpr const char* kTripDField = "Label95";

// A field the form does not have gives an empty string, so an absent label leaves an empty figure
// and the rest of the sample is still taken.
std::string FieldText(TForm1& form, std::string_view name) {
    const TextField* f = form.Field(name);
    return f ? f->text().toUtf8().toStdString() : std::string();
}

// Without a format, to_chars writes the shortest text that reads back as the same double, with a
// point in any locale: 60.0 becomes "60" and 7.5 "7.5". The longest such text fits in 32 bytes, so
// the result carries no error to check.
std::string Shortest(double x) {
    std::array<char, 32> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x);
    return std::string(buf.data(), r.ptr);
}

std::string ProgramFolder() {
    std::array<char, 4096> buf{};
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) {
        return {};
    }
    const std::string exe(buf.data(), static_cast<std::size_t>(n));
    // Cuts at the last slash: /usr/bin/tool gives /usr/bin.
    return exe.substr(0, exe.rfind('/'));
}

// The module's entry; nothing, with why, when it cannot be loaded.
MakeTransportFn LoadModule(std::string& why) {
    // The first path that exists decides. If that module fails to load or lacks the entry, the
    // search ends there, so why tells what is wrong with it.
    for (const std::string& path : ModulePaths()) {
        if (::access(path.c_str(), F_OK) != 0) {
            continue;
        }
        // Never closed: a client thread left running at exit may still be in it.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // dlerror describes the latest failure only, so it is read before any other dl call.
            why = ::dlerror();
            return nullptr;
        }
        if (void* entry = ::dlsym(handle, kMakeTransportSymbol)) {
            return reinterpret_cast<MakeTransportFn>(entry);
        }
        why = path + ": no " + kMakeTransportSymbol;
        return nullptr;
    }
    why = "the module tripboard-publish.so is not installed beside the program";
    return nullptr;
}

// Lives on the window's thread, where its timer reads the form. The client thread gets copies of
// the settings and a share of the outbox, and never touches the form or this object.
class WindowPublisher : public QObject {
  public:
    WindowPublisher(TForm1& form, const Target& target, const std::string& program,
                    const std::string& logbookPath)
        : form_(form), outbox_(std::make_shared<Outbox>()) {
        ClientSetup setup;
        setup.target = target;
        setup.logbookPath = logbookPath;
        setup.program = program;
        setup.version = TRIPBOARD_VERSION;
        // Called from the client's thread, so it keeps its own copy of the program name. The line
        // is joined first and written in one piece, which makes it less likely to be mixed with
        // other output.
        setup.say = [program](const std::string& line) {
            std::cerr << (program + ": publish: " + line + "\n");
        };
        // std::thread has no join with a time limit, so the destructor waits on this promise
        // instead.
        std::promise<void> ended;
        ended_ = ended.get_future();
        // Whatever the thread needs is moved or shared into the lambda. Capturing this would break
        // once the destructor detaches a thread that is still running.
        thread_ = std::thread([setup = std::move(setup), outbox = outbox_,
                               ended = std::move(ended)]() mutable {
            std::string why;
            // Loading happens here so that the window does not wait for dlopen.
            setup.makeTransport = LoadModule(why);
            if (!setup.makeTransport) {
                setup.say(why + "; nothing is published");
            } else {
                PublishClient(std::move(setup), outbox).Run();
            }
            // Reached whether or not the module was loaded, and last, so that a ready future means
            // the thread is about to return.
            ended.set_value();
        });
        // An interval of zero or less takes the default; the timer counts milliseconds, so 5
        // seconds become 5000. The first sample comes after one full interval.
        const int seconds = target.liveInterval > 0 ? target.liveInterval : kDefaultLiveInterval;
        sampler_.setInterval(seconds * 1000);
        connect(&sampler_, &QTimer::timeout, this,
                [this] { outbox_->PostLive(SampleWindow(form_)); });
        sampler_.start();
    }

    ~WindowPublisher() override {
        // The sampler stops first, so no sample is posted to an outbox already told to stop.
        sampler_.stop();
        outbox_->Stop();
        // The rows are safe in the logbook and its mark: a client still busy
        // (a connection under way) is left to end with the program.
        if (ended_.wait_for(kEndWait) == std::future_status::ready) {
            // A std::thread destroyed while joinable ends the program, so each branch must join or
            // detach.
            thread_.join();
        } else {
            thread_.detach();
        }
    }

  private:
    TForm1& form_;
    std::shared_ptr<Outbox> outbox_;
    std::thread thread_;
    std::future<void> ended_;
    QTimer sampler_;
};

}  // namespace

LiveSample SampleWindow(TForm1& form) {
    LiveSample s;
    s.at = QDateTime::currentDateTime().toString(Qt::ISODate).toStdString();
    const BoardState& state = form.Logic().state;
    // Speed and engine revolutions come from the board's state, not from labels; the speed is the
    // first entry of ConsumptionHistory, despite that name.
    s.readings.emplace_back("speed_kmh", Shortest(state.histories.ConsumptionHistory[0]));
    s.readings.emplace_back("engine_rpm", std::to_string(state.live.EngineRpm));
    for (const Reading& r : kReadings) {
        s.readings.emplace_back(r.key, FieldText(form, r.field));
    }
    s.tank = FieldText(form, kTankField);
    s.range = FieldText(form, kRangeField);
    s.odometer = FieldText(form, kOdometerField);
    // The link texts are compared in Windows-1251, so the label's UTF-8 text is converted first. A
    // text that matches neither is told as "none".
    const std::string link = Utf8ToCp1251(FieldText(form, kLinkStatusField));
    s.link = link == LinkUpText() ? "up" : link == LinkLostText() ? "lost" : "none";
    // The presence of the trip D label tells which build is running; without it trips C and D are
    // left out rather than sent with empty figures.
    const bool fourTrips = form.Field(kTripDField) != nullptr;
    for (const AccumulatorFields& t : kFourTripFields) {
        if (!fourTrips && (t.section == "TripC" || t.section == "TripD")) {
            continue;
        }
        s.trips.push_back({std::string(t.section), FieldText(form, t.distance),
                           FieldText(form, t.fuel), FieldText(form, t.consumption)});
    }
    return s;
}

std::vector<std::string> ModulePaths() {
    const std::string here = ProgramFolder();
    return {here + "/tripboard-publish.so", here + "/../lib/tripboard/tripboard-publish.so"};
}

std::unique_ptr<QObject> WithPublishing(std::unique_ptr<QObject> extras, TForm1& form,
                                        const PublishSettings& settings,
                                        const std::string& program,
                                        const std::string& logbookPath) {
    const auto target = TargetFor(settings, program);
    if (!target) {
        return extras;
    }
    auto publisher = std::make_unique<WindowPublisher>(form, *target, program, logbookPath);
    // The publisher becomes the Qt parent before the unique_ptr lets go, so the extras have an
    // owner throughout. Children are deleted in the QObject base destructor, so publishing has
    // been stopped before the extras go.
    if (extras) {
        extras->setParent(publisher.get());
        extras.release();
    }
    return publisher;
}

}  // namespace tb::publish
