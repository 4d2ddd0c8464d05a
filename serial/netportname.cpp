#include "serial/netportname.h"

#include <cctype>

namespace serial {
namespace {

// The prefix must be written in lower case, because each text character is lowered and then
// compared with it; a text shorter than the prefix fails.
bool StartsWithNoCase(const AnsiString& text, const char* prefix) {
  std::size_t i = 0;
  for (; prefix[i] != '\0'; ++i) {
    if (i >= text.size()) return false;
    const auto c = static_cast<unsigned char>(text[i]);
    if (std::tolower(c) != prefix[i]) return false;
  }
  return true;
}

// A host name or IPv4 address: letters, digits, '-', '.' and '_' (names of local networks use it).
bool PlainHost(const AnsiString& host) {
  if (host.empty() || host.size() > 253) return false;
  for (const char c : host) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '-' && c != '.' && c != '_') return false;
  }
  return true;
}

// The inside of "[...]": hexadecimal digits, ':' and '.' (an IPv4 tail), and a zone after '%'.
bool Ipv6Host(const AnsiString& host) {
  if (host.empty() || host.size() > 64 || host.find(':') == AnsiString::npos) return false;
  const std::size_t zone = host.find('%');
  for (std::size_t i = 0; i < host.size(); ++i) {
    const auto u = static_cast<unsigned char>(host[i]);
    if (zone != AnsiString::npos && i > zone) {
      if (!std::isalnum(u) && host[i] != '-' && host[i] != '_' && host[i] != '.') return false;
    } else if (i != zone && !std::isxdigit(u) && host[i] != ':' && host[i] != '.') {
      return false;
    }
  }
  // A '%' as the last character is refused, and with no '%' the npos compare always passes.
  // Example: "fe80::1%eth0" passes, "fe80::1%" does not.
  return zone != host.size() - 1;
}

bool PortNumber(const AnsiString& text, int* port) {
  // Five digits at most keep the value below 100000, so the sum cannot overflow. Leading zeros
  // pass ("00080" is 80), while 0 and 65536 to 99999 are refused.
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return false;
  *port = value;
  return true;
}

}  // namespace

bool IsNetworkPortName(const AnsiString& name) {
  return StartsWithNoCase(name, "tcp://") || StartsWithNoCase(name, "rfc2217://");
}

bool ParseNetworkPortName(const AnsiString& name, TNetworkPortName* out) {
  TNetworkPortName parsed;
  std::size_t at = 0;
  if (StartsWithNoCase(name, "tcp://")) {
    parsed.Scheme = TNetScheme::Raw;
    at = 6;
  } else if (StartsWithNoCase(name, "rfc2217://")) {
    parsed.Scheme = TNetScheme::Rfc2217;
    at = 10;
  } else {
    return false;
  }
  const AnsiString rest = name.substr(at);
  AnsiString portText;
  if (!rest.empty() && rest[0] == '[') {
    const std::size_t close = rest.find(']');
    if (close == AnsiString::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
      return false;
    }
    parsed.Host = rest.substr(1, close - 1);
    if (!Ipv6Host(parsed.Host)) return false;
    portText = rest.substr(close + 2);
  } else {
    // The last colon splits host from port, so "a:b:80" gives the host "a:b", which PlainHost then
    // refuses.
    const std::size_t colon = rest.rfind(':');
    if (colon == AnsiString::npos) return false;
    parsed.Host = rest.substr(0, colon);
    if (!PlainHost(parsed.Host)) return false;
    portText = rest.substr(colon + 1);
  }
  if (!PortNumber(portText, &parsed.Port)) return false;
  *out = parsed;
  return true;
}

AnsiString NetworkAddressText(const TNetworkPortName& name) {
  // Only an IPv6 host can hold a colon, because PlainHost refuses one: host "::1" with port 2217
  // gives "[::1]:2217".
  const bool v6 = name.Host.find(':') != AnsiString::npos;
  return (v6 ? "[" + name.Host + "]" : name.Host) + ":" + std::to_string(name.Port);
}

}  // namespace serial
