#pragma once
// The span marks, lengths and checksums of one write (app/bracefield.h), completed before the
// write's bytes go out.
//
// How it works: the interpreter hands every mark, length and checksum field to Add at the moment
// it stands at the end of the pending bytes. A mark notes its place ({BEGIN:x} starts a new span x
// and ends one still open; {END:x} ends the open one). A length or checksum writes placeholder
// bytes of its final size, so the places of everything after it are known at once. A checksum's
// bytes are fixed when it is read: its span from the {BEGIN} to the {END}, or to the byte before
// the field when the span is still open, or from the start of the write when the unnamed span was
// never begun. A length's span is found when the write is complete: the first span of its name
// that begins after the field, else the last one begun before it; a span still open at the end of
// the write ends there. Complete then writes every length, and then every checksum in the order
// they stand, over the final bytes (so a CRC over a frame sees the frame's length field).
// Spans live in one write: Complete forgets them, keeping only their names so that a field after
// a pause can say why the span it names is not there.
//
// Errors: Add and Complete return the reason (GBK, in the operator's language, led by where the
// field stands) when a field cannot be placed or filled; the pending bytes must then not be
// written. A write whose checksums together cover more than kMaxChecksummedBytes is refused
// the same way, so a command of thousands of checksums cannot keep the sender busy for minutes.
// Nothing here raises except std::bad_alloc.
#include <cstddef>
#include <map>
#include <set>
#include <vector>

#include "app/bracefield.h"
#include "support/ansistring.h"

inline constexpr std::size_t kMaxChecksummedBytes = 64u << 20;

class TWriteFields {
 public:
  // True when the write holds no mark, length or checksum: its bytes go out as they are.
  bool Empty() const { return spans_.empty() && lengths_.empty() && checksums_.empty(); }

  // field: a Begin, End, Checksum or Length field read at the end of pending; place: where it
  // stands, for reasons ("{LEN8} at column 3"). Empty result: done (placeholders appended).
  AnsiString Add(const TBraceField& field, const AnsiString& place, AnsiString& pending);

  // Fills in the lengths, then the checksums. Empty result: pending is ready to be written. Ends
  // the write either way: the next Add belongs to the next write.
  AnsiString Complete(AnsiString& pending);

 private:
  static constexpr std::size_t kOpen = static_cast<std::size_t>(-1);

  struct TSpan {
    std::size_t Begin;
    std::size_t End;    // kOpen while open
    std::size_t Order;  // the mark's place among the fields of the write
  };
  struct TDeferred {
    TBraceField Field;
    AnsiString Place;
    std::size_t Offset;  // where its bytes stand in pending
    std::size_t Order;
    std::size_t From = 0;  // checksums: the bytes they cover
    std::size_t To = 0;
  };

  AnsiString SpanMissing(const AnsiString& name) const;
  void EndWrite();

  std::map<AnsiString, std::vector<TSpan>> spans_;  // by name, in the order they began
  std::vector<TDeferred> lengths_;
  std::vector<TDeferred> checksums_;
  std::size_t order_ = 0;
  std::size_t checksummed_ = 0;
  std::set<AnsiString> earlierSpans_;  // the span names of earlier writes of the command
};
