#pragma once
// The network ports (tcp://HOST:PORT, rfc2217://HOST:PORT; serial/netportname.h) that the window
// opened before: kept most recent first, at most kMostNetworkPorts of them, remembered between runs
// as one text, and described for the "Ports:" list.
//
// How it works: NoteNetworkPort moves a name to the front (adding it when new, dropping the oldest
// beyond the bound); the remembered text is the names separated by blanks, which no network name
// holds. Reading it back keeps only well-formed network names, each once. Nothing here raises.
#include <vector>

#include "support/ansistring.h"

inline constexpr std::size_t kMostNetworkPorts = 8;

// Moves name to the front of recent; false (recent unchanged) when name is no well-formed network
// port name or already first.
bool NoteNetworkPort(std::vector<AnsiString>& recent, const AnsiString& name);

AnsiString JoinNetworkPorts(const std::vector<AnsiString>& recent);
std::vector<AnsiString> SplitNetworkPorts(const AnsiString& text);

// What a network port is, one fact a line (GBK, in the operator's language); empty for a name
// that is no network port name.
std::vector<AnsiString> DescribeNetworkPort(const AnsiString& name);
