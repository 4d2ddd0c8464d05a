// The monitor panel's cost: the memory its list takes for 10,000 lines, and the time the
// user-interface thread spends on one very large write.
//
//   bench_window_monitor    the cases below (offscreen unless QT_QPA_PLATFORM says otherwise)
//
// BM_MonitorMemory/N: a shown monitor receives N records as a framed sign's send makes them (a
// 25-byte frame write, its 30 ms pause, the 06 read back and the ACK answer, in turns) and shows
// them; counters: heap_bytes, the heap in use beyond the empty shown monitor (mallinfo2: the small
// blocks and the large ones malloc maps by themselves, as a long text's buffer is; the fonts'
// caches are filled before by painting lines once), bytes_per_line, and log_bytes, what the list's
// record log itself holds (app/monitorlog.h). flood:1 gives it a flood of bytes from the device
// instead: every line a read of 4 KB, cut to the kShownLineBytes its line shows.
// BM_MonitorLargeWrite/cut:C: one 200 KB write recorded and shown; cut:1 as the send observer
// records it (CutRecordBytes: the line shows its first kShownLineBytes and the size), cut:0 with
// all its bytes in the record (the log keeps only what the line shows).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QCoreApplication>

#include "app/sendrecord.h"
#include "app/window/monitormodel.h"
#include "app/window/sendmonitor.h"

namespace {

std::size_t HeapInUse() {
  (void)malloc_trim(0);
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;  // small blocks and the blocks malloc maps by themselves
}

TSendRecord RecordNumber(int i) {
  // A row frame of framed4.ini: STX, address, length, "QA", 16 bytes of row text, CRC, ETX.
  static const char kFrame[] =
      "\x02\x01\x12\x00QA\xBB\xB6\xD3\xAD\xB9\xE2\xC1\xD9        \x12\x34\x03";
  static const AnsiString frame(kFrame, sizeof kFrame - 1);
  TSendRecord record;
  record.TimeMs = 1'700'000'000'000 + std::int64_t{i} * 20;
  switch (i % 4) {
    case 0:
      record.Bytes = frame;
      break;
    case 1:
      record.Pause = true;
      record.PauseMs = 30;
      break;
    case 2:
      record.Kind = TRecordKind::Read;
      record.Bytes = "\x06";
      break;
    default:
      record.Kind = TRecordKind::Answer;
      record.Bytes = "\x06";
      record.Text = "Answer: ACK in 12 ms";
      break;
  }
  return record;
}

// What a flood of bytes from the device gives: every line a 4 KB burst, cut as the window's
// reader cuts it (the longest line there is).
TSendRecord FloodRecordNumber(int i) {
  TSendRecord record;
  record.TimeMs = 1'700'000'000'000 + std::int64_t{i} * 20;
  record.Kind = TRecordKind::Read;
  record.Bytes.resize(4096);
  for (std::size_t b = 0; b < record.Bytes.size(); ++b) {
    record.Bytes[b] = static_cast<char>(0x20 + (i + b) % 0x5f);
  }
  CutRecordBytes(record);
  return record;
}

void BM_MonitorMemory(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const auto make = state.range(1) == 0 ? RecordNumber : FloodRecordNumber;
  std::size_t grown = 0;
  std::size_t held = 0;
  for (auto _ : state) {
    TSendMonitor monitor(nullptr);
    monitor.resize(900, 300);
    monitor.show();
    // Lines of every kind painted once and cleared: the caches of the fonts and glyphs the list
    // paints with belong to the window, not to its lines.
    for (int i = 0; i < 100; ++i) monitor.Record(RecordNumber(i));
    monitor.Flush();
    QCoreApplication::processEvents();
    monitor.Clear();
    QCoreApplication::processEvents();
    const std::size_t before = HeapInUse();
    // In batches, as a send's records reach the window.
    for (int i = 0; i < lines; ++i) {
      monitor.Record(make(i));
      if (i % 100 == 99) monitor.Flush();
    }
    monitor.Flush();
    QCoreApplication::processEvents();
    grown = HeapInUse() - before;
    held = monitor.Lines->Log().HeldBytes();
    benchmark::DoNotOptimize(monitor.LineCount());
  }
  state.counters["heap_bytes"] = static_cast<double>(grown);
  state.counters["log_bytes"] = static_cast<double>(held);
  state.counters["bytes_per_line"] = static_cast<double>(grown) / lines;
}
BENCHMARK(BM_MonitorMemory)
    ->ArgNames({"lines", "flood"})
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_MonitorLargeWrite(benchmark::State& state) {
  TSendMonitor monitor(nullptr);
  monitor.resize(900, 300);
  monitor.show();
  QCoreApplication::processEvents();
  const AnsiString bytes(std::size_t{200} * 1024, 'A');
  for (auto _ : state) {
    TSendRecord record{0, false, bytes, 0};
    if (state.range(0) != 0) CutRecordBytes(record);
    monitor.Record(std::move(record));
    monitor.Flush();
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_MonitorLargeWrite)->ArgName("cut")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
