/*
 * Parses one brace field of the command language into a TBraceField and writes the values such
 * fields hold. ReadBraceField takes the text from "{" to the first "}" and matches the name before
 * the first ":" against kNames without letter case. It hands the arguments to ReadArguments, which
 * fills the field for each kind through ReadOptions, ReadCrcModel or ReadTimeFormat. Every check
 * returns a translated reason as text, and an empty text means success, so a reason travels back
 * unchanged into TBraceResult. FieldSize, FitsField and EncodeValue then size, check and write a
 * checksum or length value as the parsed options say.
 */
#include "app/bracefield.h"

#include <optional>
#include <vector>

#include "app/apptext.h"
#include "app/clockfield.h"
#include "support/codepage.h"
#include "support/textrules.h"

namespace {

constexpr std::size_t kShownFieldBytes = 40;
constexpr std::size_t kMaxSpanName = 32;
// Ten digits hold any std::uint32_t value that EncodeValue writes, up to 4294967295.
constexpr int kMaxDecimalDigits = 10;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

AnsiString Upper(std::string_view text) { return UpperAscii(AnsiString(text)); }

// The names, upper case, and what each reads.
enum class TName {
  Begin,
  End,
  Sum8,
  Sum16,
  Xor8,
  Lrc8,
  Modbus,
  CcittFalse,
  Xmodem,
  Arc,
  Crc32,
  Crc,
  Len8,
  Len16,
  Addr,
  Time
};

struct TNameEntry {
  const char* Name;
  TName Id;
};

constexpr TNameEntry kNames[] = {
    {"BEGIN", TName::Begin},         {"END", TName::End},
    {"SUM8", TName::Sum8},           {"SUM16", TName::Sum16},
    {"XOR8", TName::Xor8},           {"LRC8", TName::Lrc8},
    {"CRC16/MODBUS", TName::Modbus}, {"CRC16/CCITT-FALSE", TName::CcittFalse},
    {"CRC16/XMODEM", TName::Xmodem}, {"CRC16/ARC", TName::Arc},
    {"CRC32", TName::Crc32},         {"CRC", TName::Crc},
    {"LEN8", TName::Len8},           {"LEN16", TName::Len16},
    {"ADDR", TName::Addr},           {"TIME", TName::Time},
};
// Must equal the longest entry of kNames: NameOf refuses longer names outright, and ReadBraceField
// looks for the ":" only within this many bytes plus one.
constexpr std::size_t kLongestName = 17;  // CRC16/CCITT-FALSE

std::optional<TName> NameOf(std::string_view name) {
  // A longer text cannot be a name, so it is refused before Upper copies it.
  if (name.size() > kLongestName) return std::nullopt;
  const AnsiString upper = Upper(name);
  // Names are compared whole, so "CRC" never matches the front of "CRC32".
  for (const TNameEntry& entry : kNames) {
    if (upper == entry.Name) return entry.Id;
  }
  return std::nullopt;
}

// A letters-only text that the old rule drops whole: no "SLEEP" in it (that would start a pause).
bool IsMistypedName(std::string_view inner) {
  if (inner.empty()) return false;
  for (const char c : inner) {
    if (!IsLetter(c)) return false;
  }
  // Examples: "ADRR" counts as a mistyped name; "H1" (it has a digit) and "SLEEPX" (it holds
  // SLEEP) do not, so their "{" stays dropped.
  return Upper(inner).find("SLEEP") == AnsiString::npos;
}

// Always returns at least one part: "" gives one empty part, "a::b" gives "a", "" and "b", and a
// trailing ":" gives an empty last part, which ReadOptions and IsSpanName then refuse.
std::vector<std::string_view> SplitArguments(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t colon = text.find(':');
    // When colon is npos, substr takes the rest of the text as the last part.
    parts.push_back(text.substr(0, colon));
    if (colon == std::string_view::npos) return parts;
    text.remove_prefix(colon + 1);
  }
}

bool IsSpanName(std::string_view text) {
  if (text.empty() || text.size() > kMaxSpanName || !IsLetter(text[0])) return false;
  for (const char c : text) {
    if (!IsLetter(c) && !IsDigit(c) && c != '_' && c != '-') return false;
  }
  const AnsiString upper = Upper(text);
  // The option words are refused as span names, so "{SUM8:DEC}", where DEC is not allowed, is
  // reported as an unknown option rather than read as a span called DEC.
  return upper != "BE" && upper != "LE" && upper != "HEX" && upper != "DEC";
}

