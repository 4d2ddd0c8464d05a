#pragma once
// A sign behind a serial device server, for the tests of network ports: a real ledsim on its
// pseudo-terminal (9600 8N1, reporting what arrives at another speed) and Debian's ser2net in the
// foreground in front of it, with two connections on loopback ports that were free: one speaking
// RFC 2217 (telnet(rfc2217) accepter) and one passing raw bytes (tcp accepter). Both are ended by
// the rig. Also: free loopback ports, and a listener that accepts and never says a word.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runprogram.h"

namespace testtools {

// Where ser2net is, or empty when it is not installed.
inline std::string Ser2netProgram() {
  for (const char* path : {"/usr/sbin/ser2net", "/usr/bin/ser2net"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return std::string();
}

// A loopback TCP port that nothing listened on a moment ago.
inline int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

// True when a socket listens on 127.0.0.1:port (read from /proc/net/tcp, without connecting: a
// probe connection would make ser2net open and close the sign's port).
inline bool Listening(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (local == wanted && state == "0A") return true;
  }
  return false;
}

// A loopback listener; with accepting, a thread takes each connection and keeps it without a word
// (a server that does not speak RFC 2217). Without it, the backlog fills and further connects get
// no answer at all.
class TSilentServer {
 public:
  explicit TSilentServer(bool accepting) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 0) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    if (accepting) {
      thread_ = std::thread([this] {
        while (!stop_) {
          pollfd ready{fd_, POLLIN, 0};
          if (poll(&ready, 1, 20) <= 0) continue;
          const int client = accept(fd_, nullptr, nullptr);
          if (client < 0) return;
          clients_.push_back(client);
        }
      });
    }
  }
  ~TSilentServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    if (thread_.joinable()) thread_.join();
    for (const int client : clients_) close(client);
    for (const int filler : fillers_) close(filler);
  }
  TSilentServer(const TSilentServer&) = delete;
  TSilentServer& operator=(const TSilentServer&) = delete;

  // Fills the backlog of a listener that does not accept, so that the next connect hangs.
  void FillBacklog() {
    for (int i = 0; i < 4; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(port_));
      (void)connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers_.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // An accepting server turns silent: the connections it took end (end of stream at the client)
  // and the next connect hangs.
  void StopAccepting() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (const int client : clients_) close(client);
    clients_.clear();
    FillBacklog();
  }
  int Port() const { return port_; }

 private:
  std::atomic<bool> stop_{false};
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::vector<int> clients_;
  std::vector<int> fillers_;
};

class TSer2netRig {
 public:
  // env: the environment of ledsim (its virtual ports folder); folder: where files go.
  TSer2netRig(const std::vector<std::string>& env, const std::string& folder)
      : env_(env), folder_(folder) {}
  ~TSer2netRig() { StopServer(); }
  TSer2netRig(const TSer2netRig&) = delete;
  TSer2netRig& operator=(const TSer2netRig&) = delete;

  // Starts ledsim and ser2net; false (with why) when either does not come up within seconds.
  bool Start(std::string* why) {
    sign_ = std::make_unique<TProcess>(
        std::string(LEDTEST_BIN_DIR) + "/ledsim",
        std::vector<std::string>{"--headless", "--sign", "--baud", "9600", "--name", "sign"}, env_,
        folder_, "ledsim");
    const std::string link = folder_ + "/ledtest/ports/sign";
    if (!WaitForPath(link, std::chrono::seconds(10))) {
      *why = "ledsim did not publish its port";
      return false;
    }
    std::error_code error;
    pty_ = std::filesystem::read_symlink(link, error).string();
    if (error || pty_.empty()) {
      *why = "cannot read the link " + link;
      return false;
    }
    rfc2217Port_ = FreeLoopbackPort();
    rawPort_ = FreeLoopbackPort();
    while (rawPort_ == rfc2217Port_) rawPort_ = FreeLoopbackPort();
    return StartServer(why);
  }

  // Starts ser2net again (after StopServer) on the same ports.
  bool StartServer(std::string* why) {
    const std::string config = folder_ + "/ser2net.yaml";
    std::ofstream out(config);
    out << "connection: &sign-rfc2217\n"
        << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << rfc2217Port_ << "\n"
        << "  connector: serialdev," << pty_ << ",9600n81,local\n"
        << "connection: &sign-raw\n"
        << "  accepter: tcp,127.0.0.1," << rawPort_ << "\n"
        << "  connector: serialdev," << pty_ << ",9600n81,local\n";
    out.close();
    server_ = std::make_unique<TProcess>(Ser2netProgram(),
                                         std::vector<std::string>{"-n", "-d", "-c", config}, env_,
                                         folder_, "ser2net");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(Listening(rfc2217Port_) && Listening(rawPort_))) {
      if (std::chrono::steady_clock::now() > end) {
        *why = "ser2net did not listen: " + ReadFile(folder_ + "/ser2net.err");
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // Ends ser2net with a signal (SIGKILL: as a device server that loses power).
  void StopServer(int signal = SIGTERM) {
    if (!server_) return;
    server_->Signal(signal);
    server_->WaitFor(std::chrono::seconds(10));
    server_.reset();
  }

  // Waits (at most timeout) until no process holds the sign's line open: ser2net lets it go a
  // moment after a connection ends, and takes no new connection to it before.
  bool WaitLineFree(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      bool held = false;
      std::error_code error;
      for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        std::error_code fdError;
        for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fdError)) {
          std::error_code linkError;
          if (std::filesystem::read_symlink(fd.path(), linkError).string() == pty_) held = true;
        }
        if (held) break;
      }
      if (!held) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  std::string Rfc2217Name() const { return "rfc2217://127.0.0.1:" + std::to_string(rfc2217Port_); }
  std::string RawName() const { return "tcp://127.0.0.1:" + std::to_string(rawPort_); }
  int Rfc2217Port() const { return rfc2217Port_; }
  TProcess& Sign() { return *sign_; }

  // Waits until ledsim has printed at least frames frames (at most timeout).
  bool WaitForFrames(std::size_t frames, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (Frames(sign_->Output()).size() < frames) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // Ends ledsim and gives everything it printed.
  std::string StopSign() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the idle gap ends a frame
    StopServer();
    sign_->Signal(SIGTERM);
    return sign_->Wait().out;
  }

  // The frame lines of ledsim's output.
  static std::vector<std::string> Frames(const std::string& out) {
    std::vector<std::string> frames;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line[0] == '#') frames.push_back(line);
    }
    return frames;
  }
  static std::string Hex(const std::string& frame) {
    const auto at = frame.find("hex=");
    const auto end = frame.find(" text=");
    return at == std::string::npos ? std::string() : frame.substr(at + 4, end - at - 4);
  }
  static double GapMs(const std::string& frame) {
    std::smatch m;
    static const std::regex gap("gap=([0-9.]+)");
    return std::regex_search(frame, m, gap) ? std::stod(m[1]) : -1;
  }

 private:
  std::vector<std::string> env_;
  std::string folder_;
  std::unique_ptr<TProcess> sign_;
  std::unique_ptr<TProcess> server_;
  std::string pty_;
  int rfc2217Port_ = 0;
  int rawPort_ = 0;
};

}  // namespace testtools
