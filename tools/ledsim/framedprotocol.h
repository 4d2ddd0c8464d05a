#pragma once
// The framed sign protocol: every command is one frame that carries an address, a length and a
// CRC, as most controllers sold today frame their commands.
//
// How it works: a frame is STX (0x02), the address (one byte), the length (two bytes, low byte
// first: the number of bytes from the command byte to the end of the data), the command byte, the
// data, CRC-16/MODBUS over address..data (two bytes, low byte first) and ETX (0x03). The reader
// walks what arrived as one piece (a TFrame: several frames when a paced line joined the writes)
// frame by frame: from an STX it reads the length and wants the ETX exactly where the length puts
// it, so 0x02 and 0x03 in the data or the CRC are only data. A frame is applied only when its
// length, CRC and address hold, checked in that order; address 0 is every sign's. A frame that
// fails any check changes nothing, and its note says why ("length 9, frame has 7",
// "CRC 0x1234, expected 0xABCD", "address 5, sign is 1"). Commands: "Q", a row letter and the text
// set a row; "C" clears every row; "B" and a level byte (0..15) set the brightness; "T" and seven
// BCD bytes YY MM DD hh mm ss W (weekday, 0 = Sunday) set the clock; "S" (no data) asks for the
// sign's status. A frame cut off at the end of the piece is refused, never completed by the next
// piece's bytes (a sign's receiver drops a frame that stops for longer than its idle gap). Bytes
// outside frames are noted and ignored. Answers: every frame sent to the sign's own address gets
// one: ACK (06) when it was taken, NAK (15) when its length or CRC failed, its command is unknown
// or its data was refused (a wrong data length, a row the sign lacks, a brightness above 15, a
// wrong clock). A frame for another address or for address 0 (every sign) gets none, nor do bytes
// outside frames, nor a frame cut off before its address. "S" is answered, instead of ACK, with a
// status frame of the same form from the sign's address: 02, address, 03 00, 'S', the brightness
// (0..15), the row count (the look's Rows, else the highest row set so far, 0 before any),
// CRC-16/MODBUS low and high, 03 (ten bytes).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/ledsim/signprotocol.h"

namespace ledsim {

inline constexpr char kStx = 0x02;
inline constexpr char kEtx = 0x03;
inline constexpr char kAck = 0x06;
inline constexpr char kNak = 0x15;
inline constexpr int kEverySign = 0;  // the address every sign takes
// STX, address, two length bytes, two CRC bytes and ETX around the command and data.
inline constexpr std::size_t kFrameOverhead = 7;

// CRC-16/MODBUS (polynomial 0xA001 reflected, initial 0xFFFF, no final XOR) of the bytes.
std::uint16_t Crc16Modbus(std::string_view bytes);

// What the sign sends back for one frame, and a word for the log ("ACK", "NAK", "status").
struct TFramedAnswer {
  std::string Bytes;
  std::string What;
};

// The status frame that answers "S": see above.
std::string StatusFrame(int address, int brightness, int rows);

// Applies every framed command in bytes to state; look.Address is the sign's own address. Returns
// what was refused or not shown, in order (each note's bytes are its whole frame, or the bytes
// outside frames). When answers is given, the answer to each frame that gets one is appended, in
// frame order. Never fails; state only changes through frames that passed their checks.
std::vector<TSignNote> ApplyFramedFrame(const TSignLook& look, std::string_view bytes,
                                        TSignState& state,
                                        std::vector<TFramedAnswer>* answers = nullptr);

}  // namespace ledsim