// A CRC parameter: decimal, or hexadecimal after "0x"; false beyond 32 bits.
bool ReadModelNumber(std::string_view text, std::uint32_t& value) {
  int base = 10;
  // Needs more than two characters, so a bare "0x" stays decimal and fails on the "x".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  std::uint64_t v = 0;
  for (const char c : text) {
    int digit = -1;
    if (IsDigit(c)) {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    }
    if (digit < 0) return false;
    v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    // Checked after every digit: v is at most 0xFFFFFFFF before each step, so v * 16 + 15 cannot
    // overflow 64 bits. "4294967296" fails on its last digit; "0x1F" gives 31.
    if (v > 0xFFFFFFFFu) return false;
  }
  value = static_cast<std::uint32_t>(v);
  return true;
}

// Accepts TRUE or FALSE in any letter case; on anything else value is left untouched and false
// comes back.
bool ReadBool(std::string_view text, bool& value) {
  const AnsiString upper = Upper(text);
  if (upper == "TRUE") {
    value = true;
    return true;
  }
  if (upper == "FALSE") {
    value = false;
    return true;
  }
  return false;
}

AnsiString Quoted(std::string_view text) { return "'" + ShownField(text) + "'"; }

// Reads the options of a checksum (allowDecimal false) or a length field into field. Returns the
// reason for the first one that cannot be taken, or an empty text.
AnsiString ReadOptions(const std::vector<std::string_view>& options, bool allowDecimal,
                       TBraceField& field) {
  // These flags record each option the first time it is seen, so that a repeat can be reported and
  // combinations checked after the loop.
  bool orderGiven = false;
  bool spanGiven = false;
  bool hex = false;
  bool dec = false;
  int digits = 0;
  const AnsiString expected =
      allowDecimal ? AppText("a span name, BE, LE, HEX, DEC and its number of digits")
                   : AppText("a span name, BE, LE or HEX");
  for (const std::string_view option : options) {
    if (option.empty())
      return AppText("an argument is empty (two ':' in a row, or ':' before '}')");
    const AnsiString upper = Upper(option);
    if (upper == "BE" || upper == "LE") {
      if (orderGiven) return AppText("the byte order is given twice");
      orderGiven = true;
      // The byte order goes into field at once; if a later option fails, the field is left half
      // filled, and ReadBraceField then marks the result an Error.
      field.LittleEndian = upper == "LE";
    } else if (upper == "HEX") {
      if (hex) return AppTextF("option %s is given twice", {"HEX"});
      hex = true;
    } else if (allowDecimal && upper == "DEC") {
      if (dec) return AppTextF("option %s is given twice", {"DEC"});
      dec = true;
    } else if (allowDecimal && IsDigit(option[0])) {
      // digits is 0 until a count is taken, and a taken count is at least 1, so 0 marks that no
      // count was given.
      if (digits != 0) return AppText("the number of digits is given twice");
      if (option.size() > 2 || !IsDigit(option.back())) {
        return AppTextF("number of digits %s: expected 1 to %s",
                        {Quoted(option), IntToText(kMaxDecimalDigits)});
      }
      digits = TextToIntOr(AnsiString(option), 0);
      if (digits < 1 || digits > kMaxDecimalDigits) {
        return AppTextF("number of digits %s: expected 1 to %s",
                        {Quoted(option), IntToText(kMaxDecimalDigits)});
      }
    } else if (IsSpanName(option)) {
      if (spanGiven) return AppTextF("two span names are given: %s", {Quoted(option)});
      spanGiven = true;
      field.Span = upper;
    } else {
      return AppTextF("unknown option %s; expected %s", {Quoted(option), expected});
    }
  }
  // Combinations are checked only after every option is read, so the order does not matter:
  // "{LEN8:3:DEC}" and "{LEN8:DEC:3}" both give three decimal digits.
  if (hex && dec) return AppText("HEX and DEC cannot be used together");
  if (dec && digits == 0) return AppText("DEC needs its number of digits (for example DEC:4)");
  if (!dec && digits != 0) return AppText("a number of digits needs DEC (for example DEC:4)");
  if (dec && orderGiven) return AppText("decimal digits have no byte order (BE or LE)");
  field.Digits = hex ? TDigits::Hex : dec ? TDigits::Dec : TDigits::Binary;
  field.DecimalDigits = digits;
  return {};
}

