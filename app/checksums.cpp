/*
 * Builds table-driven CRCs from parametric models and computes the simple checksums. The TCrc
 * constructor fills four 256-entry tables from the model once, and Of then runs the register over
 * the bytes with them, keeping every model's register in 32 bits. ModelOf and NamedCrc index
 * static arrays by the TNamedCrc value.
 */
#include "app/checksums.h"

namespace {

std::uint32_t MaskOf(int width) {
  return width >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << width) - 1;
}

// Reverses the low width bits and drops any above them: Reflect(0x8005, 16) is 0xA001.
std::uint32_t Reflect(std::uint32_t value, int width) {
  std::uint32_t reflected = 0;
  for (int i = 0; i < width; ++i) {
    reflected = (reflected << 1) | (value & 1u);
    value >>= 1;
  }
  return reflected;
}

}  // namespace

// Returns English literals, or an empty view when the model can be used.
std::string_view CrcModelProblem(const TCrcModel& model) {
  if (model.Width != 8 && model.Width != 16 && model.Width != 32) {
    return "CRC width must be 8, 16 or 32";
  }
  const std::uint32_t mask = MaskOf(model.Width);
  if ((model.Poly & ~mask) != 0) return "poly is wider than the CRC width";
  if ((model.Init & ~mask) != 0) return "init is wider than the CRC width";
  if ((model.XorOut & ~mask) != 0) return "xorout is wider than the CRC width";
  return {};
}

TCrc::TCrc(const TCrcModel& model) : model_(model), mask_(MaskOf(model.Width)) {
  // A width outside 8..32 would make the shifts below meaningless; CrcModelProblem refuses it
  // before, this only keeps an unchecked model harmless.
  if (model_.Width < 8 || model_.Width > 32) model_.Width = 8;
  // Recomputed because the width may just have been replaced.
  mask_ = MaskOf(model_.Width);
  const int width = model_.Width;
  const std::uint32_t poly = model_.Poly & mask_;
  auto& first = tables_[0];
  if (model_.RefIn) {
    // For a reflected model the poly is reflected too, and each bit leaves the register at bit 0.
    const std::uint32_t reflectedPoly = Reflect(poly, width);
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
      std::uint32_t r = byte;
      for (int bit = 0; bit < 8; ++bit) r = (r & 1u) != 0 ? (r >> 1) ^ reflectedPoly : r >> 1;
      first[byte] = r;
    }
    // Table k is table k-1 followed by one more zero byte, which is what the four look-ups per
    // step in Of rely on.
    for (std::size_t k = 1; k < tables_.size(); ++k) {
      for (std::size_t byte = 0; byte < 256; ++byte) {
        const std::uint32_t r = tables_[k - 1][byte];
        tables_[k][byte] = (r >> 8) ^ first[r & 0xFFu];
      }
    }
  } else {
    // For a model that is not reflected, the poly sits at the top of 32 bits so that widths 8, 16
    // and 32 share the same shifts; for width 16, 0x1021 becomes 0x10210000.
    const std::uint32_t topPoly = poly << (32 - width);
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
      std::uint32_t r = byte << 24;
      for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) != 0 ? (r << 1) ^ topPoly : r << 1;
      first[byte] = r;
    }
    for (std::size_t k = 1; k < tables_.size(); ++k) {
      for (std::size_t byte = 0; byte < 256; ++byte) {
        const std::uint32_t r = tables_[k - 1][byte];
        tables_[k][byte] = (r << 8) ^ first[r >> 24];
      }
    }
  }
}

