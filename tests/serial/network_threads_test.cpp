// The component on network ports against a scripted RFC 2217 server on loopback: what goes over
// the wire at the open and at each change, answers that differ from what was asked, control
// requests that get no answer, 0xFF both ways, modem and line notifications as events, purges,
// and a server that closes the connection. (ser2net as the server: tests/tools/network_test.cpp.)
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "serial/CPort.h"
#include "serial/netplatform.h"
#include "serial/telnetcodec.h"

namespace {

using namespace std::chrono_literals;
namespace tn = serial::telnet;

// Values above 127 keep their bit pattern through the cast to char.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// One connection at a time; the server agrees to the COM-PORT-OPTION (unless told not to),
// answers each COM-PORT command through Answer (empty: no answer), and records the data bytes and
// commands it receives.
class ScriptedServer {
 public:
  // By default every COM-PORT command is accepted by echoing its value back under the server's
  // code (code plus kServerOffset); SET-CONTROL with any value other than 1 yields an empty
  // string, so no reply is sent. It is called on the server thread with mutex_ held, and tests
  // replace it before opening the port.
  std::function<std::string(std::uint8_t code, const std::string& value)> Answer =
      [](std::uint8_t code, const std::string& value) {
        if (code == tn::kSetControl && !value.empty() && value[0] != 1) return std::string();
        return tn::ComPortCommand(static_cast<std::uint8_t>(code + tn::kServerOffset), value);
      };

  // Binds loopback with a zero port, so the kernel picks a free one, which getsockname then reads
  // back; the thread starts last, after listen_ and port_ are set.
  ScriptedServer() {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listen_, 4);
    getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // stop_ is set first and shutdown makes the blocked accept fail, so Serve returns; the listening
  // socket is closed only after the join, once no thread uses it.
  ~ScriptedServer() {
    stop_ = true;
    shutdown(listen_, SHUT_RDWR);
    thread_.join();
    close(listen_);
  }

  std::string Name() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }
  // The bytes go out on Serve's next pass, which comes at least every 5 ms because of its poll
  // timeout.
  void SendToClient(const std::string& bytes) {
    std::lock_guard lock(mutex_);
    outbox_ += bytes;
  }
  // Serve's inner loop sees the flag, closes this client, clears the flag and waits in accept for
  // the next connection.
  void CloseConnection() { closeNow_ = true; }
  // Waits until the data received holds count bytes; returns them.
  std::string Data(std::size_t count) {
    std::unique_lock lock(mutex_);
    // Waits at most 3 seconds and returns whatever has arrived, even if it is short, so the
    // caller's comparison fails rather than hangs.
    changed_.wait_for(lock, 3s, [&] { return data_.size() >= count; });
    return data_;
  }
  std::vector<std::string> Commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  void ClearCommands() {
    std::lock_guard lock(mutex_);
    commands_.clear();
  }
  // Read when a client connects, so it has to be set before OpenPort.
  bool agree = true;

 private:
  void Serve() {
    while (!stop_) {
      const int client = accept(listen_, nullptr, nullptr);
      if (client < 0) return;
      // A new parser for each connection, so half a sequence from a closed connection is not
      // carried into the next one.
      tn::TTelnetParser parser;
      // DO COM-PORT, DO and WILL binary, and a DO for option 3; without agree the client gets
      // nothing at all.
      if (agree) {
        const std::string hello = tn::Negotiation(tn::kDo, tn::kOptionComPort) +
                                  tn::Negotiation(tn::kDo, tn::kOptionBinary) +
                                  tn::Negotiation(tn::kWill, tn::kOptionBinary) +
                                  tn::Negotiation(tn::kDo, 3);  // an option the client refuses
        (void)!write(client, hello.data(), hello.size());
      }
      while (!stop_ && !closeNow_) {
        pollfd p{client, POLLIN, 0};
        // The 5 ms timeout lets the loop check stop_ and closeNow_ and flush outbox_ even when the
        // client sends nothing.
        const int n = poll(&p, 1, 5);
        std::string reply;
        if (n > 0) {
          char buffer[4096];
          const ssize_t got = read(client, buffer, sizeof buffer);
          // Zero or an error means the client closed or failed; leaving the loop closes our side.
          if (got <= 0) break;
          std::string data;
          std::vector<tn::TTelnetEvent> events;
          parser.Feed(buffer, static_cast<std::size_t>(got), &data, &events);
          // The lock is held while commands are recorded and answered, so Commands() already holds
          // a command by the time its answer goes out.
          std::lock_guard lock(mutex_);
          data_ += data;
          for (const tn::TTelnetEvent& e : events) {
            if (!e.Subnegotiation) {
              commands_.push_back("neg " + std::to_string(e.Verb) + " " + std::to_string(e.Option));
              continue;
            }
            if (e.Option != tn::kOptionComPort || e.Payload.empty()) continue;
            // The first payload byte is the command code and the rest its value, recorded as "sb
            // code byte byte ...": a speed of 19200 is "sb 1 0 0 75 0" because 75 × 256 = 19200.
            const auto code = static_cast<std::uint8_t>(e.Payload[0]);
            const std::string value = e.Payload.substr(1);
            std::string text = "sb " + std::to_string(code);
            for (char c : value) text += " " + std::to_string(static_cast<std::uint8_t>(c));
            commands_.push_back(text);
            reply += Answer(code, value);
          }
          changed_.notify_all();
        }
        {
          std::lock_guard lock(mutex_);
          reply += outbox_;
          outbox_.clear();
        }
        // Answers go first and queued outbox bytes follow, in a single write.
        if (!reply.empty()) (void)!write(client, reply.data(), reply.size());
      }
      // Reset here so that the next connection is not closed at once.
      closeNow_ = false;
      close(client);
    }
  }

  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> closeNow_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string data_;
  std::string outbox_;
  std::vector<std::string> commands_;
};