// {CRC:width:poly:init:refin:refout:xorout}: the six model values at the front of args.
AnsiString ReadCrcModel(const std::vector<std::string_view>& args, TCrcModel& model) {
  // The six model values come first; options, if any, follow from index 6.
  if (args.size() < 6) {
    return AppText(
        "CRC needs width:poly:init:refin:refout:xorout (for example "
        "CRC:16:0x1021:0xFFFF:false:false:0x0000)");
  }
  // Compared as text, so "016" or "0x10" is refused even though ReadModelNumber would read them.
  if (args[0] != "8" && args[0] != "16" && args[0] != "32") {
    return AppTextF("CRC width %s: expected 8, 16 or 32", {Quoted(args[0])});
  }
  model.Width = TextToIntOr(AnsiString(args[0]), 16);
  const char* const names[] = {"poly", "init", "xorout"};
  std::uint32_t* const values[] = {&model.Poly, &model.Init, &model.XorOut};
  // poly, init and xorout sit at args 1, 2 and 5; refin and refout at 3 and 4 are read as booleans
  // below.
  const std::size_t at[] = {1, 2, 5};
  for (int i = 0; i < 3; ++i) {
    if (!ReadModelNumber(args[at[i]], *values[i])) {
      return AppTextF(
          "CRC %s %s: expected a number (decimal, or hexadecimal after 0x) of at most "
          "32 bits",
          {names[i], Quoted(args[at[i]])});
    }
    const std::uint32_t mask =
        model.Width == 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << model.Width) - 1;
    if ((*values[i] & ~mask) != 0) {
      return AppTextF("CRC %s %s is wider than the CRC width of %s bits",
                      {names[i], Quoted(args[at[i]]), AnsiString(args[0])});
    }
  }
  if (!ReadBool(args[3], model.RefIn)) {
    return AppTextF("CRC %s %s: expected true or false", {"refin", Quoted(args[3])});
  }
  if (!ReadBool(args[4], model.RefOut)) {
    return AppTextF("CRC %s %s: expected true or false", {"refout", Quoted(args[4])});
  }
  return {};
}

AnsiString ReadTimeFormat(std::string_view rest, TBraceField& field) {
  // rest: everything after "TIME:".
  if (rest.size() >= 4 && Upper(rest.substr(0, 4)) == "BCD:") {
    field.Bcd = true;
    rest.remove_prefix(4);
  }
  // The format is stored even when it is refused; the result is then marked an Error by the
  // caller.
  field.Format = AnsiString(rest);
  if (HasClockPart(field.Format)) return {};
  return AppTextF(
      "TIME format %s has nothing to write: it holds none of YYYY, YY, MM, DD, hh, "
      "mm, ss, W",
      {Quoted(rest)});
}

