// SPDX-License-Identifier: GPL-3.0-or-later
// A dashboard of either build as its program puts it together (window,
// refuel dialog, store, logbook), for the logbook's end-to-end test, with two
// differences: its clock is the system clock moved to the moment the test
// names, and the test drives it through numbered command files in a folder
// instead of a mouse. Each reset is also noted in a witness file with the
// store's bytes just before it and just after its commit.
//   witness_dashboard BUILD STORE CONTROL_DIR WITNESS START_MS
// BUILD: tripboard or tripboard-ab. Commands: "midnight MS" (the clock jumps
// to MS), "full" ("Заправка", "Полный бак"), "refuel N" ("Заправка", N,
// "Готово"), "click ButtonN". Each is answered by done-NNNN.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "clock.h"
#include "layout_two_trip.h"
#include "logbook.h"
#include "logbook_file.h"
#include "mask_edit.h"
#include "run_dashboard.h"
#include "two_trip.h"
#include "unit1.h"
#include "unit2.h"

namespace {

using namespace tb;
namespace fs = std::filesystem;

std::string FileOrEmpty(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The system clock moved by an offset. Each reading of now notes the store's
// bytes: the cycle reads now before it opens the store and a reset reads it
// before it is made, so the last note is the store just before the reset.
class ShiftedClock : public Clock {
  public:
    explicit ShiftedClock(std::string storePath) : storePath_(std::move(storePath)) {}
    void SetNow(std::int64_t ms) { offset_ = ms - system_.NowMs(); }
    std::int64_t NowMs() override {
        lastSeen = FileOrEmpty(storePath_);
        return system_.NowMs() + offset_;
    }
    CivilDate Today() override {
        // Days since 30.12.1899 to a civil date.
        std::int64_t z = (system_.NowMs() + offset_) / 86'400'000 - 25569 + 719468;
        const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        const auto doe = static_cast<unsigned>(z - era * 146097);
        const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const unsigned mp = (5 * doy + 2) / 153;
        const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
        const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
        return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
    }
    std::string lastSeen;

  private:
    SystemClock system_;
    std::string storePath_;
    std::int64_t offset_ = 0;
};

// Hands each reset to the real logbook and notes the store around it.
class Witness : public ResetObserver {
  public:
    Witness(ResetObserver& book, ShiftedClock& clock, std::string storePath, std::string path)
        : book_(book), clock_(clock), storePath_(std::move(storePath)), path_(std::move(path)) {}
    void OnReset(const ResetEvent& e) noexcept override {
        const std::string after = FileOrEmpty(storePath_);
        std::ofstream out(path_, std::ios::binary | std::ios::app);
        out << "event " << static_cast<int>(e.kind) << ' ' << e.section << ' ' << e.stamped << '\n'
            << "before " << clock_.lastSeen.size() << '\n'
            << clock_.lastSeen << "after " << after.size() << '\n'
            << after;
        out.flush();
        book_.OnReset(e);
    }

  private:
    ResetObserver& book_;
    ShiftedClock& clock_;
    std::string storePath_;
    std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: witness_dashboard BUILD STORE CONTROL_DIR WITNESS START_MS\n");
        return 2;
    }
    const std::string build = argv[1], store = argv[2], control = argv[3], witnessPath = argv[4];
    QApplication app(argc, argv);
    PrepareApplication(app, build);

    ShiftedClock clock(store);
    clock.SetNow(std::stoll(argv[5]));
    logbook::Logbook book(logbook::LogbookPathFor(store), build);
    Witness witness(book, clock, store, witnessPath);
    DashboardConfig config;
    config.programName = build;
    config.storePath = store;
    config.clock = &clock;
    config.resets = &witness;
    if (build == "tripboard-ab") {
        config.layout = TwoTripLayout();
        config.variant = TwoTripVariant();
    }
    TForm1 form1(config);
    TForm2 form2(form1.Report(), [&](double l) { form1.Logic().SetPendingRefuel(l); });
    form2.OnFullTank([&] { form1.Logic().SetPendingRefuel(kTankCapacity, true); });
    form1.SetRefuelDialog(&form2);
    form1.show();

    int next = 1;
    bool busy = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        char name[32];
        std::snprintf(name, sizeof name, "/cmd-%04d", next);
        if (busy || !fs::exists(control + name)) {
            return;
        }
        busy = true;
        std::istringstream command(FileOrEmpty(control + name));
        std::string verb, arg;
        command >> verb >> arg;
        if (verb == "midnight") {
            clock.SetNow(std::stoll(arg));
        } else if (verb == "full" || verb == "refuel") {
            QTimer::singleShot(0, &form2, [&, verb, arg] {
                if (verb == "full") {
                    form2.Button2->click();
                    return;
                }
                form2.MaskEdit1->setFocus();
                form2.MaskEdit1->selectAll();
                QTest::keyClick(form2.MaskEdit1, Qt::Key_Delete);
                form2.MaskEdit1->home(false);
                QTest::keyClicks(form2.MaskEdit1, QString::fromStdString(arg));
                form2.Button1->click();
            });
            form1.Button("Button10")->click();
        } else if (verb == "click") {
            form1.Button(arg)->click();
        }
        std::snprintf(name, sizeof name, "/done-%04d", next++);
        std::ofstream(control + name) << verb << '\n';
        busy = false;
    });
    poll.start(50);
    return app.exec();
}