std::uint32_t TCrc::Of(std::string_view bytes) const {
  const int width = model_.Width;
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t n = bytes.size();
  const auto& t0 = tables_[0];
  const auto& t1 = tables_[1];
  const auto& t2 = tables_[2];
  const auto& t3 = tables_[3];
  // Init is masked to Width bits and, for a reflected model, reflected into the low bits.
  std::uint32_t reg = model_.Init & mask_;
  if (model_.RefIn) {
    reg = Reflect(reg, width);
    for (; n >= 4; n -= 4, p += 4) {
      // A reflected register takes the four bytes in little-endian order, so the first byte meets
      // the lowest bits, and t3 handles that byte because three more bytes follow it.
      reg ^= std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
             std::uint32_t{p[3]} << 24;
      reg = t3[reg & 0xFFu] ^ t2[(reg >> 8) & 0xFFu] ^ t1[(reg >> 16) & 0xFFu] ^ t0[reg >> 24];
    }
    for (; n > 0; --n, ++p) reg = (reg >> 8) ^ t0[(reg ^ *p) & 0xFFu];
    if (!model_.RefOut) reg = Reflect(reg, width);
  } else {
    // The register moves to the top of 32 bits; at the end it shifts back down by the same amount.
    reg <<= 32 - width;
    for (; n >= 4; n -= 4, p += 4) {
      reg ^= std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
             std::uint32_t{p[3]};
      reg = t3[reg >> 24] ^ t2[(reg >> 16) & 0xFFu] ^ t1[(reg >> 8) & 0xFFu] ^ t0[reg & 0xFFu];
    }
    for (; n > 0; --n, ++p) reg = (reg << 8) ^ t0[(reg >> 24) ^ *p];
    reg >>= 32 - width;
    if (model_.RefOut) reg = Reflect(reg, width);
  }
  // xorout is applied after any final reflection, and the mask keeps only Width bits.
  return (reg ^ model_.XorOut) & mask_;
}

const TCrcModel& ModelOf(TNamedCrc crc) {
  static const TCrcModel kModels[] = {
      {16, 0x8005, 0xFFFF, true, true, 0},                   // CRC-16/MODBUS
      {16, 0x1021, 0xFFFF, false, false, 0},                 // CRC-16/CCITT-FALSE
      {16, 0x1021, 0x0000, false, false, 0},                 // CRC-16/XMODEM
      {16, 0x8005, 0x0000, true, true, 0},                   // CRC-16/ARC
      {32, 0x04C11DB7, 0xFFFFFFFF, true, true, 0xFFFFFFFF},  // CRC-32 (ISO-HDLC)
  };
  // Indexed by the enumerator's value, so kModels must stay in TNamedCrc's order.
  return kModels[static_cast<int>(crc)];
}

const TCrc& NamedCrc(TNamedCrc crc) {
  // A function-local static, built on the first call; its entries follow TNamedCrc's order, as
  // kModels does.
  static const TCrc kCrcs[] = {TCrc(ModelOf(TNamedCrc::Modbus)),
                               TCrc(ModelOf(TNamedCrc::CcittFalse)),
                               TCrc(ModelOf(TNamedCrc::Xmodem)), TCrc(ModelOf(TNamedCrc::Arc)),
                               TCrc(ModelOf(TNamedCrc::Crc32))};
  return kCrcs[static_cast<int>(crc)];
}

std::uint8_t Sum8(std::string_view bytes) { return static_cast<std::uint8_t>(Sum16(bytes)); }

std::uint16_t Sum16(std::string_view bytes) {
  // The sum is kept in 32 bits; a wrap there leaves its low 16 bits correct.
  std::uint32_t sum = 0;
  for (const char c : bytes) sum += static_cast<std::uint8_t>(c);
  return static_cast<std::uint16_t>(sum);
}

std::uint8_t Xor8(std::string_view bytes) {
  std::uint8_t x = 0;
  for (const char c : bytes) x ^= static_cast<std::uint8_t>(c);
  return x;
}

std::uint8_t Lrc8(std::string_view bytes) {
  // Example: bytes 0x01 0x02 sum to 3, so LRC8 is 0xFD; a sum of 0 gives 0x100, which the cast
  // turns into 0.
  return static_cast<std::uint8_t>(0x100u - Sum8(bytes));
}
