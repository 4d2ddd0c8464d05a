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
#include <cstdint>
#include <functional>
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
};

}  // namespace ledsim
