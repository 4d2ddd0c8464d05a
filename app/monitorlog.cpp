/*
 * Packs each monitor record into chunk memory and rebuilds it only to format or colour a line. Add
 * and AddLeftOut fill a THeader and pass it to Append, which copies the header, the bytes and the
 * text one after another into the last chunk or a new one. Append then stores a (chunk number,
 * offset) pair in lines_ and trims the log to maxLines_ through DropOldest. Chunk numbers only
 * grow and firstChunk_ is the number of chunks_.front(), so dropping old chunks leaves every kept
 * reference valid. Line and Look read the header back, and Decode rebuilds a TSendRecord for
 * MonitorLine.
 */
#include "app/monitorlog.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/apptext.h"

// The fixed part of a packed record; its shown bytes and then its text follow it.
struct TMonitorLog::THeader {
  std::int64_t TimeMs = 0;  // local time of day
  std::uint64_t Count = 0;  // a pause's milliseconds, cut bytes' whole size, lines left out
  std::uint32_t TextSize = 0;
  std::uint16_t ByteSize = 0;
  std::uint8_t Kind = 0;  // a TRecordKind, or kLeftOut
  // A mix of the kPause, kRefused and kError bits below.
  std::uint8_t Flags = 0;
};

namespace {

// The Kind of a left-out note, tested before Kind is cast to TRecordKind; the three constants
// after it are bits of THeader::Flags.
constexpr std::uint8_t kLeftOut = 0xFF;
constexpr std::uint8_t kPause = 1;
constexpr std::uint8_t kRefused = 2;
constexpr std::uint8_t kError = 4;

// ByteSize is 16 bits wide, so the limit on kept bytes must fit in it.
static_assert(kShownLineBytes <= UINT16_MAX);

// An answer's description or a refusal's reason: the one text a record of its kind shows.
const AnsiString* ShownText(const TSendRecord& record) {
  // Add compares the returned pointer with &record.Error to set kError, so which member is
  // returned matters, not only its text.
  if (record.Kind == TRecordKind::Answer) return &record.Text;
  if (record.Kind == TRecordKind::Sent && !record.Error.empty()) return &record.Error;
  return nullptr;
}

AnsiString LeftOutLine(std::uint64_t count) {
  return AppTextF("(%s lines left out: the window fell behind)", {std::to_string(count)});
}

}  // namespace

void TMonitorLog::Add(const TSendRecord& record, std::int64_t timeOfDayMs) {
  // Example with a limit of 64: a record of 300 bytes keeps 64 bytes and stores 300 as its size,
  // while a record already cut (64 bytes, FullSize 300) keeps its own FullSize.
  const std::size_t byteCount = std::min(record.Bytes.size(), kShownLineBytes);
  const std::size_t fullSize =
      record.Bytes.size() > kShownLineBytes ? record.Bytes.size() : record.FullSize;
  const AnsiString* text = ShownText(record);
  THeader header;
  header.TimeMs = timeOfDayMs;
  // A pause stores its milliseconds in Count in place of a size; Decode reads Count back according
  // to the same kPause bit.
  header.Count = record.Pause ? static_cast<std::uint64_t>(record.PauseMs) : fullSize;
  header.TextSize = text == nullptr ? 0 : static_cast<std::uint32_t>(text->size());
  header.ByteSize = static_cast<std::uint16_t>(byteCount);
  header.Kind = static_cast<std::uint8_t>(record.Kind);
  header.Flags =
      static_cast<std::uint8_t>((record.Pause ? kPause : 0) | (record.Refused ? kRefused : 0) |
                                (text == &record.Error ? kError : 0));
  // The line's length as it will be shown, for the width of the list: the record is formatted
  // once here (with its bytes cut as they are kept) and the text let go.
  std::size_t lineLength = 0;
  if (byteCount < record.Bytes.size()) {
    // The copy is cut the same way as the stored bytes, so the measured length matches what
    // Line(i) later rebuilds from them.
    TSendRecord cut = record;
    CutRecordBytes(cut);
    lineLength = MonitorLine(cut, timeOfDayMs).size();
  } else {
    lineLength = MonitorLine(record, timeOfDayMs).size();
  }
  Append(header, record.Bytes.data(), byteCount, text == nullptr ? nullptr : text->data(),
         header.TextSize, lineLength);
}

void TMonitorLog::AddLeftOut(std::size_t count) {
  THeader header;
  header.Count = count;
  header.Kind = kLeftOut;
  Append(header, nullptr, 0, nullptr, 0, LeftOutLine(count).size());
}

