#include "app/window/rowedit.h"

#include <QValidator>
#include <algorithm>

#include "app/displaymodel.h"
#include "app/window/qtext.h"
#include "support/codepage.h"

namespace {

std::size_t GbkLength(const QString& text) { return FromQ(text).size(); }

// The index of the first character of text that GBK lacks, or -1. U+FFFD is let through here: it
// is how the box shows bytes of record that are not GBK; only an edit that brings one in is
// refused (Inserted below).
qsizetype FirstWithoutGbk(const QString& text) {
  const std::u16string units = text.toStdU16String();
  std::size_t from = 0;
  while (from < units.size()) {
    const std::size_t at = FirstUnconvertibleUtf16(units.substr(from));
    if (at == std::u16string::npos) return -1;
    if (units[from + at] != u'\uFFFD')
      return static_cast<qsizetype>(from) + static_cast<qsizetype>(at);
    from += at + 1;
  }
  return -1;
}

// The part of input that an edit of shown brings in: what is left between the longest common
// head and the longest common tail of the two (a typed character, a paste, a replaced selection).
QString Inserted(const QString& shown, const QString& input) {
  qsizetype head = 0;
  const qsizetype most = std::min(shown.size(), input.size());
  while (head < most && shown.at(head) == input.at(head)) ++head;
  qsizetype tail = 0;
  while (tail < most - head &&
         shown.at(shown.size() - 1 - tail) == input.at(input.size() - 1 - tail)) {
    ++tail;
  }
  return input.mid(head, input.size() - head - tail);
}

// Refuses an edit that would bring in a character GBK lacks (the box could not send it), and
// keeps the text within the byte limit by dropping characters just before the cursor (where the
// operator has just typed or pasted), then from the end if that is not enough.
class TRowValidator : public QValidator {
 public:
  TRowValidator(TRowEdit* edit, QObject* parent) : QValidator(parent), edit_(edit) {}

  State validate(QString& input, int& pos) const override {
    const qsizetype refused = FirstWithoutGbk(input);
    if (refused >= 0) {
      const qsizetype length =
          input.at(refused).isHighSurrogate() && refused + 1 < input.size() ? 2 : 1;
      emit edit_->CharacterRefused(input.mid(refused, length));
      return Invalid;
    }
    // U+FFFD stands in the box only for bytes of its own; typed or pasted, it would go out as "?".
    // (text() already holds the edit here: the text before it is the one last taken.)
    if (!edit_->SettingBytes() && Inserted(edit_->TakenText(), input).contains(QChar(0xFFFD))) {
      emit edit_->CharacterRefused(QString(QChar(0xFFFD)));
      return Invalid;
    }
    const int limit = edit_->ByteLimit();
    if (limit <= 0) return Acceptable;
    const std::size_t max = static_cast<std::size_t>(limit);
    while (GbkLength(input) > max && pos > 0) {
      int from = pos - 1;
      if (from > 0 && input.at(from).isLowSurrogate() && input.at(from - 1).isHighSurrogate()) {
        --from;
      }
      input.remove(from, pos - from);
      pos = from;
    }
    while (GbkLength(input) > max && !input.isEmpty()) input.chop(1);
    if (pos > input.size()) pos = static_cast<int>(input.size());
    return Acceptable;
  }

 private:
  TRowEdit* edit_;
};

}  // namespace

TRowEdit::TRowEdit(QWidget* parent) : QLineEdit(parent) {
  setValidator(new TRowValidator(this, this));
  connect(this, &QLineEdit::textChanged, this, [this] { TakeShownText(); });
}

void TRowEdit::SetBytes(const AnsiString& bytes) {
  // Cut before showing, so the validator finds nothing to cut and the shown text and the bytes
  // of record stay the same text.
  const AnsiString fitted = byteLimit_ > 0 ? displaymodel::FitToWidth(bytes, byteLimit_) : bytes;
  settingBytes_ = true;
  setText(ToQ(fitted));
  settingBytes_ = false;
  bytes_ = fitted;
  taken_ = text();
  emit BytesChanged();
}

void TRowEdit::SetByteLimit(int limit) {
  byteLimit_ = limit;
  if (limit > 0 && bytes_.size() > static_cast<std::size_t>(limit)) SetBytes(bytes_);
}

void TRowEdit::TakeShownText() {
  if (settingBytes_) return;
  taken_ = text();
  bytes_ = FromQ(taken_);
  emit BytesChanged();
}
