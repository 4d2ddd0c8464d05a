#pragma once
// Checksums and CRCs over a run of bytes, for the checksum fields of the command language
// (app/bracefield.h).
//
// How it works: a CRC is described by the usual parametric model (width, poly, init, refin,
// refout, xorout). TCrc turns a model into tables once and then reads four bytes per step with
// four table look-ups ("slicing by four": table k holds what a byte does to the register when k
// more bytes follow it), and the last one to three bytes with one look-up each. A reflected model
// (refin) keeps its register reflected in the low bits and shifts right; any other keeps it at
// the top of 32 bits (so widths 8 and 16 use the same steps as 32) and shifts left. refout
// differing from refin reflects the register at the end; xorout is applied last. The named
// algorithms are this model with the catalogue's parameters; their tables are built on first use.
// The simple checksums (SUM8, SUM16, XOR8, LRC8) are plain loops.
//
// Nothing here raises or fails: a model is checked by CrcModelProblem before a TCrc is made from
// it, and a TCrc made from an unchecked model still computes something without reading outside
// its table.
#include <array>
#include <cstdint>
#include <string_view>

struct TCrcModel {
  int Width = 16;  // 8, 16 or 32
  std::uint32_t Poly = 0;
  std::uint32_t Init = 0;
  bool RefIn = false;
  bool RefOut = false;
  std::uint32_t XorOut = 0;
};

// Empty when the model can be computed; otherwise what is wrong with it ("width 12: CRC width must
// be 8, 16 or 32", "poly 0x1FFFF is wider than 16 bits", ...), in English.
std::string_view CrcModelProblem(const TCrcModel& model);

class TCrc {
 public:
  explicit TCrc(const TCrcModel& model);
  // The CRC of bytes (in the low Width bits).
  std::uint32_t Of(std::string_view bytes) const;
  int Width() const { return model_.Width; }

 private:
  TCrcModel model_;
  std::uint32_t mask_;
  std::array<std::array<std::uint32_t, 256>, 4> tables_{};
};

// The named algorithms: CRC-16/MODBUS, CRC-16/CCITT-FALSE, CRC-16/XMODEM, CRC-16/ARC and CRC-32
// (ISO-HDLC).
enum class TNamedCrc { Modbus, CcittFalse, Xmodem, Arc, Crc32 };
const TCrcModel& ModelOf(TNamedCrc crc);
// The shared table-driven computation of a named algorithm (built on first use, thread-safe).
const TCrc& NamedCrc(TNamedCrc crc);

// The low eight bits of the sum of the bytes.
std::uint8_t Sum8(std::string_view bytes);
// The low sixteen bits of the sum of the bytes.
std::uint16_t Sum16(std::string_view bytes);
// All bytes combined by exclusive or.
std::uint8_t Xor8(std::string_view bytes);
// The longitudinal redundancy check: the two's complement of Sum8 (Sum8 + LRC8 = 0 mod 256).
std::uint8_t Lrc8(std::string_view bytes);
