#pragma once
// The virtual display's end of the line: a pseudo-terminal published as a virtual port.
//
// How it works: openpty gives a master (read here) and a slave (the "serial device" a sender
// opens). The slave is set raw and then closed, so that a sender's exclusive open is released
// with its last close; its path is published as a symbolic link in the virtual ports folder,
// where port discovery finds it, beside a lock file held while it runs (app/virtuallinks.h).
// Receive() reads the master until stopped: while no sender has the slave open the master reports a
// hang-up, so it then waits for the slave to be opened or written (inotify: the hang-up can outlast
// the open by a moment, and the first write must still wake the reader at once) instead of
// spinning. Arrival times are taken the moment poll reports input.
// The way back: Send() queues bytes (an answer) to go out at a given time and echo sends every byte
// read straight back; the receiving loop itself writes them to the master when they are due, so
// the port is written from one thread only and a slow reader never blocks the receiving. What
// waits is bounded (kMaxQueuedBytes; more is dropped and counted), and is dropped when the sender
// closes the port (nobody is left to read it) or the master refuses a write.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/virtuallinks.h"
#include "tools/ledsim/framesplitter.h"

namespace ledsim {

class TSimPort {
 public:
  TSimPort() = default;
  ~TSimPort();  // removes the link and closes the pty
  TSimPort(const TSimPort&) = delete;
  TSimPort& operator=(const TSimPort&) = delete;

  // Opens the pty and publishes it as folder/name. An empty name picks "ledsim", "ledsim2", ...
  // (the first one not held by a live link). A name whose lock another virtual display holds is in
  // use. A link of that name is replaced when it is stale (its lock file was free, or it points
  // to a missing device), in one step (a rename over it), so the name never goes missing; a link
  // without a lock file to an existing device was published by hand and is in use. When in use:
  // false and Error() says why.
  bool Open(const std::string& folder, const std::string& name);
  // Removes the link (only if it still points to our pty). Safe to call twice and from the end of
  // the program; not async-signal-safe (signal handlers only wake the receiver).
  void Unpublish();

  const std::string& LinkPath() const { return linkPath_; }
  const std::string& DevicePath() const { return devicePath_; }
  const std::string& Error() const { return error_; }
  // The names Open skipped because something else lies where their link or lock file goes (a
  // pipe named like a lock file, a folder named like a link), one line each naming it.
  const std::vector<std::string>& Skipped() const { return skipped_; }

  // At most this many bytes wait to be written back.
  static constexpr std::size_t kMaxQueuedBytes = 64 * 1024;

  // Sends every byte read straight back before anything else is done with it, as a half-duplex
  // RS-485 adapter does. Set before Receive().
  void SetEcho(bool echo) { echo_ = echo; }
  // Queues bytes to be written at dueNs (precisesleep::NowNs() time; the past: at once), after
  // whatever is due earlier or at the same time. Only from onFrame (the receiving thread). Bytes
  // beyond kMaxQueuedBytes are dropped and counted in DroppedBytes().
  void Send(std::string bytes, std::int64_t dueNs);
  std::size_t DroppedBytes() const { return dropped_; }

  // Reads until stopFd becomes readable. Every closed frame goes to onFrame (on this thread), with
  // the sender's line settings as they were at its first byte. An open frame is flushed when the
  // sender closes the port and when the loop ends. characterNs above 0 takes the bytes at the pace
  // of a line with that character time (the sender's writes then meet a receiver of that speed;
  // a frame ends once the line has been idle for the gap).
  void Receive(std::int64_t idleGapNs, int stopFd,
               const std::function<void(const TFrame&)>& onFrame, std::int64_t characterNs = 0);

 private:
  int master_ = -1;
  TLinkLock lock_;
  std::string linkPath_;
  std::string devicePath_;
  std::string error_;
  std::vector<std::string> skipped_;
  bool echo_ = false;
  std::multimap<std::int64_t, std::string> outgoing_;  // by due time; receiving thread only
  std::size_t queued_ = 0;                             // bytes in outgoing_
  std::size_t dropped_ = 0;

  // Writes what is due at nowNs; returns whether due bytes are left (the master is full).
  bool WriteDue(std::int64_t nowNs);
  void DropOutgoing();
};

}  // namespace ledsim
