#pragma once
// A row edit box: a single-line edit whose text is a row of the display, kept as GBK bytes.
//
// How it works: the bytes are the row's text of record. Code sets them with SetBytes() and reads
// them with Bytes(); the box shows them decoded. When the operator edits, the bytes are taken
// anew from the shown text. Keeping the bytes (rather than re-encoding the shown text) means a
// row cut in the middle of a double-byte character sends exactly the bytes that are left.
//
// The maximum length counts GBK bytes, as the model's row width does. A limit of zero or below
// means no limit (as an edit control's limit of 0). Typing or pasting that would pass the limit
// keeps only what fits of the inserted text. Text set by code (SetBytes) and the text already in
// the box when the limit becomes smaller are cut the same way, whole characters only, so the box
// always holds exactly the text it shows.
//
// A character that GBK lacks cannot be sent: an edit (typing or pasting) that would bring one in
// is refused whole, nothing is inserted, and CharacterRefused tells the window which character.
#include <QLineEdit>

#include "support/ansistring.h"

class TRowEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TRowEdit(QWidget* parent = nullptr);

  const AnsiString& Bytes() const { return bytes_; }
  void SetBytes(const AnsiString& bytes);

  int ByteLimit() const { return byteLimit_; }
  void SetByteLimit(int limit);

 signals:
  void CharacterRefused(const QString& character);

 private:
  void TakeShownText();

  AnsiString bytes_;
  int byteLimit_ = 0;
  bool settingBytes_ = false;
};
