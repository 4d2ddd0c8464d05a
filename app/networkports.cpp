/*
 * Keeps the recent network ports most recent first and converts them to and from one
 * blank-separated text. Every name must pass serial::ParseNetworkPortName before it is stored,
 * whether it is noted or read back. The list therefore holds only parseable names, each once, and
 * never more than kMostNetworkPorts of them.
 */
#include "app/networkports.h"

#include <algorithm>

#include "app/apptext.h"
#include "serial/netportname.h"

bool NoteNetworkPort(std::vector<AnsiString>& recent, const AnsiString& name) {
  serial::TNetworkPortName parsed;
  if (!serial::ParseNetworkPortName(name, &parsed)) return false;
  // A name that is already first would leave the list unchanged, so false is returned.
  if (!recent.empty() && recent.front() == name) return false;
  // Every copy is removed before the name is inserted, so names stay unique; noting a in [b, a, c]
  // gives [a, b, c].
  recent.erase(std::remove(recent.begin(), recent.end(), name), recent.end());
  recent.insert(recent.begin(), name);
  if (recent.size() > kMostNetworkPorts) recent.resize(kMostNetworkPorts);
  return true;
}

AnsiString JoinNetworkPorts(const std::vector<AnsiString>& recent) {
  AnsiString text;
  for (const AnsiString& name : recent) {
    if (!text.empty()) text += ' ';
    text += name;
  }
  return text;
}

std::vector<AnsiString> SplitNetworkPorts(const AnsiString& text) {
  std::vector<AnsiString> recent;
  std::size_t at = 0;
  // Reading stops at the bound, so later names in a longer text are dropped; repeated blanks give
  // empty pieces, which fail parsing and are skipped.
  while (at < text.size() && recent.size() < kMostNetworkPorts) {
    std::size_t end = text.find(' ', at);
    if (end == AnsiString::npos) end = text.size();
    const AnsiString name = text.substr(at, end - at);
    serial::TNetworkPortName parsed;
    if (serial::ParseNetworkPortName(name, &parsed) &&
        std::find(recent.begin(), recent.end(), name) == recent.end()) {
      recent.push_back(name);
    }
    // After the last name end equals text.size(), so at moves past the end and the loop stops.
    at = end + 1;
  }
  return recent;
}

std::vector<AnsiString> DescribeNetworkPort(const AnsiString& name) {
  serial::TNetworkPortName parsed;
  if (!serial::ParseNetworkPortName(name, &parsed)) return {};
  const AnsiString address = serial::NetworkAddressText(parsed);
  if (parsed.Scheme == serial::TNetScheme::Raw) {
    return {AppTextF("network port: raw bytes over TCP to %s", {address})};
  }
  return {AppTextF("network port: RFC 2217 at %s, the line settings set from here", {address})};
}
