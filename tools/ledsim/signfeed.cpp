/*
 * Lets the receiver thread run each frame through the session and queue its log lines in pending_,
 * while the window thread takes everything under mutex_. Push returns true only for the first
 * frame since the last Take, so the window is told once per batch. The picture is overwritten at
 * every frame, and lines beyond maxLines_ are emptied and counted.
 */
#include "tools/ledsim/signfeed.h"

#include <utility>

namespace ledsim {

TSignFeed::TSignFeed(const TSessionOptions& options, std::int64_t originNs, std::size_t maxLines,
                     std::size_t maxShownBytes)
    : session_(options),
      originNs_(originNs),
      maxLines_(maxLines < 1 ? 1 : maxLines),
      maxShownBytes_(maxShownBytes) {
  // Filled in before any frame, so a Take before the first Push still has the look, rows and
  // width.
  pending_.Picture.Look = options.Look;
  pending_.Picture.Rows = session_.ShownRows();
  pending_.Picture.Width = session_.ShownWidth();
}

bool TSignFeed::Push(const TFrame& frame, TSessionAnswer* answer) {
  std::vector<std::string> lines{FormatFrameLine(frame, originNs_, maxShownBytes_)};
  TSessionAnswer own;
  TSessionAnswer& said = answer ? *answer : own;
  // Session work and line formatting happen before the lock, so Take waits only for the queue
  // update.
  for (std::string& note : session_.Take(frame, &said)) lines.push_back("    " + std::move(note));
  for (const std::string& line : said.Lines) lines.push_back("    " + line);
  const std::lock_guard<std::mutex> lock(mutex_);
  const bool tell = !told_;
  told_ = true;
  for (std::string& line : lines) pending_.Lines.push_back(std::move(line));
  const std::size_t queued = pending_.Lines.size() - firstLine_;
  // For example, with maxLines_ 100, firstLine_ 0 and 103 queued, the 3 oldest lines are emptied
  // and skipped and firstLine_ becomes 3; erasing waits until more than 100 lines have been
  // skipped.
  if (queued > maxLines_) {
    const std::size_t drop = queued - maxLines_;
    for (std::size_t i = firstLine_; i < firstLine_ + drop; ++i) {
      std::string().swap(pending_.Lines[i]);  // release the text at once
    }
    firstLine_ += drop;
    pending_.DroppedLines += drop;
    if (firstLine_ > maxLines_) {  // compact now and then, not at every frame
      pending_.Lines.erase(pending_.Lines.begin(),
                           pending_.Lines.begin() + static_cast<std::ptrdiff_t>(firstLine_));
      firstLine_ = 0;
    }
  }
  pending_.Picture.State = session_.State();
  pending_.Picture.Rows = session_.ShownRows();
  pending_.Picture.Width = session_.ShownWidth();
  ++pending_.Frames;
  pending_.Bytes += static_cast<long long>(frame.Bytes.size());
  return tell;
}

TFeedBatch TSignFeed::Take() {
  const std::lock_guard<std::mutex> lock(mutex_);
  TFeedBatch batch;
  batch.DroppedLines = pending_.DroppedLines;
  batch.Picture = pending_.Picture;
  batch.Frames = pending_.Frames;
  batch.Bytes = pending_.Bytes;
  // Moves out only the lines from firstLine_ on; the emptied ones are counted in DroppedLines.
  batch.Lines.assign(
      std::make_move_iterator(pending_.Lines.begin() + static_cast<std::ptrdiff_t>(firstLine_)),
      std::make_move_iterator(pending_.Lines.end()));
  pending_.Lines.clear();
  pending_.DroppedLines = 0;
  firstLine_ = 0;
  told_ = false;
  return batch;
}

}  // namespace ledsim
