/*
 * Turns ledsend's arguments into a TOptions and holds the help text. ParseOptions walks the
 * arguments once, looks each long option or short cluster up in kSpecs, takes its value from after
 * "=", from the rest of the cluster or from the next argument, and hands it to Apply, which checks
 * the text and stores it. Once every argument is read, it checks the combinations: one command
 * source, --no-expect alone, and --sweep without conflicting options. Any failure sets error and
 * returns TParse::Usage, except that --help and --version return Run without the combination
 * checks.
 */
#include "tools/ledsend/options.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/replyrule.h"

namespace ledsend {

// Printed whole by LedsendMain for --help; the options it lists are the ones kSpecs names and
// Apply stores, so a change to one belongs in the others too.
const char kUsageText[] =
    "usage: ledsend [options] [COMMAND]\n"
    "Sends a display model's command string to a serial port, byte for byte as the ledtest\n"
    "window does.\n"
    "  -m, --model FILE        display model file, or the bare name of one beside the program\n"
    "                          or in ~/.local/share/ledtest/models; default: the first model\n"
    "  -p, --port NAME         serial port; default: the only port there is (with several,\n"
    "                          ledsend refuses with status 2 and lists them); or a network\n"
    "                          port: tcp://HOST:PORT (raw bytes) or rfc2217://HOST:PORT\n"
    "  -b, --baud N            speed in bit/s; default: the model's first BaudRate entry\n"
    "      --data-bits N       5, 6, 7 or 8 (other numbers mean 8); default: the model's first\n"
    "                          ByteSize entry\n"
    "      --stop-bits TEXT    1, 1.5 (only with 5 data bits) or 2 (other numbers mean 2);\n"
    "                          default: the model's first StopBits entry (compared as text)\n"
    "  -1, --row1 TEXT .. -4, --row4 TEXT\n"
    "                          row texts (UTF-8); default: the model's Default1..Default4\n"
    "  -c, --custom KEY        send the model's [CustomCmd] KEY\n"
    "      --demo PASSES       run the model's [AutoDemo] steps PASSES times (at most\n"
    "                          999999999); 0: until Ctrl-C\n"
    "      --address N         the display's address for {ADDR} (0..255, decimal or 0x..);\n"
    "                          default: the model's Address, else 0\n"
    "      --time \"YYYY-MM-DD hh:mm:ss\"\n"
    "                          the date and time {TIME} writes; default: the local clock\n"
    "      --expect PATTERN    the display's ACK answer, replacing the model's [Reply] Ack:\n"
    "                          byte numbers and 'texts' separated by commas, ? for any\n"
    "                          byte, | between alternatives (\"6|2,?,3\")\n"
    "      --timeout MS        how long to wait for each answer (1..600000); default: the\n"
    "                          model's [Reply] Timeout, else 500\n"
    "      --echo              the line gives back every byte written before the answer\n"
    "      --no-expect         await no answers, whatever the model's [Reply] says\n"
    "      --sweep FROM-TO     send the command (which must hold {ADDR}) once to each address\n"
    "                          FROM..TO (0..255); print those that answered ACK, one a line\n"
    "  -n, --dry-run           open no port; print what would be written (awaits no answer)\n"
    "  -v, --verbose           also print every write and pause, every read (\"read: 06\")\n"
    "                          and every answer on standard error\n"
    "      --list-ports        list the ports, each with what is known about it\n"
    "      --list-models       list the models: file and Name\n"
    "      --list-commands     list the model's custom commands and demonstration steps\n"
    "  -h, --help              show this help\n"
    "      --version           show the version\n"
    "  --                      ends the options (a command string may begin with \"-\")\n"
    "COMMAND                   a command string (UTF-8); default: the model's BtnSndCmd\n"
    "Output lines: \"write: 1b 51 41\" for each write, \"sleep: N\" for each pause; -v on a\n"
    "port adds \"read: 06\" for what the display sent (one line a burst), \"echo: ...\" for\n"
    "the echo set apart from an answer and \"answer: Answer: ACK in 3 ms\" for each answer.\n"
    "A brace field that cannot be read or filled in ends the command with \"ERROR: Command is\n"
    "error!\" followed by the field, its column and what was expected; nothing of that write\n"
    "is sent.\n"
    "Ctrl-C, SIGTERM or SIGHUP: the running pause ends, a write still waiting for the port is\n"
    "stopped (what the port has not sent is not sent), the rest of the command goes out without\n"
    "its pauses, no further demonstration step starts, and the port closes; a second signal\n"
    "stops before the next write. Every write that ended normally has left the port. A wait\n"
    "for an answer runs its course (at most the timeout) after the first signal and ends at\n"
    "the second; a sweep sends to no further address.\n"
    "Ports: the machine's serial ports and the live links of the virtual ports folder\n"
    "($XDG_RUNTIME_DIR/ledtest/ports, else /tmp/ledtest-UID/ports). A link left by a virtual\n"
    "display that has ended is stale: it is not listed and is refused (status 3).\n"
    "A model file that is missing, unreadable, not a regular file or larger than 16 MiB is\n"
    "refused (status 2). A closed or failing standard error does not stop a send; in a dry run\n"
    "a standard output that cannot be written is an error (status 1).\n"
    "Answers: with a rule (the model's [Reply] section or --expect), every write with bytes\n"
    "waits for its answer; an ACK lets the command go on, a NAK, an unexpected answer or no\n"
    "answer in time ends it (a demonstration goes on with its next step) and is told as\n"
    "\"ledsend: write 2 of 'Send Content': Answer: NAK in 3 ms\". In a sweep only refusals\n"
    "are told; address 0 (every display) is sent like the others, and displays that take it\n"
    "silently are not listed for it.\n"
    "Exit status: 0 done (every answer an ACK, or none awaited), 1 ended with a message or an\n"
    "error, 2 usage error, 3 port cannot be configured or opened, 4 an answer was a NAK or\n"
    "unexpected, 5 an answer did not come in time (4 wins when both happened; a sweep: no\n"
    "address answered ACK), 128 + signal when interrupted (130 Ctrl-C, 143 SIGTERM, 129\n"
    "SIGHUP).\n";

namespace {

// One option as both parsers see it: takesValue decides whether the parser takes a value (after
// "=", the rest of a short cluster, or the next argument) or refuses one.
struct TSpec {
  const char* longName;
  char shortName;  // 0: none
  bool takesValue;
};

// Long names are looked up by exact match and short names only where not 0. Apply chooses its
// branch by longName, so an entry without a matching branch there is accepted and has no effect.
constexpr TSpec kSpecs[] = {
    {"model", 'm', true},     {"port", 'p', true},       {"baud", 'b', true},
    {"data-bits", 0, true},   {"stop-bits", 0, true},    {"row1", '1', true},
    {"row2", '2', true},      {"row3", '3', true},       {"row4", '4', true},
    {"custom", 'c', true},    {"demo", 0, true},         {"dry-run", 'n', false},
    {"verbose", 'v', false},  {"help", 'h', false},      {"version", 0, false},
    {"list-ports", 0, false}, {"list-models", 0, false}, {"list-commands", 0, false},
    {"address", 0, true},     {"time", 0, true},         {"expect", 0, true},
    {"timeout", 0, true},     {"no-expect", 0, false},   {"echo", 0, false},
    {"sweep", 0, true},
};

// Only ASCII digits, no sign or space, 1..most characters. Leading zeros count: "0009600" passes
// with most 9. The length bound keeps the later strtol within int, since 9 digits stay below 2^31.
bool AllDigits(const std::string& text, std::size_t most) {
  return !text.empty() && text.size() <= most &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

// A stop-bits text as the window's lists hold it: digits, with at most one point among them.
bool StopBitsText(const std::string& text) {
  // Only the first point splits the text: "1.5" gives "1" and "5". "1.", ".5" and "1.5.0" fail
  // because one side is empty or holds a second point.
  const std::size_t point = text.find('.');
  if (point == std::string::npos) return AllDigits(text, 3);
  return AllDigits(text.substr(0, point), 3) && AllDigits(text.substr(point + 1), 3);
}

// Nine digits at most, so the value is 0..999999999 and cannot overflow; "000000001" is 1, while
// ten characters are refused even when they are zeros.
bool ParsePasses(const std::string& text, long& passes) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  if (text.size() > 9) return false;
  passes = std::strtol(text.c_str(), nullptr, 10);
  return true;
}

// "YYYY-MM-DD hh:mm:ss", every digit present.
bool ParseTime(const std::string& text, TLocalTime& time) {
  // 'd' marks a position that must be a digit and every other character must match itself; sizeof
  // counts the terminator, hence the 19 characters checked.
  static const char kPattern[] = "dddd-dd-dd dd:dd:dd";
  if (text.size() != sizeof(kPattern) - 1) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) return false;
  }
  // Reads a fixed field: the year at 0 (4 digits), month 5, day 8, hour 11, minute 14, second 17
  // (2 digits each).
  const auto number = [&](std::size_t at, std::size_t length) {
    return static_cast<int>(std::strtol(text.substr(at, length).c_str(), nullptr, 10));
  };
  // The pattern only guarantees digits; whether the numbers form a valid moment is left to
  // CivilTime, whose result is the answer.
  return CivilTime(number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2),
                   number(17, 2), time);
}

