/*
 * Row reads the box itself on the user-interface thread, and elsewhere a copy refreshed on each
 * BytesChanged under mutex_.
 */
#include "app/window/windowrows.h"

#include <QObject>

#include "app/window/rowedit.h"
#include "support/mainthread.h"

TWindowRows::TWindowRows(TRowEdit* const (&edits)[4], QObject* context)
    : edits_{edits[0], edits[1], edits[2], edits[3]} {
  for (int row = 0; row < 4; ++row) {
    TRowEdit* edit = edits_[row];
    const auto copy = [this, edit, row] {
      const std::lock_guard lock(mutex_);
      copies_[row] = edit->Bytes();
    };
    QObject::connect(edit, &TRowEdit::BytesChanged, context, copy);
    // The first copy is taken now, so a worker sees the box's text before any change.
    copy();
  }
}

AnsiString TWindowRows::Row(int row) {
  TRowEdit* edit = Edit(row);
  if (edit == nullptr) return AnsiString();
  if (mainthread::IsMainThread()) return edit->Bytes();
  const std::lock_guard lock(mutex_);
  return copies_[row - 1];
}

void TWindowRows::Shorten(int row, const AnsiString& text) {
  mainthread::Synchronize([&] {
    if (TRowEdit* edit = Edit(row)) edit->SetBytes(text);
  });
}
