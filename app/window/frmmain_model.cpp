// Tmain: the display models (listing them at the first showing, applying the selected one).
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include "app/displaymodel.h"
#include "app/modelfile.h"
#include "app/modelfolders.h"
#include "app/sendrecord.h"
#include "app/window/comboitems.h"
#include "app/window/frmmain.h"
#include "app/window/qtext.h"
#include "app/window/rowedit.h"
#include "app/window/sendmonitor.h"
#include "app/window/sendstatus.h"
#include "support/exceptions.h"
#include "support/paths.h"
#include "support/textrules.h"

namespace {

// A command string as a tool tip: a long one is broken after a comma into lines of about 80
// characters, and one beyond 1,200 characters is cut with "...", so the tip fits a screen.
QString CommandTip(const QString& command) {
  constexpr qsizetype kLine = 80;
  constexpr qsizetype kMost = 1200;
  QString tip;
  qsizetype lineStart = 0;
  for (qsizetype i = 0; i < command.size() && i < kMost; ++i) {
    tip += command[i];
    if (command[i] == QLatin1Char(',') && tip.size() - lineStart >= kLine) {
      tip += QLatin1Char('\n');
      lineStart = tip.size();
    }
  }
  if (command.size() > kMost) tip += QStringLiteral("...");
  return tip;
}

}  // namespace

bool Tmain::FillModelList() {
  // A model file that cannot be read whole (a folder or a device named *.ini, an unreadable or
  // over-long file) would apply as the defaults or cut: it is left out, and the status line says
  // so once.
  std::vector<displaymodel::TLeftOutModel> left;
  displaymodel::FindUsableModels({options_.ModelFolder, options_.UserModelFolder}, inilist_, &left);
  QString leftOut;
  const int leftOutCount = static_cast<int>(left.size());
  if (!left.empty()) {
    const AnsiString& path = left.front().Path;
    const TFileCheck& check = left.front().Check;
    const AnsiString detail = displaymodel::ModelProblemDetail(check);
    leftOut = Tr("Left out of Type:") + " " + ToQ(path.substr(FolderPart(path).size())) + " " +
              Tr(displaymodel::ModelProblemText(check)) +
              (detail.empty() ? QString() : ": " + ToQ(detail));
  }
  if (leftOutCount > 1) {
    leftOut += " " + ToQ(AppTextF("(and %s more)", {IntToText(leftOutCount - 1)}));
  }
  if (leftOutCount > 0) {
    // The step line (shown only during a demonstration) carries the note until then, broken to
    // the room left of the buttons; the whole note is also its tool tip.
    SetStatusLine(Label4, FromQ(leftOut));
    Label4->setToolTip(leftOut);
    Label4->show();
  }
  const QSignalBlocker block(ComboBox2);
  ComboBox2->clear();
  for (const AnsiString& path : inilist_.Items()) {
    AddComboItem(ComboBox2, displaymodel::ReadListName(path));
  }
  return ComboBox2->count() > 0;
}

AnsiString Tmain::SelectedModel() const { return inilist_.Item(ComboBox2->currentIndex()); }

void Tmain::ComboBox2Change() {
  namespace dm = displaymodel;
  const AnsiString model = SelectedModel();

  // 1-2: the three setting lists from the model, item 0 of each selected.
  baudrates_ = dm::ReadBaudRates(model);
  bytesizes_ = dm::ReadByteSizes(model);
  stopbitlist_ = dm::ReadStopBitList(model);
  dtrLevel_ = dm::ReadDTRLevel(model);
  rtsLevel_ = dm::ReadRTSLevel(model);
  {
    const QSignalBlocker block5(ComboBox5), block4(ComboBox4), block7(ComboBox7);
    TStringList items;
    dm::SplitList(baudrates_, items);
    FillComboItems(ComboBox5, items);
    dm::SplitList(bytesizes_, items);
    FillComboItems(ComboBox4, items);
    dm::SplitList(stopbitlist_, items);
    FillComboItems(ComboBox7, items);
    for (QComboBox* list : {ComboBox5, ComboBox4, ComboBox7}) list->setCurrentIndex(0);
  }
  FitSettingLists();
  ShowModelAddress(model);
  // The answers to wait for: a section that cannot be read is told here, once, and the model is
  // sent without waiting for answers.
  const dm::TReplyRuleRead reply = dm::ReadReplyRule(model);
  replyRule_.reset();
  if (reply.Present && reply.Error.empty()) replyRule_ = reply.Rule;
  if (!reply.Error.empty()) {
    PanelMonitor->Record({RecordClockMs(), false, AnsiString(), 0, reply.Error});
    status_->Note(ToQ(reply.Error));
  }
  RestoreRemembered();
  ApplyStartPort();

  // 3: the port with the new settings.
  opencomm();

  // 4-7: row width and count, caption, row texts, description.
  rowwidth_ = dm::ReadRowWidth(model);
  rowcount_ = dm::ReadRowCount(model);
  setWindowTitle(ToQ(dm::ReadCaption(model)));
  // The row boxes take at most rowwidth bytes: the limit comes first, and the model's texts are cut
  // to it as typing would cut them (to nothing for a width of 0 or less, which a row token sends
  // as nothing), so each box holds what it shows and what its row token sends.
  TRowEdit* const rows[] = {Edit1, Edit2, Edit3, Edit4};
  for (int row = 1; row <= 4; ++row) {
    rows[row - 1]->SetByteLimit(rowwidth_);
    rows[row - 1]->SetBytes(dm::FitToWidth(dm::ReadDefaultRow(model, row, rowcount_), rowwidth_));
  }
  Memo1->setPlainText(ToQ(dm::ReadAbout(model)));

  // 9-11: the layout for the row count, centred.
  rowcount_ = dm::NormalRowCount(rowcount_);
  LayoutRows();
  CentreOnScreen();

  // 12: the custom commands, numbered.
  TStringList keys;
  dm::ReadCustomKeys(model, keys);
  const QSignalBlocker block3(ComboBox3);
  ComboBox3->clear();
  // Each entry shows its command string as its tool tip (or why it will not be sent).
  for (int i = 0; i < keys.Count(); ++i) {
    AddComboItem(ComboBox3, dm::CustomListEntry(i, keys.Item(i)));
    QString command;
    try {
      command = ToQ(dm::ReadCustomCommand(model, keys.Item(i)));
    } catch (const Exception& error) {
      command = ToQ(error.Message);
    }
    ComboBox3->setItemData(i, CommandTip(command), Qt::ToolTipRole);
  }
  if (ComboBox3->count() > 0) ComboBox3->setCurrentIndex(0);
}