// Linear search for an exact match.
bool Has(const std::vector<std::string>& list, const std::string& item) {
  for (const std::string& entry : list) {
    if (entry == item) return true;
  }
  return false;
}

// 19200 is the speed that the first test expects to see at the open.
void Configure(TComPort& port, const std::string& name) {
  port.SetPort(name);
  port.SetBaudRate(br19200);
  port.SetSyncMethod(smNone);  // events on the watch thread
  port.SetReportCountOnly(false);
}

TEST(NetworkPort, OpenSendsTheSettingsAndAChangeSendsOnlyWhatChanged) {
  ScriptedServer server;
  TComPort port;
  Configure(port, server.Name());
  const auto start = std::chrono::steady_clock::now();
  port.OpenPort();
  // The DTR and RTS requests get no answer here: each is taken as done after a short wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  const std::vector<std::string> opened = server.Commands();
  // 251 and 253 are kWill and kDo, as the codec test's bytes show: the client agrees to option 44
  // and to binary both ways, and answers 252 (WONT) to the option 3 that the server offered. "sb 1
  // 0 0 75 0" is 19200 bit/s; the three SET-CONTROL values other than 1 are the ones the default
  // Answer leaves unanswered.
  for (const char* expected :
       {"neg 251 44", "neg 251 0", "neg 253 0", "neg 252 3", "sb 1 0 0 75 0", "sb 2 8", "sb 3 1",
        "sb 4 1", "sb 5 1", "sb 5 6", "sb 5 9", "sb 5 12"}) {
    EXPECT_TRUE(Has(opened, expected)) << expected;
  }
  // Cleared so that only what the two changes send is seen.
  server.ClearCommands();
  port.SetBaudRate(br9600);
  port.SetStopBits(sbTwoStopBits);
  // Unanswered controls are not waited for again, and only the changed values travel.
  const std::vector<std::string> changed = server.Commands();
  // 37 × 256 + 128 = 9600, and "sb 4 2" is two stop bits; nothing else is sent again.
  EXPECT_EQ(changed, (std::vector<std::string>{"sb 1 0 0 37 128", "sb 4 2"}));
  port.ClosePort();
}

TEST(NetworkPort, AnAnswerWithAnotherValueFailsTheSettingWithBothValues) {
  ScriptedServer server;
  server.Answer = [](std::uint8_t code, const std::string& value) {
    std::string kept = value;
    // 0x2580 = 9600, so every speed request is answered with 9600.
    if (code == tn::kSetBaudRate) kept = Bytes({0, 0, 0x25, 0x80});  // keeps 9600
    return tn::ComPortCommand(static_cast<std::uint8_t>(code + tn::kServerOffset), kept);
  };
  TComPort port;
  Configure(port, server.Name());
  try {
    port.OpenPort();
    FAIL() << "opened";
  } catch (const EComPort& e) {
    // Code 7 is the SetCommState text in the error table.
    EXPECT_EQ(e.PortErrorCode, 7);
    EXPECT_EQ(e.Refusal.Setting, "speed");
    EXPECT_EQ(e.Refusal.Asked, "19200");
    EXPECT_EQ(e.Refusal.Got, "9600");
  }
  // A refused setting leaves the port closed.
  EXPECT_FALSE(port.Connected());
  // A later error of the same thread does not pick the refusal up again.
  try {
    port.OpenPort();
  } catch (const EComPort& e) {
    EXPECT_EQ(e.Refusal.Got, "9600");
  }
  // Built directly, not thrown by the component, so no refusal may be attached to it.
  const EComPort other(7, EINVAL);
  EXPECT_TRUE(other.Refusal.Setting.empty());
}

