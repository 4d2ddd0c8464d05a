// Any bytes as what a network adapter sends, and as a port name. Checks the Telnet parser: the
// same data and events whether the bytes come whole or split in two, never more data than bytes,
// no payload above its bound, and escaped data coming back unchanged without events. Checks the
// port name parser: a name it takes is a network name with a port in range whose address text
// parses to the same host and port.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "serial/netportname.h"
#include "serial/telnetcodec.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

namespace tn = serial::telnet;

void Parse(const std::string& wire, std::size_t split, std::string* data,
           std::vector<tn::TTelnetEvent>* events) {
  tn::TTelnetParser parser;
  parser.Feed(wire.data(), split, data, events);
  parser.Feed(wire.data() + split, wire.size() - split, data, events);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(bytes), size);

  std::string whole;
  std::vector<tn::TTelnetEvent> wholeEvents;
  Parse(input, input.size(), &whole, &wholeEvents);
  Check(whole.size() <= input.size());
  for (const tn::TTelnetEvent& e : wholeEvents) {
    Check(e.Payload.size() <= tn::TTelnetParser::kMostPayload);
    Check(e.Subnegotiation ? e.Verb == tn::kSb : (e.Verb >= tn::kWill && e.Verb <= tn::kDont));
  }
  const std::size_t split = size == 0 ? 0 : bytes[0] % (size + 1);
  std::string parts;
  std::vector<tn::TTelnetEvent> partEvents;
  Parse(input, split, &parts, &partEvents);
  Check(parts == whole);
  Check(partEvents.size() == wholeEvents.size());
  for (std::size_t i = 0; i < partEvents.size(); ++i) {
    Check(partEvents[i].Option == wholeEvents[i].Option);
    Check(partEvents[i].Payload == wholeEvents[i].Payload);
  }

  std::string escaped;
  tn::AppendEscaped(input.data(), input.size(), &escaped);
  std::string back;
  std::vector<tn::TTelnetEvent> none;
  Parse(escaped, split, &back, &none);
  Check(back == input && none.empty());

  serial::TNetworkPortName name;
  if (serial::ParseNetworkPortName(input, &name)) {
    Check(serial::IsNetworkPortName(input));
    Check(name.Port >= 1 && name.Port <= 65535 && !name.Host.empty());
    serial::TNetworkPortName again;
    Check(serial::ParseNetworkPortName("rfc2217://" + serial::NetworkAddressText(name), &again));
    Check(again.Host == name.Host && again.Port == name.Port);
  }
  return 0;
}
