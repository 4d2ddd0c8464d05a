#pragma once
// Proof of life for the links of the virtual ports folder.
//
// How it works: a program that publishes a link NAME there (the virtual display) first creates
// NAME.lock beside it and holds an exclusive flock on it while it runs; the kernel drops the lock
// when the program ends, also by SIGKILL. A link whose lock file exists but is not held is stale:
// its pseudo-terminal is gone and its number may belong to an unrelated program by now. A link
// without a lock file was published by hand (a socat pseudo-terminal) and is taken as it is.
#include "support/ansistring.h"

enum class TLinkState {
  NotALink,  // missing, or not a symbolic link
  HandMade,  // a link without a lock file
  Live,      // its lock is held (or cannot be looked at)
  Stale,     // its lock file is free: the program that published it has ended
};

// The lock file of a link: the link's path with ".lock" added.
AnsiString LinkLockPath(const AnsiString& linkPath);

// The state of linkPath. Looking holds the lock shared for a moment; nothing is changed.
TLinkState VirtualLinkState(const AnsiString& linkPath);

// The lock a publishing program holds. Release (also by the destructor) removes the lock file and
// then drops the lock.
class TLinkLock {
 public:
  enum class TResult { Taken, Held, Failed };
  TLinkLock() = default;
  ~TLinkLock();
  TLinkLock(const TLinkLock&) = delete;
  TLinkLock& operator=(const TLinkLock&) = delete;

  // Creates (mode 0600) and locks linkPath's lock file. Held: another live program has it (after
  // trying for about 0.4 s, since a look holds it for a moment). Failed: it cannot be created
  // (errno tells). On anything but Taken nothing is held.
  TResult Take(const AnsiString& linkPath);
  void Release();
  bool Holding() const { return fd_ >= 0; }
  // Whether the lock file was already there when taken: the link beside it then belonged to a
  // program that has ended.
  bool Existed() const { return existed_; }

 private:
  int fd_ = -1;
  AnsiString path_;
  bool existed_ = false;
};
