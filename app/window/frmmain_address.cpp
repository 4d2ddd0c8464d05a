// Tmain: the display's address box. {ADDR} in a command string (app/bracefield.h) writes the
// address of the display being driven; a model gives it with Address= (app/displaymodel.h) and the
// operator may change it here, for a sign set to another address than the model's.
//
// How it works: the box stands at the right end of the description group's title line, where the
// window's fixed layout leaves room, so no other control moves. Selecting a model fills it with the
// model's address; at the first showing the remembered address of the remembered model takes its
// place (frmmain_settings.cpp), and a finished edit is remembered with the other choices. The
// text is read as the command language reads numbers (app/displayaddress.h): a text that is no
// number 0..255 stays in the box, and a command using {ADDR} is then refused with its reason
// rather than sent to some other address. A send takes the address as it starts (Tmain::SendSetup).
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>

#include "app/displaymodel.h"
#include "app/window/frmmain.h"
#include "app/window/qtext.h"
#include "support/textrules.h"

namespace {

constexpr int kBoxWidth = 48;
constexpr int kBoxHeight = 18;
constexpr int kLabelGap = 4;
constexpr int kLongestAddress = 8;  // "0x1A" and more: room to type, no room for a paragraph

}  // namespace

void Tmain::CreateAddressControls() {
  // The memo's right edge is the group's inner right edge.
  const int right = Memo1->x() + Memo1->width();
  EditAddress = new QLineEdit(GroupBox2);
  EditAddress->setObjectName(QStringLiteral("EditAddress"));
  EditAddress->setMaxLength(kLongestAddress);
  EditAddress->setGeometry(right - kBoxWidth, 0, kBoxWidth, kBoxHeight);
  EditAddress->setToolTip(Tr("The display's address for {ADDR}: 0 to 255, or 0x00 to 0xFF"));
  LabelAddress = new QLabel(Tr("Address:"), GroupBox2);
  LabelAddress->setObjectName(QStringLiteral("LabelAddress"));
  LabelAddress->adjustSize();
  LabelAddress->setBuddy(EditAddress);
  LabelAddress->move(EditAddress->x() - kLabelGap - LabelAddress->width(),
                     std::max(0, (kBoxHeight - LabelAddress->height()) / 2));
  connect(EditAddress, &QLineEdit::editingFinished, this, [this] { Remember(); });
}

void Tmain::ShowModelAddress(const AnsiString& model) {
  const TDisplayAddress address = displaymodel::ReadAddress(model);
  EditAddress->setText(ToQ(address.Bad.empty() ? IntToText(address.Value) : address.Bad));
}

TDisplayAddress Tmain::AddressOfBox() const {
  return ParseDisplayAddress(FromQ(EditAddress->text()));
}
