#pragma once
// Network port names: "tcp://HOST:PORT" (raw bytes over a TCP connection) and
// "rfc2217://HOST:PORT" (Telnet with the COM-PORT-OPTION, where the line settings travel too).
//
// How it works: a name is a network name when it starts with one of the two schemes (letter case
// ignored). ParseNetworkPortName then takes it apart: HOST is a name, an IPv4 address or an IPv6
// address in brackets ("[::1]"); PORT is a decimal number from 1 to 65535. Nothing else may follow
// the port. A network name that does not parse is refused with what is wrong; it is never tried as
// a device name.
#include "support/ansistring.h"

namespace serial {

enum class TNetScheme { Raw, Rfc2217 };

struct TNetworkPortName {
  TNetScheme Scheme = TNetScheme::Raw;
  AnsiString Host;  // without the brackets of an IPv6 address
  int Port = 0;
};

// True when the name starts with "tcp://" or "rfc2217://" (any letter case).
bool IsNetworkPortName(const AnsiString& name);

// Takes a network name apart; false (out unchanged) when it is not one or does not parse.
bool ParseNetworkPortName(const AnsiString& name, TNetworkPortName* out);

// "HOST:PORT" with an IPv6 address in brackets again, as the operator writes it.
AnsiString NetworkAddressText(const TNetworkPortName& name);

}  // namespace serial
