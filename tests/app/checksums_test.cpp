/*
 * Checks the CRC and simple checksum routines. CRC models, given explicitly or by name, must
 * reproduce the catalogue check values over "123456789". Every model must also agree with a
 * bit-by-bit reference over many lengths and start offsets. The file further covers empty input,
 * models that are refused, and a table of sum, XOR and LRC results. BitByBit is an independent
 * recomputation of the model, so any difference from TCrc points at TCrc.
 */
#include "app/checksums.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kCheck = "123456789";

struct CatalogueCase {
  const char* name;
  TCrcModel model;
  std::uint32_t check;  // the catalogue's check value over "123456789"
};

// The named algorithms first (through their shared tables), then other members of the catalogue
// that exercise the other shapes of the model: width 8, reflected 32-bit with another poly, and
// refin differing from refout (values from a plain bit-by-bit computation).
const CatalogueCase kCatalogue[] = {
    {"CRC-16/MODBUS", {16, 0x8005, 0xFFFF, true, true, 0}, 0x4B37},
    {"CRC-16/CCITT-FALSE", {16, 0x1021, 0xFFFF, false, false, 0}, 0x29B1},
    {"CRC-16/XMODEM", {16, 0x1021, 0, false, false, 0}, 0x31C3},
    {"CRC-16/ARC", {16, 0x8005, 0, true, true, 0}, 0xBB3D},
    {"CRC-32", {32, 0x04C11DB7, 0xFFFFFFFF, true, true, 0xFFFFFFFF}, 0xCBF43926},
    {"CRC-8", {8, 0x07, 0, false, false, 0}, 0xF4},
    {"CRC-8/MAXIM", {8, 0x31, 0, true, true, 0}, 0xA1},
    {"CRC-32C", {32, 0x1EDC6F41, 0xFFFFFFFF, true, true, 0xFFFFFFFF}, 0xE3069283},
    {"CRC-32/BZIP2", {32, 0x04C11DB7, 0xFFFFFFFF, false, false, 0xFFFFFFFF}, 0xFC891918},
    {"refin false, refout true", {16, 0x1021, 0, false, true, 0}, 0xC38C},
    {"refin true, refout false", {16, 0x1021, 0, true, false, 0}, 0x9184},
};

// Each model must both pass CrcModelProblem and give its check value; a model that fails
// validation still gets its CRC compared.
TEST(Crc, CatalogueCheckValuesOverTheNineDigits) {
  for (const CatalogueCase& c : kCatalogue) {
    EXPECT_TRUE(CrcModelProblem(c.model).empty()) << c.name;
    EXPECT_EQ(TCrc(c.model).Of(kCheck), c.check) << c.name;
  }
  const std::pair<TNamedCrc, std::uint32_t> named[] = {{TNamedCrc::Modbus, 0x4B37},
                                                       {TNamedCrc::CcittFalse, 0x29B1},
                                                       {TNamedCrc::Xmodem, 0x31C3},
                                                       {TNamedCrc::Arc, 0xBB3D},
                                                       {TNamedCrc::Crc32, 0xCBF43926}};
  for (const auto& [crc, check] : named) {
    EXPECT_EQ(NamedCrc(crc).Of(kCheck), check) << static_cast<int>(crc);
  }
}

// The CRC bit by bit, as the model defines it: every length and alignment of the four-byte steps
// and their tail must give what this gives.
std::uint32_t BitByBit(const TCrcModel& m, const std::string& bytes) {
  // Reverses the low width bits of v, for example reflect(0x01, 8) = 0x80.
  const auto reflect = [](std::uint32_t v, int width) {
    std::uint32_t r = 0;
    for (int i = 0; i < width; ++i, v >>= 1) r = (r << 1) | (v & 1u);
    return r;
  };
  // The 64-bit arithmetic keeps width 32 from shifting out: top is 0x80000000 and mask is
  // 0xFFFFFFFF, while width 8 gives 0x80 and 0xFF.
  const std::uint64_t top = std::uint64_t{1} << (m.Width - 1);
  const std::uint64_t mask = (top << 1) - 1;
  std::uint64_t reg = m.Init;
  for (const char c : bytes) {
    std::uint32_t b = static_cast<std::uint8_t>(c);
    if (m.RefIn) b = reflect(b, 8);
    // The byte enters the register's top 8 bits; for width 8 the shift is zero.
    reg ^= std::uint64_t{b} << (m.Width - 8);
    // Each step shifts the top bit out and XORs in the poly when that bit was set; the mask keeps
    // the register at width bits.
    for (int bit = 0; bit < 8; ++bit)
      reg = ((reg & top) != 0 ? (reg << 1) ^ m.Poly : reg << 1) & mask;
  }
  // Output reflection comes before xorout, as the model defines it.
  std::uint32_t out = static_cast<std::uint32_t>(reg);
  if (m.RefOut) out = reflect(out, m.Width);
  return out ^ m.XorOut;
}