TEST(NetworkPort, DataWithFFArrivesIntactBothWaysAndNotificationsBecomeEvents) {
  ScriptedServer server;
  TComPort port;
  Configure(port, server.Name());
  std::mutex mutex;
  std::condition_variable arrived;
  std::string received;
  int ctsChanges = 0;
  bool cts = false;
  TComErrors errors;
  // With smNone these callbacks run on the watch thread, so each one takes the mutex that the wait
  // below uses.
  port.OnRxBuf = [&](TCustomComPort*, const char* buffer, int count) {
    std::lock_guard lock(mutex);
    received.append(buffer, static_cast<std::size_t>(count));
    arrived.notify_all();
  };
  port.OnCTSChange = [&](TCustomComPort*, bool on) {
    std::lock_guard lock(mutex);
    ++ctsChanges;
    cts = on;
    arrived.notify_all();
  };
  port.OnError = [&](TCustomComPort*, TComErrors e) {
    std::lock_guard lock(mutex);
    errors = errors | e;
    arrived.notify_all();
  };
  port.OpenPort();
  // Four 0xFF bytes, so ten bytes go over the wire, but WriteText reports the six data bytes.
  const std::string frame = Bytes({0xFF, 0x41, 0xFF, 0xFF, 0x00, 0xFF});
  EXPECT_EQ(port.WriteText(frame), 6);
  // The server's parser undoes the doubling, so the data it holds equals the frame.
  EXPECT_EQ(server.Data(6), frame);

  // The doubled FF in the data gives one 0xFF, so three data bytes arrive; code 107 carries CTS
  // with its change bit, and code 106 carries the framing bit that must become ceFrame.
  const std::string wire = Bytes({0x42, 0xFF, 0xFF, 0x43}) +
                           tn::ComPortCommand(107, Bytes({tn::kModemCts | tn::kModemDeltaCts})) +
                           tn::ComPortCommand(106, Bytes({tn::kLineFraming}));
  // The lock is taken before ctsBefore is read and before the bytes are queued, so no callback can
  // change the count between those two steps.
  std::unique_lock lock(mutex);
  const int ctsBefore = ctsChanges;
  server.SendToClient(wire);
  ASSERT_TRUE(arrived.wait_for(lock, 3s, [&] {
    return received.size() >= 3 && ctsChanges > ctsBefore && errors.Contains(ceFrame);
  }));
  EXPECT_EQ(received, Bytes({0x42, 0xFF, 0x43}));
  EXPECT_TRUE(cts);
  lock.unlock();
  // The modem state from the notification is also visible through ReadModemSignals after the
  // callback.
  EXPECT_TRUE(port.ReadModemSignals().Contains(msCTS));
  port.ClosePort();
}

TEST(NetworkPort, AServerThatClosesEndsTheWatchAndFailsTheNextWrite) {
  ScriptedServer server;
  TComPort port;
  Configure(port, server.Name());
  port.OpenPort();
  server.CloseConnection();
  const auto end = std::chrono::steady_clock::now() + 3s;
  // Polls for up to 3 seconds for the watch to notice that the connection is gone.
  while (!port.WatchEnded() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(port.WatchEnded());
  try {
    port.WriteText("A");
    FAIL() << "written";
  } catch (const EComPort& e) {
    // Code 2 is the WriteFile text in the error table, here with EPIPE.
    EXPECT_EQ(e.PortErrorCode, 2);
    EXPECT_EQ(e.SystemErrorCode, EPIPE);
  }
  port.ClosePort();
}

TEST(NetworkPort, AServerWithoutTheComPortOptionIsRefusedAfterItsWait) {
  ScriptedServer server;
  // The server then sends no negotiation, so the client waits for an agreement that never comes.
  server.agree = false;
  TComPort port;
  Configure(port, server.Name());
  const auto start = std::chrono::steady_clock::now();
  try {
    port.OpenPort();
    FAIL() << "opened";
  } catch (const EComPort& e) {
    // Code 1 is the open failure, here with EPROTONOSUPPORT; the time check below bounds that wait
    // at under 4 seconds.
    EXPECT_EQ(e.PortErrorCode, 1);
    EXPECT_EQ(e.SystemErrorCode, EPROTONOSUPPORT);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  // The same server through tcp:// opens, and its line settings are not an error.
  port.SetPort("tcp://" + server.Name().substr(10));
  // A raw connection opens even though this server never negotiates.
  port.OpenPort();
  port.SetBaudRate(br2400);
  EXPECT_EQ(port.WriteText("xyz"), 3);
  EXPECT_EQ(server.Data(3), "xyz");
  port.ClosePort();
}

}  // namespace
