#pragma once
// Hands what the receiver thread learns to the window: the sign's state after the latest frame
// and the frame log's new lines, with a bound on what may pile up.
//
// How it works: the receiver thread reads each frame into the sign (TSignSession) and queues the
// frame's log lines; the window takes everything queued at once, at its own pace. When the window
// falls behind, only the newest maxLines lines are kept and the rest are counted, so a flood of
// frames costs bounded memory however long it lasts; the sign's state is never dropped.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tools/ledsim/signsession.h"

namespace ledsim {

struct TSignPicture {
  TSignState State;
  TSignLook Look;
  int Rows = 1;
  int Width = 8;
};

struct TFeedBatch {
  std::vector<std::string> Lines;  // oldest first
  std::size_t DroppedLines = 0;    // lines left out since the previous batch (too many queued)
  TSignPicture Picture;
  int Frames = 0;       // frames so far
  long long Bytes = 0;  // bytes so far
};

class TSignFeed {
 public:
  // Frame lines show at most maxShownBytes bytes of a frame (see FormatFrameLine).
  TSignFeed(const TSessionOptions& options, std::int64_t originNs, std::size_t maxLines,
            std::size_t maxShownBytes);

  // Receiver thread: reads the frame into the sign and queues its lines (the answer's lines
  // among them). True when the window has to be told there is something to take (the first frame
  // since its last Take). answer, when given, receives what the sign sends back.
  bool Push(const TFrame& frame, TSessionAnswer* answer = nullptr);
  // Window thread: everything queued since the previous call.
  TFeedBatch Take();

 private:
  TSignSession session_;  // receiver thread only
  std::int64_t originNs_;
  std::size_t maxLines_;
  std::size_t maxShownBytes_;
  std::mutex mutex_;
  TFeedBatch pending_;         // guarded by mutex_
  std::size_t firstLine_ = 0;  // guarded: pending_.Lines before it are dropped
  bool told_ = false;          // guarded: the window has been told and has not taken yet
};

}  // namespace ledsim