TEST(Crc, EveryLengthAndOffsetAgreesWithTheBitByBitDefinition) {
  std::string bytes;
  std::uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed gives the same 64 bytes on every run,
  // keeping the high byte of each state.
  for (int i = 0; i < 64; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes += static_cast<char>(seed >> 24);
  }
  for (const CatalogueCase& c : kCatalogue) {
    const TCrc crc(c.model);
    // Start offsets 0 to 3 and every length up to byte 20 cover each alignment and each tail
    // length.
    for (std::size_t from = 0; from < 4; ++from) {
      for (std::size_t length = 0; from + length <= 20; ++length) {
        const std::string piece = bytes.substr(from, length);
        ASSERT_EQ(crc.Of(piece), BitByBit(c.model, piece))
            << c.name << " " << from << "+" << length;
      }
    }
    EXPECT_EQ(crc.Of(bytes), BitByBit(c.model, bytes)) << c.name;
  }
}

TEST(Crc, NothingGivesInitThroughTheOutputSteps) {
  // No bytes leave init untouched: MODBUS gives 0xFFFF, and CRC-32's all-ones init, reflected and
  // XORed with all ones, gives 0.
  EXPECT_EQ(NamedCrc(TNamedCrc::Modbus).Of(""), 0xFFFFu);
  EXPECT_EQ(NamedCrc(TNamedCrc::Crc32).Of(""), 0u);
  // Bytes above 0x7F are taken unsigned.
  EXPECT_EQ(NamedCrc(TNamedCrc::Modbus).Of("\xff"), 0x00FFu);
}

TEST(Crc, ModelProblems) {
  // Refused: width 12, a poly above 8 bits, an init above 16 bits, and an xorout above 16 bits.
  EXPECT_FALSE(CrcModelProblem({12, 0x80F, 0, false, false, 0}).empty());
  EXPECT_FALSE(CrcModelProblem({8, 0x107, 0, false, false, 0}).empty());
  EXPECT_FALSE(CrcModelProblem({16, 0x1021, 0x10000, false, false, 0}).empty());
  EXPECT_FALSE(CrcModelProblem({16, 0x1021, 0, false, false, 0x1FFFF}).empty());
  // All-ones values at width 32 are in range and accepted.
  EXPECT_TRUE(CrcModelProblem({32, 0xFFFFFFFF, 0xFFFFFFFF, true, false, 0xFFFFFFFF}).empty());
}

TEST(SimpleChecksums, SumXorAndLrcTable) {
  struct Row {
    std::string bytes;
    std::uint8_t sum8;
    std::uint16_t sum16;
    std::uint8_t xor8;
    std::uint8_t lrc8;
  };
  const Row rows[] = {
      {"", 0x00, 0x0000, 0x00, 0x00},
      {"\x01\x02\x03", 0x06, 0x0006, 0x00, 0xFA},
      {kCheck, 0xDD, 0x01DD, 0x31, 0x23},
      {std::string(300, '\xff'), 0xD4, 0x2AD4, 0x00, 0x2C},  // carries beyond 8 and 16 bits
      {std::string(258, '\xff'), 0xFE, 0x00FE, 0x00, 0x02},
      {std::string(1, '\0'), 0x00, 0x0000, 0x00, 0x00},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Sum8(r.bytes), r.sum8) << r.bytes.size();
    EXPECT_EQ(Sum16(r.bytes), r.sum16) << r.bytes.size();
    EXPECT_EQ(Xor8(r.bytes), r.xor8) << r.bytes.size();
    EXPECT_EQ(Lrc8(r.bytes), r.lrc8) << r.bytes.size();
    // The LRC is the two's complement of Sum8, so the two add to 0 modulo 256.
    EXPECT_EQ(static_cast<std::uint8_t>(Sum8(r.bytes) + Lrc8(r.bytes)), 0);
  }
}

}  // namespace
