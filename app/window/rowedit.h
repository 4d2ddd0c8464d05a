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
// U+FFFD is such a character too; the box shows it only in place of bytes of record that are not
// GBK, and an edit elsewhere in the text is taken. BytesChanged follows every change of the bytes
// of record (an edit or SetBytes).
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

  // For the box's validator: the shown text as last taken into the bytes, and whether SetBytes is
  // setting it now.
  const QString& TakenText() const { return taken_; }
  bool SettingBytes() const { return settingBytes_; }

 signals:
  void CharacterRefused(const QString& character);
  void BytesChanged();

 private:
  void TakeShownText();

  AnsiString bytes_;
  QString taken_;
  int byteLimit_ = 0;
  bool settingBytes_ = false;
};
