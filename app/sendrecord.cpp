/*
 * Formats send records as monitor and verbose lines, and carries them between threads.
 * RecordClockMs stamps a record; HexBytes and ShownBytes render its bytes as hex and as code-page
 * text, and MonitorLine joins them by record kind after CutRecordBytes has trimmed a large
 * payload. TSendRecorder is a bounded queue under one mutex: Add appends and evicts the oldest,
 * and Take empties it in one batch and resets the drop count.
 */
#include "app/sendrecord.h"

#include <chrono>
#include <cstdio>

std::int64_t RecordClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string HexBytes(const AnsiString& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  // Three characters per byte cover two digits and a blank; the last byte has no blank, so this
  // reserves one more than needed.
  hex.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!hex.empty()) hex += ' ';
    // High nibble first: byte 0x1b gives '1' then 'b'.
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0x0F];
  }
  return hex;
}

std::string WriteLine(const AnsiString& bytes) {
  return bytes.empty() ? std::string("write:") : "write: " + HexBytes(bytes);
}

std::string SleepLine(int milliseconds) { return "sleep: " + std::to_string(milliseconds); }

AnsiString ShownBytes(const AnsiString& bytes) {
  AnsiString text = bytes;
  for (char& c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes 0x80 and up are kept, so the lead and trail bytes of a GBK character stay together.
    if (b < 0x20 || b == 0x7F) c = '.';
  }
  return text;
}

void CutRecordBytes(TSendRecord& record) {
  if (record.Bytes.size() <= kShownLineBytes) return;
  // FullSize is set only when cutting, so 0 means Bytes is whole; a 300-byte write keeps 256 bytes
  // with FullSize 300.
  record.FullSize = record.Bytes.size();
  record.Bytes.resize(kShownLineBytes);
  record.Bytes.shrink_to_fit();
}

namespace {

// The hex bytes, " ... (N bytes)" when they were cut, and the text in quotes.
AnsiString BytesPart(const TSendRecord& record) {
  AnsiString part = HexBytes(record.Bytes);
  if (record.FullSize > record.Bytes.size()) {
    part += " ... (" + std::to_string(record.FullSize) + " bytes)";
  }
  return part + "  \"" + ShownBytes(record.Bytes) + "\"";
}

}  // namespace

AnsiString MonitorLine(const TSendRecord& record, std::int64_t timeOfDayMs) {
  constexpr std::int64_t kDayMs = std::int64_t{24} * 60 * 60 * 1000;
  std::int64_t ms = timeOfDayMs % kDayMs;
  // C++ % keeps the sign, so -1 ms becomes 86399999 and shows as 23:59:59.999.
  if (ms < 0) ms += kDayMs;
  char clock[16];
  (void)std::snprintf(clock, sizeof clock, "%02d:%02d:%02d.%03d ", static_cast<int>(ms / 3600000),
                      static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
                      static_cast<int>(ms % 1000));
  AnsiString line = clock;
  switch (record.Kind) {
    case TRecordKind::Read:
      return line + "<< read: " + BytesPart(record);
    case TRecordKind::Echo:
      return line + "<< echo: " + BytesPart(record);
    case TRecordKind::Answer:
      line += "<< answer: ";
      if (record.Refused) line += "!! ";
      line += record.Text;
      if (!record.Bytes.empty()) {
        line += "  [" + HexBytes(record.Bytes);
        if (record.FullSize > record.Bytes.size()) line += " ...";
        line += "]";
      }
      return line;
    case TRecordKind::Sent:
      break;
  }
  // A Sent record is told apart in this order: refusal, then pause, then write.
  if (!record.Error.empty()) return line + "error: " + record.Error;
  if (record.Pause) return line + SleepLine(record.PauseMs);
  if (record.Bytes.empty()) return line + WriteLine(record.Bytes);
  return line + "write: " + BytesPart(record);
}

bool TSendRecorder::Add(TSendRecord record) {
  const std::lock_guard lock(mutex_);
  const bool wasEmpty = records_.empty();
  records_.push_back(std::move(record));
  // Each Add grows the queue by one, so one eviction keeps it at the bound; with bound 2, a third
  // record drops the first and counts it.
  if (records_.size() > bound_) {
    records_.pop_front();
    ++dropped_;
  }
  // The state before this push is returned, so the first Add after a Take asks for a notice again.
  return wasEmpty;
}

std::vector<TSendRecord> TSendRecorder::Take(std::size_t* dropped) {
  const std::lock_guard lock(mutex_);
  std::vector<TSendRecord> taken(std::make_move_iterator(records_.begin()),
                                 std::make_move_iterator(records_.end()));
  records_.clear();
  if (dropped != nullptr) *dropped = dropped_;
  dropped_ = 0;
  return taken;
}