// Reads the arguments of a known field; returns the reason when they are wrong.
AnsiString ReadArguments(TName name, std::string_view argumentText, bool hasArguments,
                         TBraceField& field) {
  std::vector<std::string_view> args;
  // Without a ":" args stays empty; with one, "{BEGIN:}" gives one empty argument, which is
  // refused as a span name.
  if (hasArguments) args = SplitArguments(argumentText);
  switch (name) {
    case TName::Begin:
    case TName::End:
      field.Kind = name == TName::Begin ? TFieldKind::Begin : TFieldKind::End;
      if (args.size() > 1) return AppText("a span mark takes one span name at most");
      if (args.size() == 1) {
        if (!IsSpanName(args[0])) {
          return AppTextF(
              "span name %s: expected a letter, then letters, digits, '_' or '-' "
              "(at most 32; not BE, LE, HEX or DEC)",
              {Quoted(args[0])});
        }
        field.Span = Upper(args[0]);
      }
      return {};
    case TName::Sum8:
    case TName::Sum16:
    case TName::Xor8:
    case TName::Lrc8:
      field.Kind = TFieldKind::Checksum;
      field.Checksum = name == TName::Sum8    ? TChecksumKind::Sum8
                       : name == TName::Sum16 ? TChecksumKind::Sum16
                       : name == TName::Xor8  ? TChecksumKind::Xor8
                                              : TChecksumKind::Lrc8;
      // SUM16 writes two bytes; the other simple checksums write one.
      field.ValueBytes = name == TName::Sum16 ? 2 : 1;
      return ReadOptions(args, false, field);
    case TName::Modbus:
    case TName::CcittFalse:
    case TName::Xmodem:
    case TName::Arc:
    case TName::Crc32:
      field.Kind = TFieldKind::Checksum;
      field.Checksum = TChecksumKind::Crc;
      field.NamedCrc = true;
      field.Named = name == TName::Modbus       ? TNamedCrc::Modbus
                    : name == TName::CcittFalse ? TNamedCrc::CcittFalse
                    : name == TName::Xmodem     ? TNamedCrc::Xmodem
                    : name == TName::Arc        ? TNamedCrc::Arc
                                                : TNamedCrc::Crc32;
      // The width comes from the catalogue model: 16 bits give two bytes, CRC32 gives four.
      field.Crc = ModelOf(field.Named);
      field.ValueBytes = field.Crc.Width / 8;
      return ReadOptions(args, false, field);
    case TName::Crc: {
      field.Kind = TFieldKind::Checksum;
      field.Checksum = TChecksumKind::Crc;
      if (AnsiString reason = ReadCrcModel(args, field.Crc); !reason.empty()) return reason;
      field.ValueBytes = field.Crc.Width / 8;
      // ReadCrcModel has already required at least six arguments, so args.begin() + 6 is in range;
      // nothing after the model leaves the options empty.
      return ReadOptions({args.begin() + 6, args.end()}, false, field);
    }
    case TName::Len8:
    case TName::Len16:
      field.Kind = TFieldKind::Length;
      field.ValueBytes = name == TName::Len8 ? 1 : 2;
      return ReadOptions(args, true, field);
    case TName::Addr:
      field.Kind = TFieldKind::Address;
      // Without an option the address keeps its default form, Byte.
      if (args.size() > 1) return AppText("ADDR takes one option at most: HEX2, DEC2 or DEC3");
      if (args.size() == 1) {
        const AnsiString upper = Upper(args[0]);
        if (upper == "HEX2") {
          field.Address = TAddressForm::Hex2;
        } else if (upper == "DEC2") {
          field.Address = TAddressForm::Dec2;
        } else if (upper == "DEC3") {
          field.Address = TAddressForm::Dec3;
        } else {
          return AppTextF("ADDR option %s: expected HEX2, DEC2 or DEC3", {Quoted(args[0])});
        }
      }
      return {};
    case TName::Time:
      field.Kind = TFieldKind::Time;
      if (!hasArguments) return AppText("TIME needs a format (for example TIME:hh:mm:ss)");
      // TIME is not split on ":": the whole argument text is the format, so "hh:mm:ss" keeps its
      // colons.
      return ReadTimeFormat(argumentText, field);
  }
  // Reached only for a TName the switch does not list; every enumerator is handled above.
  return {};
}

}  // namespace

AnsiString ShownField(std::string_view text) {
  if (text.size() <= kShownFieldBytes) return AnsiString(text);
  std::size_t cut = 0;
  // Walks one character at a time. A lead byte with a byte after it counts as two, and the walk
  // stops before any character that would pass 40 bytes. Example: 39 single bytes followed by a
  // double-byte character give 39 bytes and then "...".
  while (cut < kShownFieldBytes) {
    const std::size_t step =
        IsLeadByte(static_cast<unsigned char>(text[cut])) && cut + 1 < text.size() ? 2 : 1;
    if (cut + step > kShownFieldBytes) break;
    cut += step;
  }
  return AnsiString(text.substr(0, cut)) + "...";
}

AnsiString SpanNameText(const AnsiString& span) {
  return span.empty() ? AppText("the unnamed span") : AppTextF("span %s", {span});
}