void TMonitorLog::Append(const THeader& header, const char* bytes, std::size_t byteCount,
                         const char* text, std::size_t textCount, std::size_t lineLength) {
  // need is the whole record; a record larger than kChunkBytes gets a chunk of its own, sized to
  // fit it.
  const std::size_t need = sizeof(THeader) + byteCount + textCount;
  // A record never spans two chunks: when the rest of the last chunk is too small, that rest stays
  // unused and a new chunk starts.
  if (chunks_.empty() || chunks_.back().Capacity - chunks_.back().Used < need) {
    TChunk chunk;
    chunk.Capacity = std::max(kChunkBytes, need);
    // The new bytes are left uninitialised; only written records are read back.
    chunk.Bytes = std::make_unique_for_overwrite<char[]>(chunk.Capacity);
    chunks_.push_back(std::move(chunk));
  }
  TChunk& chunk = chunks_.back();
  char* at = chunk.Bytes.get() + chunk.Used;
  // The header is copied with memcpy because record offsets follow byte counts and need not be
  // aligned; HeaderAt copies it out the same way.
  std::memcpy(at, &header, sizeof header);
  if (byteCount > 0) std::memcpy(at + sizeof header, bytes, byteCount);
  if (textCount > 0) std::memcpy(at + sizeof header + byteCount, text, textCount);
  // The chunk's lasting number is firstChunk_ plus its index; for example, firstChunk_ 5 with 3
  // chunks gives 7.
  const auto number = static_cast<std::uint32_t>(firstChunk_ + chunks_.size() - 1);
  lines_.push_back({number, static_cast<std::uint32_t>(chunk.Used)});
  // Used moves only after the offset is stored, so the offset points at the start of this record.
  chunk.Used += need;
  longest_ = std::max(longest_, lineLength);
  // With a bound of 0 the new line is dropped at once and its chunk is freed.
  if (lines_.size() > maxLines_) DropOldest(lines_.size() - maxLines_);
}

void TMonitorLog::DropOldest(std::size_t count) {
  count = std::min(count, lines_.size());
  lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(count));
  // Free the chunks that no kept line lives in any more.
  const std::uint32_t keepFrom =
      lines_.empty() ? static_cast<std::uint32_t>(firstChunk_ + chunks_.size()) : lines_[0].Chunk;
  // keepFrom is the chunk of the oldest kept line, or one past the last chunk number when no line
  // is left, which frees every chunk.
  while (!chunks_.empty() && firstChunk_ != keepFrom) {
    chunks_.pop_front();
    ++firstChunk_;
  }
}

void TMonitorLog::Clear() {
  DropOldest(lines_.size());
  // Only Clear resets longest_; DropOldest keeps it, so the width can still cover lines that were
  // dropped.
  longest_ = 0;
}

const char* TMonitorLog::At(std::size_t i) const {
  const TLineRef ref = lines_[i];
  // Chunk minus firstChunk_ turns the lasting number into a deque index; i is not checked against
  // Size().
  return chunks_[ref.Chunk - firstChunk_].Bytes.get() + ref.Offset;
}

TMonitorLog::THeader TMonitorLog::HeaderAt(std::size_t i) const {
  THeader header;
  std::memcpy(&header, At(i), sizeof header);
  return header;
}

TSendRecord TMonitorLog::Decode(std::size_t i, const THeader& header) const {
  TSendRecord record;
  record.TimeMs = header.TimeMs;
  record.Kind = static_cast<TRecordKind>(header.Kind);
  record.Pause = (header.Flags & kPause) != 0;
  record.Refused = (header.Flags & kRefused) != 0;
  if (record.Pause) {
    record.PauseMs = static_cast<int>(header.Count);
  } else {
    record.FullSize = static_cast<std::size_t>(header.Count);
  }
  const char* bytes = At(i) + sizeof header;
  record.Bytes.assign(bytes, header.ByteSize);
  // The text is read for every record but kept only for an answer or for a Sent record flagged
  // kError, the two cases ShownText stores.
  AnsiString text(bytes + header.ByteSize, header.TextSize);
  if (record.Kind == TRecordKind::Answer) {
    record.Text = std::move(text);
  } else if ((header.Flags & kError) != 0) {
    record.Error = std::move(text);
  }
  return record;
}

AnsiString TMonitorLog::Line(std::size_t i) const {
  const THeader header = HeaderAt(i);
  // A left-out note has no record to decode, so its text is rebuilt from Count.
  if (header.Kind == kLeftOut) return LeftOutLine(header.Count);
  return MonitorLine(Decode(i, header), header.TimeMs);
}

TMonitorLook TMonitorLog::Look(std::size_t i) const {
  const THeader header = HeaderAt(i);
  if (header.Kind == kLeftOut) return TMonitorLook::Plain;
  switch (static_cast<TRecordKind>(header.Kind)) {
    case TRecordKind::Read:
      return TMonitorLook::Read;
    case TRecordKind::Echo:
      return TMonitorLook::Echo;
    case TRecordKind::Answer:
      return (header.Flags & kRefused) != 0 ? TMonitorLook::Refused : TMonitorLook::Answer;
    case TRecordKind::Sent:
      break;
  }
  return (header.Flags & kError) != 0 ? TMonitorLook::Error : TMonitorLook::Plain;
}

std::size_t TMonitorLog::HeldBytes() const {
  // Counts each chunk's whole capacity, unused tail included, plus the index entries.
  std::size_t held = lines_.size() * sizeof(TLineRef);
  for (const TChunk& chunk : chunks_) held += chunk.Capacity;
  return held;
}
