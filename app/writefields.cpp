/*
 * Fills in the span, length and checksum fields of one write. Add records each field as the
 * interpreter reaches it: a mark notes its offset, and a checksum or length appends zero
 * placeholder bytes of its final size. Complete overwrites the placeholders: every length first,
 * then every checksum, so a checksum covering a length field sees its final value. EndWrite then
 * clears the write's state and keeps only its span names.
 */
#include "app/writefields.h"

#include <algorithm>
#include <string_view>

#include "app/apptext.h"
#include "app/checksums.h"
#include "support/textrules.h"

namespace {

AnsiString Reason(const AnsiString& place, const AnsiString& what) { return place + ": " + what; }

AnsiString Number(std::uint64_t value) {
  // Values up to 0x7FFFFFFF go through IntToText; larger ones use std::to_string.
  return value <= 0x7FFFFFFF ? IntToText(static_cast<std::int32_t>(value))
                             : AnsiString(std::to_string(value));
}

std::uint32_t ChecksumOf(const TBraceField& field, std::string_view bytes) {
  switch (field.Checksum) {
    case TChecksumKind::Sum8:
      return Sum8(bytes);
    case TChecksumKind::Sum16:
      return Sum16(bytes);
    case TChecksumKind::Xor8:
      return Xor8(bytes);
    case TChecksumKind::Lrc8:
      return Lrc8(bytes);
    case TChecksumKind::Crc:
      break;
  }
  // Only the Crc kind reaches here: a named CRC if one was chosen, else the field's own
  // parameters.
  if (field.NamedCrc) return NamedCrc(field.Named).Of(bytes);
  return TCrc(field.Crc).Of(bytes);
}

// The largest value the field can hold.
std::uint64_t MostOf(const TBraceField& field) {
  // The byte width caps the value at 32 bits. A decimal field is also capped by its digits: 2
  // bytes and 3 digits give min(65535, 999) = 999.
  std::uint64_t most =
      field.ValueBytes >= 4 ? 0xFFFFFFFFu : (std::uint64_t{1} << (8 * field.ValueBytes)) - 1;
  if (field.Digits == TDigits::Dec) {
    std::uint64_t limit = 1;
    for (int i = 0; i < field.DecimalDigits; ++i) limit *= 10;
    most = std::min(most, limit - 1);
  }
  return most;
}

}  // namespace

AnsiString TWriteFields::SpanMissing(const AnsiString& name) const {
  if (earlierSpans_.count(name) != 0) {
    return AppTextF("%s began before a pause; a span lives inside one write", {SpanNameText(name)});
  }
  return AppTextF("%s is not begun in this write", {SpanNameText(name)});
}

AnsiString TWriteFields::Add(const TBraceField& field, const AnsiString& place,
                             AnsiString& pending) {
  // Order counts every field of the write, so spans and lengths can be compared by position.
  const std::size_t order = order_++;
  const std::size_t here = pending.size();
  switch (field.Kind) {
    case TFieldKind::Begin: {
      std::vector<TSpan>& spans = spans_[field.Span];
      // A span begun again ends the one still open.
      if (!spans.empty() && spans.back().End == kOpen) spans.back().End = here;
      spans.push_back({here, kOpen, order});
      return {};
    }
    case TFieldKind::End: {
      const auto found = spans_.find(field.Span);
      // A named span's vector is never empty here, because only Begin creates it. The error
      // applies when there is no such span or its last one is already closed.
      if (found == spans_.end() || found->second.back().End != kOpen) {
        // The pause reason applies only to a name seen in an earlier write and never begun in this
        // one.
        if (found == spans_.end() && earlierSpans_.count(field.Span) != 0) {
          return Reason(place, SpanMissing(field.Span));
        }
        return Reason(place, AppTextF("%s has no open {BEGIN} before this {END}",
                                      {SpanNameText(field.Span)}));
      }
      found->second.back().End = here;
      return {};
    }
    case TFieldKind::Checksum: {
      TDeferred checksum{field, place, here, order};
      const auto found = spans_.find(field.Span);
      if (found != spans_.end()) {
        const TSpan& span = found->second.back();
        // The covered bytes are fixed now: an open span is cut at this field.
        checksum.From = span.Begin;
        checksum.To = span.End == kOpen ? here : span.End;
      } else if (field.Span.empty()) {
        checksum.From = 0;  // no {BEGIN}: from the start of the write
        checksum.To = here;
      } else {
        return Reason(place, SpanMissing(field.Span));
      }
      // The running total covers all checksums of the write, so many small checksums are also
      // refused once together they exceed the limit.
      checksummed_ += checksum.To - checksum.From;
      if (checksummed_ > kMaxChecksummedBytes) {
        return Reason(place, AppTextF("the checksums of one write may cover %s bytes together at "
                                      "most",
                                      {Number(kMaxChecksummedBytes)}));
      }
      checksums_.push_back(std::move(checksum));
      pending.append(static_cast<std::size_t>(FieldSize(field)), '\0');
      return {};
    }
    case TFieldKind::Length:
      lengths_.push_back({field, place, here, order});
      pending.append(static_cast<std::size_t>(FieldSize(field)), '\0');
      return {};
    // Address and Time fields take no deferred work here.
    case TFieldKind::Address:
    case TFieldKind::Time:
      break;
  }
  return {};
}

AnsiString TWriteFields::Complete(AnsiString& pending) {
  AnsiString reason;
  for (const TDeferred& length : lengths_) {
    const auto found = spans_.find(length.Field.Span);
    std::size_t begin = 0;
    std::size_t end = pending.size();
    if (found != spans_.end()) {
      const std::vector<TSpan>& spans = found->second;
      // The first span that begins after the field, else the last one begun before it.
      auto after =
          std::upper_bound(spans.begin(), spans.end(), length.Order,
                           [](std::size_t order, const TSpan& s) { return order < s.Order; });
      const TSpan& span = after != spans.end() ? *after : *(after - 1);
      begin = span.Begin;
      end = span.End == kOpen ? pending.size() : span.End;
    } else if (!length.Field.Span.empty()) {
      reason = Reason(length.Place, SpanMissing(length.Field.Span));
      break;
    }
    const std::uint64_t value = end - begin;
    // On failure the loop stops, and no checksum is filled.
    if (!FitsField(length.Field, value)) {
      reason = Reason(length.Place, AppTextF("length %s does not fit in this field (at most %s)",
                                             {Number(value), Number(MostOf(length.Field))}));
      break;
    }
    pending.replace(length.Offset, static_cast<std::size_t>(FieldSize(length.Field)),
                    EncodeValue(length.Field, static_cast<std::uint32_t>(value)));
  }
  // Checksums run only after every length succeeded, over the bytes as finally filled.
  if (reason.empty()) {
    for (const TDeferred& checksum : checksums_) {
      const std::string_view bytes =
          std::string_view(pending).substr(checksum.From, checksum.To - checksum.From);
      pending.replace(checksum.Offset, static_cast<std::size_t>(FieldSize(checksum.Field)),
                      EncodeValue(checksum.Field, ChecksumOf(checksum.Field, bytes)));
    }
  }
  // The write ends even on error, so the next Add starts fresh.
  EndWrite();
  return reason;
}

void TWriteFields::EndWrite() {
  // The names let SpanMissing explain a span that began before a pause.
  for (const auto& named : spans_) earlierSpans_.insert(named.first);
  spans_.clear();
  lengths_.clear();
  checksums_.clear();
  order_ = 0;
  checksummed_ = 0;
}
