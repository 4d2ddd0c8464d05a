// How soon the window's status line shows a display's ACK: from the display's write of the ACK
// byte to the status line's text holding "ACK".
//
//   bench_window_answer     (offscreen unless QT_QPA_PLATFORM says otherwise)
//
// BM_AckToStatusLine: the real window on the framed four-row model (models/framed4.ini, whose
// [Reply] section makes every frame await ACK 06) sends its custom command "Clear" (one frame) by
// a click on "Send"; a peer thread on the pty's master side (real-time priority when granted:
// counter peer_rt) reads the frame (by its length field) and writes 06. The peer stamps the time
// right after its write(2) of the ACK returns (the byte is then in the pty, readable by the
// window's port); the window's event thread reads it, the matcher takes it and the answer is
// posted to the user-interface thread, which sets the status line ("Sending: Clear  Answer: ACK
// in N ms"). The benchmark's application checks the line's text after every event the
// user-interface thread has handled (an override of QApplication::notify): the text is set inside
// such an event, so the stamp is taken as that event's handling returns, without a polling
// interval, and costs one string search per event. The click's own handling clears the line of
// the previous answer first; a text with "ACK" counts only after a text without it was seen.
// Counters: ack_to_status_p50_us, ack_to_status_p99_us over the sends; write_p50_us, the peer's
// write(2) itself (add it for a stamp taken before the write). The send's 30 ms pause after the
// write and the wait for its end are not timed; the next click comes on an idle window.
// painted:1 is the window as a user has it, painting on the (offscreen) screen: the repaint that
// the click starts (the disabled controls, the status line) runs on the user-interface thread
// while the frame and its ACK are on their way, and the answer waits behind it; painted:0 is the
// same window shown without being drawn, the path without the repaint, for comparison.
// delay_ms:10: the peer answers 10 ms after the frame has come whole, as a display that ends a
// frame by the line's idle time does (ledsim waits for its --gap): the window has done what the
// click started by then and waits idle. delay_ms:0: the ACK at once, which reaches the window
// while its user-interface thread is still busy with the click (disabling the controls, the
// status line, the monitor's line of the write): the answer is shown only after that work.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/windowbenchmain.h"
#include "bench/windowonpty.h"

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t NowNs() { return Clock::now().time_since_epoch().count(); }

// Watches one label's text after every event handled: stamps the first text with "ACK" that
// follows a text without it.
class TWatchingApplication : public QApplication {
 public:
  using QApplication::QApplication;

  void Watch(const QLabel* label) {
    label_ = label;
    clearedSeen_ = false;
    ackNs_ = 0;
  }
  void StopWatching() { label_ = nullptr; }
  std::int64_t AckNs() const { return ackNs_; }

  bool notify(QObject* receiver, QEvent* event) override {
    const bool handled = QApplication::notify(receiver, event);
    if (label_ != nullptr && ackNs_ == 0) {
      const bool ack = label_->text().contains(QLatin1String("ACK"));
      if (!ack) {
        clearedSeen_ = true;
      } else if (clearedSeen_) {
        ackNs_ = NowNs();
      }
    }
    return handled;
  }

 private:
  const QLabel* label_ = nullptr;
  bool clearedSeen_ = false;
  std::int64_t ackNs_ = 0;
};

// The display: answers every whole frame of the framed protocol (STX, address, a two-byte length
// of command and data, low byte first, the command and data, two CRC bytes, ETX) with 06.
class TAckPeer {
 public:
  TAckPeer(int fd, std::chrono::milliseconds delay)
      : thread_([this, fd, delay] {
          sched_param priority{};
          priority.sched_priority = 10;
          realTime_ = pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0;
          std::string held;
          char buffer[512];
          while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) continue;
            held.append(buffer, static_cast<std::size_t>(n));
            for (;;) {
              while (!held.empty() && held[0] != '\x02') held.erase(0, 1);
              if (held.size() < 4) break;
              const std::size_t length =
                  static_cast<unsigned char>(held[2]) + 256u * static_cast<unsigned char>(held[3]);
              const std::size_t whole = 4 + length + 3;
              if (held.size() < whole) break;
              held.erase(0, whole);
              if (delay.count() > 0) std::this_thread::sleep_for(delay);
              const std::int64_t before = NowNs();
              if (write(fd, "\x06", 1) != 1) std::abort();
              const std::int64_t after = NowNs();
              writeNs_ = after - before;
              ackNs_ = after;
            }
          }
        }) {}
  ~TAckPeer() {
    stop_ = true;
    thread_.join();
  }
  TAckPeer(const TAckPeer&) = delete;
  TAckPeer& operator=(const TAckPeer&) = delete;

  void Reset() { ackNs_ = 0; }
  std::int64_t AckNs() const { return ackNs_; }
  std::int64_t WriteNs() const { return writeNs_; }
  bool RealTime() const { return realTime_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> realTime_{false};
  std::atomic<std::int64_t> ackNs_{0};
  std::atomic<std::int64_t> writeNs_{0};
  std::thread thread_;
};

void PostClick(QPushButton* button) {
  const QPointF at(5, 5);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QCoreApplication::postEvent(
        button, new QMouseEvent(type, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                                Qt::NoModifier));
  }
}

void BM_AckToStatusLine(benchmark::State& state) {
  auto* app = static_cast<TWatchingApplication*>(QCoreApplication::instance());
  WindowOnPty bench("framed4.ini", state.range(0) != 0);
  TAckPeer peer(bench.pty.master, std::chrono::milliseconds(state.range(1)));
  std::vector<double> latencies, writes;
  for (auto _ : state) {
    peer.Reset();
    app->Watch(bench.window->Label4);
    PostClick(bench.window->BtnSend);
    QEventLoop loop;
    QTimer look;
    look.setInterval(5);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&look, &QTimer::timeout, [&] {
      if ((app->AckNs() != 0 && !bench.Sending()) || waited.elapsed() > 5000) loop.quit();
    });
    look.start();
    loop.exec();
    app->StopWatching();
    if (app->AckNs() == 0 || peer.AckNs() == 0) {
      state.SkipWithError("no ACK in the status line within 5 s");
      break;
    }
    const double us = static_cast<double>(app->AckNs() - peer.AckNs()) / 1e3;
    latencies.push_back(us);
    writes.push_back(static_cast<double>(peer.WriteNs()) / 1e3);
    state.SetIterationTime(us / 1e6);
    // What the end of the send queued (its repaint) is done before the next click.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  state.counters["ack_to_status_p50_us"] = Median(latencies);
  state.counters["ack_to_status_p99_us"] = Percentile99(latencies);
  state.counters["write_p50_us"] = Median(writes);
  state.counters["peer_rt"] = peer.RealTime() ? 1 : 0;
}
BENCHMARK(BM_AckToStatusLine)
    ->ArgNames({"painted", "delay_ms"})
    ->ArgsProduct({{1, 0}, {10, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);

}  // namespace

int main(int argc, char** argv) { return RunWindowBenchmarks<TWatchingApplication>(argc, argv); }
