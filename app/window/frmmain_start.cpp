// Tmain: the choices of the command line (app/startoptions.h) at the first showing: the model to
// start with and the port to open.
#include <QComboBox>
#include <QSignalBlocker>

#include "app/displaymodel.h"
#include "app/window/comboitems.h"
#include "app/window/frmmain.h"
#include "app/window/qtext.h"
#include "support/paths.h"

int Tmain::AddStartModel() {
  const AnsiString& start = options_.StartModel;
  if (start.empty()) return -1;
  for (int i = 0; i < inilist_.Count(); ++i) {
    // A model may be named by another path than the list's.
    if (SameFile(inilist_.Item(i), start)) return i;
  }
  inilist_.AddItem(start);
  const QSignalBlocker block(ComboBox2);
  AddComboItem(ComboBox2, displaymodel::ReadListName(start));
  return inilist_.Count() - 1;
}

void Tmain::ApplyStartPort() {
  if (!startPortPending_) return;
  startPortPending_ = false;
  const AnsiString& port = options_.StartPort;
  const QSignalBlocker block(ComboBox1);
  const int index = ComboBox1->findText(ToQ(port), Qt::MatchExactly);
  if (index >= 0 && FromQ(ComboBox1->itemText(index)) == port) {
    ComboBox1->setCurrentIndex(index);
  } else {
    ComboBox1->setEditText(ToQ(port));  // a name the list does not hold, opened as typed
  }
}