TBraceResult ReadBraceField(std::string_view text, std::size_t closeAt) {
  TBraceResult result;
  // Without a "}" inside text there is no field, and the default result, NoField, comes back.
  if (closeAt == std::string_view::npos || closeAt >= text.size()) return result;
  // text[0] is the "{", so inner is what stands between it and the "}".
  const std::string_view inner = text.substr(1, closeAt - 1);
  // A name is short: the ":" after it is looked for only that far, so that a long text between
  // braces costs nothing when it is no field.
  const std::size_t colon = inner.substr(0, kLongestName + 1).find(':');
  // A colon beyond the searched window gives npos, so name becomes all of inner, which is longer
  // than any name.
  const std::string_view name = inner.substr(0, colon);
  const std::optional<TName> id = NameOf(name);
  if (!id) {
    if (!IsMistypedName(inner)) return result;  // no field: the "{" is dropped
    result.Read = TBraceRead::Error;
    result.Text = ShownField(text.substr(0, closeAt + 1));
    result.Reason = AppTextF("there is no field named %s", {ShownField(inner)});
    return result;
  }
  // From here the name is known, so Text is filled for any reason that follows.
  result.Text = ShownField(text.substr(0, closeAt + 1));
  // The length limit applies only to known names. Example: 300 bytes of "SUM8:..." give "the field
  // is 300 bytes long; a field holds at most 255".
  if (inner.size() > kMaxFieldBytes) {
    result.Read = TBraceRead::Error;
    result.Reason = AppTextF("the field is %s bytes long; a field holds at most %s",
                             {IntToText(static_cast<std::int32_t>(inner.size())),
                              IntToText(static_cast<std::int32_t>(kMaxFieldBytes))});
    return result;
  }
  const bool hasArguments = colon != std::string_view::npos;
  const std::string_view arguments = hasArguments ? inner.substr(colon + 1) : std::string_view();
  result.Reason = ReadArguments(*id, arguments, hasArguments, result.Field);
  // Read follows from the reason alone: an empty reason means the field was read.
  result.Read = result.Reason.empty() ? TBraceRead::Field : TBraceRead::Error;
  return result;
}

// HEX writes two digits per byte, so LEN16:HEX takes 4; DEC writes DecimalDigits; binary writes
// ValueBytes.
int FieldSize(const TBraceField& field) {
  switch (field.Digits) {
    case TDigits::Hex:
      return 2 * field.ValueBytes;
    case TDigits::Dec:
      return field.DecimalDigits;
    case TDigits::Binary:
      break;
  }
  return field.ValueBytes;
}

bool FitsField(const TBraceField& field, std::uint64_t value) {
  if (field.Digits == TDigits::Dec) {
    std::uint64_t limit = 1;
    // DecimalDigits is at most 10, so the limit, at most 10^10, fits in 64 bits.
    for (int i = 0; i < field.DecimalDigits; ++i) limit *= 10;
    if (value >= limit) return false;
  }
  // Both limits must hold: LEN8:DEC:3 has room for 300 in three digits but still refuses it,
  // because 300 does not fit one byte.
  return field.ValueBytes >= 4 || value < (std::uint64_t{1} << (8 * field.ValueBytes));
}

AnsiString EncodeValue(const TBraceField& field, std::uint32_t value) {
  AnsiString out;
  if (field.Digits == TDigits::Dec) {
    // The digits are zero-filled first, then written from the right until value is used up: DEC:4
    // with 42 gives "0042".
    out.assign(static_cast<std::size_t>(field.DecimalDigits), '0');
    for (std::size_t i = out.size(); i > 0 && value != 0; --i) {
      out[i - 1] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    return out;
  }
  AnsiString bytes;
  // Bytes are built most significant first: SUM16 with 0x1234 gives 0x12 0x34, reversed to 0x34
  // 0x12 for LE.
  for (int i = field.ValueBytes - 1; i >= 0; --i) {
    bytes += static_cast<char>((value >> (8 * i)) & 0xFFu);
  }
  if (field.LittleEndian) bytes.assign(bytes.rbegin(), bytes.rend());
  if (field.Digits == TDigits::Binary) return bytes;
  static const char kHex[] = "0123456789ABCDEF";
  // HEX writes the bytes in their chosen order, each as its high then its low nibble: LE with
  // 0x1234 gives "3412".
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
  return out;
}