// "FROM-TO": two addresses as --address takes them, the first not above the second.
bool ParseSweep(const std::string& text, TOptions& options) {
  // The first dash splits the range: "0x10-0x20" gives "0x10" and "0x20". A text with no dash, or
  // a dash first or last ("-5", "5-"), is refused before either side is parsed.
  const std::size_t dash = text.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 == text.size()) return false;
  const std::string fromText = text.substr(0, dash);
  const std::string toText = text.substr(dash + 1);
  const TDisplayAddress from = ParseDisplayAddress(fromText);
  const TDisplayAddress to = ParseDisplayAddress(toText);
  // Both sides must parse cleanly and be in order, so "9-3" is refused. The fields are written
  // only on success.
  if (!from.Bad.empty() || !to.Bad.empty() || from.Value > to.Value) return false;
  options.sweepFrom = from.Value;
  options.sweepTo = to.Value;
  return true;
}

// Checks and stores one option's value; returns false only after setting error. Each option
// assigns its field, so a repeated option keeps its last value, and flags only ever turn on.
bool Apply(const TSpec& spec, const std::string& value, TOptions& options, std::string& error) {
  const std::string_view name = spec.longName;
  if (name == "model") {
    if (value.empty()) {
      error = "--model needs a file name; an empty one was given";
      return false;
    }
    options.model = value;
  } else if (name == "port") {
    options.port = value;
  } else if (name == "baud") {
    if (!AllDigits(value, 9)) {
      error = "--baud needs a speed in bit/s, such as 9600, not '" + value + "'";
      return false;
    }
    options.baud = value;
  } else if (name == "data-bits") {
    if (!AllDigits(value, 2)) {
      error = "--data-bits needs a number of data bits (5, 6, 7 or 8), not '" + value + "'";
      return false;
    }
    options.dataBits = value;
  } else if (name == "stop-bits") {
    if (!StopBitsText(value)) {
      error = "--stop-bits needs 1, 1.5 or 2, not '" + value + "'";
      return false;
    }
    options.stopBits = value;
  } else if (name.substr(0, 3) == "row") {
    options.rows[name[3] - '1'] = value;
  } else if (name == "custom") {
    options.custom = value;
  } else if (name == "demo") {
    long passes = 0;
    if (!ParsePasses(value, passes)) {
      error = "--demo needs a number of passes from 0 (until interrupted) to 999999999, not '" +
              value + "'";
      return false;
    }
    options.demoPasses = passes;
  } else if (name == "address") {
    const TDisplayAddress address = ParseDisplayAddress(value);
    // An empty text is refused even when ParseDisplayAddress reports nothing bad.
    if (!address.Bad.empty() || value.empty()) {
      error = "--address needs a number from 0 to 255 (decimal, or hexadecimal after 0x), not '" +
              value + "'";
      return false;
    }
    options.address = address;
  } else if (name == "time") {
    TLocalTime time;
    if (!ParseTime(value, time)) {
      error = "--time needs a date and time as \"YYYY-MM-DD hh:mm:ss\", not '" + value + "'";
      return false;
    }
    options.time = time;
  } else if (name == "expect") {
    if (value.empty()) {
      error = "--expect needs a pattern of the answer, such as 6 or '6|2,?,3'";
      return false;
    }
    options.expect = value;  // its syntax is checked with the model's reply rule
  } else if (name == "timeout") {
    // At most six digits keeps strtol far from overflow before the range test against the reply
    // rule's limits.
    if (!AllDigits(value, 6) || std::strtol(value.c_str(), nullptr, 10) < kReplyTimeoutMin ||
        std::strtol(value.c_str(), nullptr, 10) > kReplyTimeoutMax) {
      error = "--timeout needs milliseconds from " + std::to_string(kReplyTimeoutMin) + " to " +
              std::to_string(kReplyTimeoutMax) + ", not '" + value + "'";
      return false;
    }
    options.timeoutMs = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
  } else if (name == "no-expect") {
    options.noExpect = true;
  } else if (name == "echo") {
    options.echo = true;
  } else if (name == "sweep") {
    if (!ParseSweep(value, options)) {
      error =
          "--sweep needs a range of addresses FROM-TO from 0 to 255, FROM not above TO "
          "(decimal, or hexadecimal after 0x), not '" +
          value + "'";
      return false;
    }
  } else if (name == "dry-run") {
    options.dryRun = true;
  } else if (name == "verbose") {
    options.verbose = true;
  } else if (name == "list-ports") {
    options.listPorts = true;
  } else if (name == "list-models") {
    options.listModels = true;
  } else if (name == "list-commands") {
    options.listCommands = true;
  } else if (name == "help") {
    options.help = true;
  } else if (name == "version") {
    options.version = true;
  }
  return true;
}

}  // namespace

