// The pieces of network ports that need no connection: port names taken apart, and the Telnet
// layer's bytes on the wire both ways.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/netportname.h"
#include "serial/telnetcodec.h"

namespace {

using serial::TNetScheme;
using serial::TNetworkPortName;
namespace tn = serial::telnet;

// One row of the name table: the name, what IsNetworkPortName must say, whether parsing must
// succeed, and the scheme, host and port that are only compared for rows that parse.
struct NameCase {
  std::string name;
  bool network;  // IsNetworkPortName
  bool parses;
  // Rejected rows keep these defaults; they are never compared because the loop skips to the next
  // row.
  TNetScheme scheme = TNetScheme::Raw;
  std::string host;
  int port = 0;
};

TEST(NetworkPortName, SchemesHostsAndPortsAreTakenApartAndBadOnesRefused) {
  // The rows show the rules: a name with a scheme and "://" counts as a network name even when the
  // rest is bad, the scheme is matched without regard to case, the port must be 1 to 65535 and all
  // digits, and an IPv6 host (with an optional nonempty zone) needs brackets, which are not kept
  // in Host. The last row is built with length 14 so that its NUL byte is part of the name.
  const std::vector<NameCase> cases = {
      {"tcp://127.0.0.1:7000", true, true, TNetScheme::Raw, "127.0.0.1", 7000},
      {"RFC2217://adapter.local:2217", true, true, TNetScheme::Rfc2217, "adapter.local", 2217},
      {"rfc2217://[::1]:65535", true, true, TNetScheme::Rfc2217, "::1", 65535},
      {"tcp://[fe80::1%eth0]:1", true, true, TNetScheme::Raw, "fe80::1%eth0", 1},
      {"tcp://host_name-2:80", true, true, TNetScheme::Raw, "host_name-2", 80},
      {"/dev/ttyUSB0", false, false, TNetScheme::Raw, "", 0},
      {"tcp:/x:1", false, false, TNetScheme::Raw, "", 0},
      {"tcp://", true, false, TNetScheme::Raw, "", 0},
      {"tcp://host", true, false, TNetScheme::Raw, "", 0},
      {"tcp://host:", true, false, TNetScheme::Raw, "", 0},
      {"tcp://:7000", true, false, TNetScheme::Raw, "", 0},
      {"tcp://host:0", true, false, TNetScheme::Raw, "", 0},
      {"tcp://host:65536", true, false, TNetScheme::Raw, "", 0},
      {"tcp://host:123456", true, false, TNetScheme::Raw, "", 0},
      {"tcp://host:70x", true, false, TNetScheme::Raw, "", 0},
      {"tcp://host:+70", true, false, TNetScheme::Raw, "", 0},
      {"tcp://ho st:70", true, false, TNetScheme::Raw, "", 0},
      {"tcp://host:70/path", true, false, TNetScheme::Raw, "", 0},
      {"tcp://::1:70", true, false, TNetScheme::Raw, "", 0},
      {"tcp://[::1]70", true, false, TNetScheme::Raw, "", 0},
      {"tcp://[::1:70", true, false, TNetScheme::Raw, "", 0},
      {"tcp://[1.2.3.4]:70", true, false, TNetScheme::Raw, "", 0},
      {"tcp://[::1%]:70", true, false, TNetScheme::Raw, "", 0},
      {std::string("tcp://ho\0st:70", 14), true, false, TNetScheme::Raw, "", 0},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(serial::IsNetworkPortName(c.name), c.network);
    TNetworkPortName parsed;
    // -7 marks the output, so a failed parse can be shown to leave the record untouched.
    parsed.Port = -7;
    // ASSERT ends the whole test on a mismatch rather than comparing fields of a record that was
    // or wasn't filled.
    ASSERT_EQ(serial::ParseNetworkPortName(c.name, &parsed), c.parses);
    if (!c.parses) {
      EXPECT_EQ(parsed.Port, -7);  // unchanged
      continue;
    }
    EXPECT_EQ(parsed.Scheme, c.scheme);
    EXPECT_EQ(parsed.Host, c.host);
    EXPECT_EQ(parsed.Port, c.port);
    // The address as the operator writes it parses to the same again.
    TNetworkPortName again;
    ASSERT_TRUE(
        serial::ParseNetworkPortName("tcp://" + serial::NetworkAddressText(parsed), &again));
    EXPECT_EQ(again.Host, parsed.Host);
    EXPECT_EQ(again.Port, parsed.Port);
  }
}

// Values above 127 become negative chars through the cast but keep their bit pattern, so 0xFF
// compares equal to '\xff' in the wire strings.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Each of the three 0xFF in the five-byte frame becomes two on the wire, giving eight bytes; 0x41
// and 0x00 pass unchanged.
TEST(TelnetCodec, EveryFFIsDoubledOnTheWayOutAndInACommandsValue) {
  std::string wire;
  const std::string frame = Bytes({0x41, 0xFF, 0xFF, 0x00, 0xFF});
  tn::AppendEscaped(frame.data(), frame.size(), &wire);
  EXPECT_EQ(wire, Bytes({0x41, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF}));
  // 65535 bit/s: its value holds two 0xFF.
  EXPECT_EQ(tn::ComPortCommand(tn::kSetBaudRate, Bytes({0, 0, 0xFF, 0xFF})),
            Bytes({255, 250, 44, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 255, 240}));
  // A negotiation is just three bytes: IAC, the verb and the option.
  EXPECT_EQ(tn::Negotiation(tn::kWill, tn::kOptionComPort), Bytes({255, 251, 44}));
}

// One parser row: the input bytes, the data bytes that must come out, and the events in their
// order.
struct ParseCase {
  std::string name;
  std::string wire;
  std::string data;
  std::vector<tn::TTelnetEvent> events;
};

// A plain negotiation event: Subnegotiation is left at its default and Payload stays empty, as the
// parser gives them for DO, DONT, WILL and WONT.
tn::TTelnetEvent Negotiation(std::uint8_t verb, std::uint8_t option) {
  tn::TTelnetEvent e;
  e.Verb = verb;
  e.Option = option;
  return e;
}

// Subnegotiation events carry kSb as their verb together with the option and the payload, with its
// doubled FF bytes undone.
tn::TTelnetEvent Sub(std::uint8_t option, const std::string& payload) {
  tn::TTelnetEvent e;
  e.Subnegotiation = true;
  e.Verb = tn::kSb;
  e.Option = option;
  e.Payload = payload;
  return e;
}

TEST(TelnetCodec, TheParserSeparatesDataNegotiationsAndSubnegotiationsInAnySplit) {
  // One byte past kMostPayload, so the limit is exceeded by exactly one.
  const std::string longPayload(tn::TTelnetParser::kMostPayload + 1, 'x');
  // A command inside a subnegotiation ends it without an event, yet that command itself is still
  // reported; a stray SE with no open subnegotiation adds nothing, and the data after it still
  // passes.
  const std::vector<ParseCase> cases = {
      {"plain data", std::string("AB\r\n\x00", 5), std::string("AB\r\n\x00", 5), {}},
      {"doubled FF is one data byte", Bytes({0x41, 255, 255, 0x42}), Bytes({0x41, 0xFF, 0x42}), {}},
      {"negotiations",
       Bytes({255, 253, 44, 0x41, 255, 251, 0, 255, 254, 3}),
       "A",
       {Negotiation(tn::kDo, 44), Negotiation(tn::kWill, 0), Negotiation(tn::kDont, 3)}},
      {"answer with a doubled FF in its value",
       Bytes({255, 250, 44, 101, 0, 0, 255, 255, 255, 255, 255, 240, 0x43}),
       "C",
       {Sub(44, Bytes({101, 0, 0, 0xFF, 0xFF}))}},
      {"commands without an option are dropped", Bytes({0x41, 255, 241, 255, 249, 0x42}), "AB", {}},
      {"a subnegotiation broken by a command ends without an event",
       Bytes({255, 250, 44, 107, 255, 253, 1, 0x44}),
       "D",
       {Negotiation(tn::kDo, 1)}},
      {"a payload too long is dropped whole",
       Bytes({255, 250, 44}) + longPayload + Bytes({255, 240, 0x45}),
       "E",
       {}},
      {"a stray SE is nothing", Bytes({255, 240, 0x46}), "F", {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole, and in every split into two feeds: the parser keeps its state between them.
    for (std::size_t split = 0; split <= c.wire.size(); ++split) {
      // A fresh parser for each split, so no state carries from one run to the next.
      tn::TTelnetParser parser;
      std::string data;
      std::vector<tn::TTelnetEvent> events;
      parser.Feed(c.wire.data(), split, &data, &events);
      parser.Feed(c.wire.data() + split, c.wire.size() - split, &data, &events);
      EXPECT_EQ(data, c.data) << "split " << split;
      // ASSERT so the loop below never indexes past the end of either event list.
      ASSERT_EQ(events.size(), c.events.size()) << "split " << split;
      for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].Subnegotiation, c.events[i].Subnegotiation);
        EXPECT_EQ(events[i].Verb, c.events[i].Verb);
        EXPECT_EQ(events[i].Option, c.events[i].Option);
        EXPECT_EQ(events[i].Payload, c.events[i].Payload);
      }
    }
  }
}

}  // namespace
