/*
 * Adapts the monitor log to Qt's list model: Append trims the oldest rows and adds new ones inside
 * matching remove and insert notices, data maps each line's kind to a colour and weight, and Text
 * joins chosen rows for copying.
 */
#include "app/window/monitormodel.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <algorithm>

#include "app/window/qtext.h"

TMonitorModel::TMonitorModel(std::size_t maxLines, QObject* parent)
    : QAbstractListModel(parent), log_(maxLines) {}

std::size_t TMonitorModel::Append(const std::vector<TSendRecord>& records, std::size_t leftOut,
                                  std::int64_t offsetMs) {
  const std::size_t bound = log_.MaxLines();
  bool note = leftOut > 0;
  // A bound of zero keeps nothing, and an empty batch with no note changes nothing.
  if (bound == 0 || (records.empty() && !note)) return 0;
  // Of a batch longer than the bound only its newest records are shown; the note of what was
  // left out stays in front of them and counts the records skipped here too.
  std::size_t skip = 0;
  if (records.size() + (note ? 1 : 0) > bound) {
    // The one added is the note's row, which a cut batch always gets: with bound 5, 7 records and
    // a log of 4, skip is 3, leftOut 3, adding 5 and dropped 4, so rows 0 to 3 go and the new rows
    // are 0 to 4.
    skip = records.size() + 1 - bound;
    leftOut += skip;
    note = true;
  }
  const std::size_t adding = records.size() - skip + (note ? 1 : 0);
  const std::size_t dropped = log_.Size() + adding > bound ? log_.Size() + adding - bound : 0;
  if (dropped > 0) {
    // The drop is announced and done before the insert, so the insert's row numbers count from the
    // shortened log.
    beginRemoveRows(QModelIndex(), 0, static_cast<int>(dropped) - 1);
    log_.DropOldest(dropped);
    endRemoveRows();
  }
  const int first = static_cast<int>(log_.Size());
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(adding) - 1);
  // The note row comes first, and it is already counted in adding.
  if (note) log_.AddLeftOut(leftOut);
  for (std::size_t i = skip; i < records.size(); ++i) {
    log_.Add(records[i], records[i].TimeMs + offsetMs);
  }
  endInsertRows();
  return dropped;
}

void TMonitorModel::Clear() {
  beginResetModel();
  log_.Clear();
  endResetModel();
}

QString TMonitorModel::LineText(int row) const {
  return ToQ(log_.Line(static_cast<std::size_t>(row)));
}

QString TMonitorModel::Text(const std::vector<int>& rows) const {
  QString text;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) text += QLatin1Char('\n');
    text += LineText(rows[i]);
  }
  return text;
}

int TMonitorModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(log_.Size());
}

QVariant TMonitorModel::data(const QModelIndex& index, int role) const {
  // Rows outside the log give an empty value.
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return LineText(index.row());
    case Qt::ForegroundRole:
      switch (log_.Look(row)) {
        case TMonitorLook::Read:
          return QBrush(QColor(0x1f, 0x4e, 0xa8));
        case TMonitorLook::Echo:
          return QBrush(QColor(0x70, 0x70, 0x70));
        case TMonitorLook::Answer:
          return QBrush(QColor(0x17, 0x74, 0x2e));
        case TMonitorLook::Refused:
        case TMonitorLook::Error:
          return QBrush(QColor(0xb4, 0x1e, 0x1e));
        case TMonitorLook::Plain:
          break;
      }
      return {};
    case Qt::FontRole: {
      const TMonitorLook look = log_.Look(row);
      // Only answers and refusals are bold; every other kind keeps the view's font.
      if (look != TMonitorLook::Answer && look != TMonitorLook::Refused) return {};
      QFont bold;  // only the weight is set: the rest comes from the list's font
      bold.setBold(true);
      return bold;
    }
    default:
      return {};
  }
}
