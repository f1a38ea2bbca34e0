// SPDX-License-Identifier: GPL-3.0-or-later
// Form1 against a real server over the real link: start-up, buttons, records
// through the event loop, and records handled inside modal loops.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QValueAxis>
#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "area_chart.h"
#include "bar.h"
#include "commands.h"
#include "cp1251.h"
#include "frame.h"
#include "parameter_record.h"
#include "qt_app.h"
#include "subscription.h"
#include "temp_dir.h"
#include "test_server.h"
#include "text_field.h"
#include "unit1.h"
#include "unit2.h"
#include "unix_sockets.h"

namespace tb::test {
namespace {

// For expected label texts in Cyrillic, which stand in this source as UTF-8 bytes.
QString Utf8(const char* s) {
    return QString::fromUtf8(s);
}

// The link directory is the one the test's server listens in, so the form finds that server, and
// the store lies beside it in the same temporary directory.
DashboardConfig ConfigIn(const TempDir& dir) {
    DashboardConfig c;
    c.linkDirectory = dir.path();
    c.storePath = dir.file("rashod.ini");
    return c;
}

class Form1WithServer : public ::testing::Test {
  protected:
    Form1WithServer() : server(dir.path()), form(ConfigIn(dir)) {
        // The server runs in the form's own thread, so while SendRecord waits for an answer
        // something must run the event loop, or the form would never get to read the record.
        server.SetPump([] { QApplication::processEvents(); });
    }
    // With no command received this gives a default ReceivedCommand, so a comparison fails instead
    // of reading past an empty list.
    ReceivedCommand LastCommand() {
        const auto all = server.Commands();
        return all.empty() ? ReceivedCommand{} : all.back();
    }

