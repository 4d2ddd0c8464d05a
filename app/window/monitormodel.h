#pragma once
// The monitor's lines as a list model: one row a line of the log (app/monitorlog.h), its text
// made when a view asks for it (painting, copying, saving), its colour and weight by its kind.
//
// How it works: Append takes a batch of records from the monitor's recorder and adds them to the
// log, telling the views which rows went at the front (past the bound) and which came at the
// end, so a view keeps its selection and its place in the rows that stay. Colours: what the
// device sent in blue, its echo in grey, an answer in bold green, a refused or missing answer in
// bold red, a command refused before sending in red; writes, pauses and notes in the list's own
// text colour.
//
// Nothing fails except by running out of memory (std::bad_alloc from the log); rows outside the
// model give an empty QVariant.
#include <QAbstractListModel>
#include <QString>
#include <cstdint>
#include <vector>

#include "app/monitorlog.h"
#include "app/sendrecord.h"

class TMonitorModel : public QAbstractListModel {
  Q_OBJECT

 public:
  TMonitorModel(std::size_t maxLines, QObject* parent);

  // Appends the note of leftOut lines left out (when there were any), then the records, each at
  // its TimeMs + offsetMs as the local time of day. A batch longer than the bound keeps the note
  // and its newest records, the note counting the records it stands for. Returns how many of
  // the oldest rows went to keep the bound.
  std::size_t Append(const std::vector<TSendRecord>& records, std::size_t leftOut,
                     std::int64_t offsetMs);
  void Clear();

  const TMonitorLog& Log() const { return log_; }
  QString LineText(int row) const;
  // The lines of the given rows, in the order given, joined by line feeds.
  QString Text(const std::vector<int>& rows) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  TMonitorLog log_;
};