// Starts at 1, skipping the program's name. A lone "-", any argument not starting with "-", and
// everything after "--" is the COMMAND, and only one may be given.
TParse ParseOptions(int argc, char** argv, TOptions& options, std::string& error) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // size() < 2 makes a bare "-" a command rather than an empty cluster.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      if (options.command) {
        error = "more than one COMMAND given ('" + *options.command + "' and '" + arg + "')";
        return TParse::Usage;
      }
      options.command = arg;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg[1] == '-') {
      // --name or --name=value
      const std::size_t eq = arg.find('=');
      // "--model=x" has eq 7, so name is the 5 characters from 2, "model". With no "=", npos takes
      // the rest.
      const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      const TSpec* spec = nullptr;
      for (const TSpec& s : kSpecs) {
        if (name == s.longName) spec = &s;
      }
      if (!spec) {
        error = "unknown option '" + arg + "'";
        return TParse::Usage;
      }
      std::string value;
      if (spec->takesValue) {
        if (eq != std::string::npos) {
          value = arg.substr(eq + 1);
        } else if (i + 1 < argc) {
          // The next argument is taken whatever it holds, so "--row1 -x" sets row 1 to "-x"
          // instead of reading -x as an option.
          value = argv[++i];
        } else {
          error = "option '--" + name + "' needs a value";
          return TParse::Usage;
        }
      } else if (eq != std::string::npos) {
        error = "option '--" + name + "' takes no value";
        return TParse::Usage;
      }
      if (!Apply(*spec, value, options, error)) return TParse::Usage;
      continue;
    }
    // One or more short options: "-nv", "-mFILE", "-m FILE".
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const TSpec* spec = nullptr;
      for (const TSpec& s : kSpecs) {
        if (s.shortName != 0 && s.shortName == arg[k]) spec = &s;
      }
      if (!spec) {
        error = std::string("unknown option '-") + arg[k] + "'";
        return TParse::Usage;
      }
      std::string value;
      if (spec->takesValue) {
        // The rest of the cluster is the value, so "-m" followed by a file name needs no space;
        // only a bare "-m" at the end reads the next argument.
        if (k + 1 < arg.size()) {
          value = arg.substr(k + 1);
        } else if (i + 1 < argc) {
          value = argv[++i];
        } else {
          error = std::string("option '-") + arg[k] + "' needs a value";
          return TParse::Usage;
        }
        if (!Apply(*spec, value, options, error)) return TParse::Usage;
        // The characters after a value-taking option were its value, so the cluster ends here.
        break;
      }
      // A flag; value stays empty and Apply only sets its field.
      if (!Apply(*spec, value, options, error)) return TParse::Usage;
    }
  }
  // Counts the ways a command was chosen; more than one is refused below, and none leaves the
  // choice to later code.
  const int sources =
      (options.command ? 1 : 0) + (options.custom ? 1 : 0) + (options.demoPasses ? 1 : 0);
  // Help and version skip the combination checks, so "--help --no-expect --echo" still prints the
  // help. Errors found during the loop above still come first.
  if (options.help || options.version) return TParse::Run;
  if (sources > 1) {
    error = "give only one of COMMAND, --custom and --demo";
    return TParse::Usage;
  }
  // --no-expect awaits no answers, so the options that shape an answer would have no effect and
  // are refused with it.
  if (options.noExpect && (options.expect || options.timeoutMs || options.echo)) {
    error = "--no-expect awaits no answer: give it without --expect, --timeout and --echo";
    return TParse::Usage;
  }
  if (options.sweepFrom) {
    // Only the first conflict in this order is reported, even when several apply.
    const char* conflict = options.address      ? "--address (the sweep sets each address)"
                           : options.demoPasses ? "--demo (the sweep sends one command)"
                           : options.dryRun     ? "--dry-run (a dry run awaits no answer)"
                           : options.noExpect   ? "--no-expect (the sweep looks for answers)"
                                                : nullptr;
    if (conflict) {
      error = std::string("--sweep cannot be given with ") + conflict;
      return TParse::Usage;
    }
  }
  return TParse::Run;
}

}  // namespace ledsend
