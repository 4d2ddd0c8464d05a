#pragma once
// The row texts a send reads (app/sendengine.h: TRowSource), taken from the window's four row
// boxes.
//
// How it works: on the user-interface thread a row is read from its box. The send worker reads a
// copy the source keeps of every box, updated on the user-interface thread at each change of a
// box (TRowEdit::BytesChanged), under a mutex: a row token sends what the box holds when the token
// is reached, and the first byte never waits for the user-interface thread. Shortening a row (a
// text longer than the model's width) changes the box through mainthread::Synchronize, which runs
// it on that thread and makes the worker wait for it; the box's change updates the copy. Nothing
// here raises, except what Synchronize passes on from the box.
#include <mutex>

#include "app/sendengine.h"

class QObject;
class TRowEdit;

class TWindowRows : public TRowSource {
 public:
  // edits: the boxes of rows 1..4, which outlive the source; context owns the connections.
  TWindowRows(TRowEdit* const (&edits)[4], QObject* context);

  AnsiString Row(int row) override;
  void Shorten(int row, const AnsiString& text) override;

 private:
  TRowEdit* Edit(int row) const { return row >= 1 && row <= 4 ? edits_[row - 1] : nullptr; }

  TRowEdit* edits_[4];
  std::mutex mutex_;
  AnsiString copies_[4];
};