    // The order of these three matters: the server must be listening in dir before the form is
    // constructed, because the form sends its start-up commands from its constructor. Destruction
    // runs the other way, so the form goes while its server and directory still exist.
    TempDir dir;
    TestServer server;
    TForm1 form;
};

TEST_F(Form1WithServer, FormCreateSavesRegistersAndSubscribesTwenty) {
    const auto commands = server.Commands();
    // One save, one registration and twenty subscriptions make 22. This must be an ASSERT, since
    // the lines below index into the list.
    ASSERT_EQ(commands.size(), 22u);
    EXPECT_EQ(commands[0], (ReceivedCommand{CmdSave, 0}));
    EXPECT_EQ(commands[1], (ReceivedCommand{CmdRegister, std::int32_t(::getpid())}));
    for (std::size_t i = 0; i < kSubscriptionList.size(); ++i) {
        EXPECT_EQ(commands[2 + i], (ReceivedCommand{CmdSubscribe, kSubscriptionList[i]})) << i;
    }
    EXPECT_EQ(form.size(), QSize(1024, 600));
    EXPECT_EQ(form.Timer1().interval(), 1000);
    EXPECT_TRUE(form.Timer1().isActive());
}

TEST_F(Form1WithServer, EachButtonSendsItsCommand) {
    struct Case {
        const char* button;
        ReceivedCommand sent;
    } cases[] = {
        {"Button1", {CmdSave, 0}},
        {"Button2", {CmdMinimize, 0}},
        {"Button3", {CmdRestore, 0}},
        {"Button4", {CmdUnload, 0}},
        {"Button6", {CmdSelectTroubleCode, 0}},
        {"Button5", {CmdSelectTroubleCode, 0}},
    };
    // The count is checked as well as the last command: Button6 and Button5 send the same command
    // and argument, so a Button5 that sent nothing would still find the right command at the end
    // of the list.
    for (const Case& c : cases) {
        const std::size_t before = server.Commands().size();
        form.Button(c.button)->click();
        EXPECT_EQ(server.Commands().size(), before + 1) << c.button;
        EXPECT_EQ(LastCommand(), c.sent) << c.button;
    }
    EXPECT_EQ(form.Field("Label21")->text(), "0");
}

TEST_F(Form1WithServer, TripResetButtonsEraseTheirOwnSection) {
    {
        // The inner block closes the stream, so the text is in the file before a button is
        // clicked. Binary mode keeps the CRLF line ends exact.
        std::ofstream ini(dir.file("rashod.ini"), std::ios::binary);
        ini << "[TripA]\r\nTrip=1\r\n[TripB]\r\nTrip=2\r\n[TripC]\r\nTrip=3\r\n[TripD]\r\nTrip="
               "4\r\n";
    }
    auto contents = [&] {
        std::ifstream in(dir.file("rashod.ini"), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    // Button11 removes TripC alone, Button12 and Button8 remove TripA and TripD between them, and
    // Button9 removes TripB, the last one, which leaves an empty file.
    form.Button("Button11")->click();
    EXPECT_EQ(contents(), "[TripA]\r\nTrip=1\r\n[TripB]\r\nTrip=2\r\n[TripD]\r\nTrip=4\r\n");
    form.Button("Button12")->click();
    form.Button("Button8")->click();
    EXPECT_EQ(contents(), "[TripB]\r\nTrip=2\r\n");
    form.Button("Button9")->click();
    EXPECT_EQ(contents(), "");
}

TEST_F(Form1WithServer, ARecordThroughTheEventLoopMovesTheWindowToTheCorner) {
    form.show();
    form.move(100, 50);
    // SendRecord returns the form's answer, 1 for a handled record and 0 for id 137 below. Moving
    // the window away first is what makes the return to (0, 0) visible.
    EXPECT_EQ(server.SendRecord(80, "17"), 1);
    EXPECT_EQ(form.pos(), QPoint(0, 0));
    EXPECT_EQ(form.Field("Label1")->text(), "17");
    EXPECT_EQ(form.Field("Label23")->text(), Utf8("Есть коннект"));
    // An id the window does not handle still counts as a sign of the link.
    form.move(100, 50);
    EXPECT_EQ(server.SendRecord(137, "1"), 0);
    EXPECT_EQ(form.pos(), QPoint(0, 0));
}

TEST_F(Form1WithServer, EnterOrSpaceRightAfterStartCloses) {
    // The form closed by the first key is shown again for the second, so focus must come back to
    // Button7 on each showing.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        form.show();
        form.activateWindow();
        // Activation arrives through the event loop, so focus is waited for and not read straight
        // after show.
        ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() != nullptr; }));
        ASSERT_EQ(QApplication::focusWidget(), form.Button("Button7"));
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_FALSE(form.isVisible()) << key;
    }
}

TEST_F(Form1WithServer, RefuelDialogIsModalAndRecordsStillArrive) {
    double pending = -1;
    TForm2 form2(form.Report(), [&](double litres) {
        form.Logic().SetPendingRefuel(litres);
        pending = litres;
    });
    form.SetRefuelDialog(&form2);
    form.show();
    std::optional<std::int32_t> answer;
    bool modal = false;
    // Queued before the click because click() does not return until the dialog closes; the timer
    // then fires inside the dialog's own loop. If it never ran, answer would stay empty and modal
    // false.
    QTimer::singleShot(0, [&] {
        modal = QApplication::activeModalWidget() == &form2;
        answer = server.SendRecord(83, "4");
        form2.Button2->click();
    });
    form.Button("Button10")->click();
    EXPECT_TRUE(modal);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(form.Field("Label47")->text(), "4");
    EXPECT_EQ(pending, 36);
    EXPECT_EQ(form.Logic().state.PendingRefuel, 36);
    EXPECT_FALSE(form2.isVisible());
}

