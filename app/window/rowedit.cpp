#include "app/window/rowedit.h"

#include <QValidator>

#include "app/displaymodel.h"
#include "app/window/qtext.h"
#include "support/codepage.h"

namespace {

std::size_t GbkLength(const QString& text) { return FromQ(text).size(); }

// The index of the first character of text that GBK lacks, or -1. U+FFFD is let through: it is
// how the box shows bytes of record that are not GBK, which stay as they are.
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
}

void TRowEdit::SetByteLimit(int limit) {
  byteLimit_ = limit;
  if (limit > 0 && bytes_.size() > static_cast<std::size_t>(limit)) SetBytes(bytes_);
}

void TRowEdit::TakeShownText() {
  if (!settingBytes_) bytes_ = FromQ(text());
}
