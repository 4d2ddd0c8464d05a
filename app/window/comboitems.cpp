/*
 * Adds items that show decoded GBK text while keeping the same bytes, unchanged, as item data;
 * ComboText returns those bytes instead of re-encoding the shown text.
 */
#include "app/window/comboitems.h"

#include <QByteArray>
#include <QComboBox>

#include "app/window/qtext.h"
#include "support/stringlist.h"

void AddComboItem(QComboBox* combo, const AnsiString& text) {
  combo->addItem(ToQ(text), QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

void FillComboItems(QComboBox* combo, const TStringList& items) {
  combo->clear();
  for (const AnsiString& item : items.Items()) AddComboItem(combo, item);
}

AnsiString ComboText(const QComboBox* combo) {
  const QString shown = combo->currentText();
  const int index = combo->currentIndex();
  // The stored bytes count only while the shown text equals the current item's text; an edited
  // text is converted from what is shown.
  if (index >= 0 && combo->itemText(index) == shown) {
    const QVariant data = combo->itemData(index);
    if (data.typeId() == QMetaType::QByteArray) {
      const QByteArray bytes = data.toByteArray();
      return AnsiString(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
  }
  return FromQ(shown);
}