TEST_F(Form1WithServer, ATripCycleRedrawsBothChartsAndGivesChart1TheWindowColour) {
    form.show();
    // The readings come before the two 87 records, the counter that runs the trip cycle, so the
    // cycle finds them in place: 2.5 from record 86 ends Chart2 and 8.0 from record 131 ends
    // Chart1.
    const OutRecord records[] = {
        {11, "800", ""},        {86, "2.5", ""}, {131, "8.0", "Short,l/100km"},
        {134, "120", "Odo,km"}, {88, "133", ""}, {2, "95", ""},
        {81, "60", ""},         {82, "40", ""},  {1, "57", ""},
        {84, "3.5", "Fuel,l"},  {87, "1", ""},   {87, "2", ""},
    };
    for (const OutRecord& r : records) {
        EXPECT_EQ(server.SendRecord(r.id, r.value, r.descriptor), 1) << r.id;
    }
    AreaChart* rate = form.Chart("Chart2");
    AreaChart* consumption = form.Chart("Chart1");
    // The count is asserted first because at(19) reads the last of the 20 points.
    ASSERT_EQ(rate->Points()->count(), 20);
    ASSERT_EQ(consumption->Points()->count(), 20);
    EXPECT_EQ(rate->Points()->at(19), QPointF(60, 2.5));
    EXPECT_EQ(consumption->Points()->at(19), QPointF(60, 8.0));
    EXPECT_EQ(rate->LeftAxis()->max(), 2.5);
    EXPECT_EQ(consumption->Background(), form.palette().color(QPalette::Window));
    EXPECT_EQ(form.Field("Label50")->text(), "8.00");
    EXPECT_TRUE(form.Control("Label35")->isVisible());
    EXPECT_EQ(form.BarControl("ProgressBar1")->BarColor(), QColor(0, 0, 255));
    EXPECT_EQ(form.BarControl("ProgressBar4")->value(), 57);

    QDir().mkpath(TRIPBOARD_ARTIFACTS_DIR);
    EXPECT_TRUE(form.grab().save(QString(TRIPBOARD_ARTIFACTS_DIR) + "/tripboard-live.png"));
}

// A server that writes its records without waiting for the answers, so a
// record can arrive while the window is inside the error report of the one
// before. It answers every command with 1.
class EagerPeer {
  public:
    explicit EagerPeer(const std::string& dir) : path_(dir + "/Tarmolink") {
        listen_ = ListeningSocket(path_, 4, SOCK_CLOEXEC, "EagerPeer cannot listen");
        // The worker polls without a timeout; a byte in this pipe is how Send and the destructor
        // wake it.
        if (::pipe2(wake_, O_CLOEXEC) != 0) {
            throw std::runtime_error("EagerPeer cannot listen");
        }
        thread_ = std::thread([this] { Run(); });
    }
    // stop_ is set before the wake-up so the worker sees it on its next check, and the descriptors
    // are closed only after join, when nothing polls them any more.
    ~EagerPeer() {
        stop_ = true;
        Wake();
        thread_.join();
        ::close(listen_);
        ::close(conn_);
        ::close(wake_[0]);
        ::close(wake_[1]);
        ::unlink(path_.c_str());
    }
    // Only queues the frame and returns its number, from 1 upwards, without waiting for the
    // answer. Numbering and queueing share one lock, so frames go out in the order of their
    // numbers.
    std::uint32_t Send(std::uint32_t id, std::string_view value) {
        const auto data = EncodeParameterRecord(value, {});
        std::lock_guard lock(m_);
        const std::uint32_t seq = ++seq_;
        AppendSendFrame(out_, seq, id, data.data(), data.size());
        Wake();
        return seq;
    }
    // Sequence numbers in the order their answers came, with the answers.
    std::vector<std::pair<std::uint32_t, std::int32_t>> Answers() {
        std::lock_guard lock(m_);
        return answers_;
    }

