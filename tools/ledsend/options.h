#pragma once
// ledsend's command line: the options of the interface, parsed without side effects.
#include <optional>
#include <string>

#include "app/displayaddress.h"
#include "support/localclock.h"

namespace ledsend {

struct TOptions {
  std::string model;                       // -m; empty: the first model beside the program
  std::optional<std::string> port;         // -p; default: the only port there is
  std::optional<std::string> baud;         // -b
  std::optional<std::string> dataBits;     // --data-bits
  std::optional<std::string> stopBits;     // --stop-bits
  std::optional<std::string> rows[4];      // -1 .. -4, UTF-8 as given
  std::optional<std::string> custom;       // -c
  std::optional<long> demoPasses;          // --demo; 0: until interrupted
  std::optional<std::string> command;      // COMMAND, UTF-8 as given
  std::optional<TDisplayAddress> address;  // --address; default: the model's Address
  std::optional<TLocalTime> time;          // --time; default: the clock
  std::optional<std::string> expect;       // --expect: the Ack pattern, UTF-8 as given
  std::optional<int> timeoutMs;            // --timeout
  bool noExpect = false;                   // --no-expect: no answer is awaited
  bool echo = false;                       // --echo
  std::optional<int> sweepFrom;            // --sweep FROM-TO
  int sweepTo = 0;
  bool dryRun = false;
  bool verbose = false;
  bool listPorts = false;     // --list-ports
  bool listModels = false;    // --list-models
  bool listCommands = false;  // --list-commands
  bool help = false;
  bool version = false;
};

enum class TParse { Run, Usage };

// Parses argv. On TParse::Usage, error holds the message (without the program name).
TParse ParseOptions(int argc, char** argv, TOptions& options, std::string& error);

extern const char kUsageText[];

}  // namespace ledsend