  private:
    void Wake() { [[maybe_unused]] auto n = ::write(wake_[1], "x", 1); }
    void Run() {
        FrameDecoder in;
        while (!stop_) {
            // The third entry counts only while a client is connected; otherwise poll is told of
            // two.
            pollfd p[3] = {{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}, {conn_, POLLIN, 0}};
            if (::poll(p, conn_ >= 0 ? 3 : 2, -1) < 0) {
                continue;
            }
            if (p[0].revents) {
                char b[64];
                // Several wake-ups may be read as one, which loses nothing because the whole queue
                // is taken below.
                [[maybe_unused]] auto n = ::read(wake_[0], b, sizeof b);
                std::vector<std::uint8_t> out;
                {
                    // Swapped out under the lock and written after it, so a slow socket does not
                    // hold up Send.
                    std::lock_guard lock(m_);
                    out.swap(out_);
                }
                // Bytes taken while no client is connected are dropped, so a test must construct
                // its form before it calls Send.
                if (conn_ >= 0 && !out.empty()) {
                    [[maybe_unused]] auto w = ::write(conn_, out.data(), out.size());
                }
            }
            if (p[1].revents && conn_ < 0) {
                conn_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                // p was filled before this connection existed, so poll again with it included.
                continue;
            }
            if (conn_ >= 0 && p[2].revents) {
                std::uint8_t* buf = in.Prepare(4096);
                const ssize_t n = ::read(conn_, buf, 4096);
                // End of stream or an error: with conn_ back at -1 the next client can be
                // accepted.
                if (n <= 0) {
                    ::close(conn_);
                    conn_ = -1;
                    continue;
                }
                in.Commit(std::size_t(n));
                Frame f;
                // One read may bring several frames or only part of one, so this takes out whole
                // frames until none is left.
                while (in.Next(f) == FrameDecoder::Status::Frame) {
                    // A send frame is a command from the form and gets its reply here; the other
                    // frames are the form's answers to records from Send.
                    if (f.kind == kFrameSend) {
                        std::vector<std::uint8_t> reply;
                        AppendReplyFrame(reply, f.seq, 1);
                        [[maybe_unused]] auto w = ::write(conn_, reply.data(), reply.size());
                    } else {
                        std::lock_guard lock(m_);
                        answers_.emplace_back(f.seq, f.result);
                    }
                }
            }
        }
    }

    std::string path_;
    int listen_ = -1, conn_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards out_, seq_ and answers_, which both threads use. The sockets need no lock, as the
    // worker alone uses them until it is joined.
    std::mutex m_;
    std::vector<std::uint8_t> out_;
    std::uint32_t seq_ = 0;
    std::vector<std::pair<std::uint32_t, std::int32_t>> answers_;
};

TEST(Form1ErrorReport, ARecordArrivingWhileTheReportIsOpenIsHandledAndAnsweredFirst) {
    TempDir dir;
    EagerPeer peer(dir.path());
    TForm1 form(ConfigIn(dir));
    form.show();

    // Record 2 needs an integer, so "abc" opens the error box, and this record's answer waits
    // until the box is closed.
    const std::uint32_t failing = peer.Send(2, "abc");
    std::uint32_t nested = 0;
    QString shown;
    bool handledWhileOpen = false;
    QTimer watch;
    // Fires every 5 ms, also inside the box's own event loop, and does nothing until the box is
    // up.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        // Stopped first, because PumpUntil below runs the event loop and would otherwise enter
        // this handler again.
        watch.stop();
        shown = box->windowTitle() + ": " + box->text();
        nested = peer.Send(80, "5");
        // Exactly one answer can be there now, the nested record's, since the failing one is still
        // held by the open box.
        handledWhileOpen = PumpUntil([&] { return peer.Answers().size() == 1; }) &&
                           form.Field("Label1")->text() == "5";
        box->done(QMessageBox::Ok);
    });
    watch.start(5);
    ASSERT_TRUE(PumpUntil([&] { return peer.Answers().size() == 2; }));

    EXPECT_EQ(shown, "tripboard: 'abc' is not a valid integer value.");
    EXPECT_TRUE(handledWhileOpen);
    const auto answers = peer.Answers();
    // The failing record is number 1 and the nested one number 2, so the answers come as (2, 1),
    // then (1, 0).
    EXPECT_EQ(answers[0], (std::pair<std::uint32_t, std::int32_t>{nested, 1}));
    EXPECT_EQ(answers[1], (std::pair<std::uint32_t, std::int32_t>{failing, 0}));
    // The failing record's steps before the conversion are kept.
    EXPECT_EQ(form.Field("Label23")->text(), Utf8("Есть коннект"));
}

}  // namespace
}  // namespace tb::test
