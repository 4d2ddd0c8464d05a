#include "app/window/remembered.h"

#include <QByteArray>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

#include "app/networkports.h"

namespace {

// Longest value taken from the file: a port path or a model path, never megabytes of garbage.
constexpr qsizetype kMostBytes = 4096;

// Largest file taken as ours: the values the window writes take a few kilobytes at most. A larger
// file (100 MB would cost seconds and hundreds of megabytes to parse) is someone else's.
constexpr qint64 kMostFileBytes = qint64{64} * 1024;

QString FilePath(const AnsiString& file) { return QString::fromLocal8Bit(file); }

AnsiString Value(const QSettings& settings, const char* key) {
  const QVariant value = settings.value(QString::fromLatin1(key));
  QByteArray bytes;
  if (value.typeId() == QMetaType::QByteArray) {
    bytes = value.toByteArray();
  } else if (value.canConvert<QString>()) {
    bytes = value.toString().toLocal8Bit();
  }
  if (bytes.size() > kMostBytes) return AnsiString();
  return AnsiString(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QByteArray Bytes(const AnsiString& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

AnsiString DefaultRememberedFile() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (folder.isEmpty()) return AnsiString();
  const QByteArray path = (folder + QStringLiteral("/ledtest/ledtest.ini")).toLocal8Bit();
  return AnsiString(path.constData(), static_cast<std::size_t>(path.size()));
}

TRemembered LoadRemembered(const AnsiString& file) {
  TRemembered choices;
  if (file.empty()) return choices;
  const QFileInfo info(FilePath(file));
  if (!info.isFile() || !info.isReadable() || info.size() > kMostFileBytes) return choices;
  const QSettings settings(FilePath(file), QSettings::IniFormat);
  if (settings.status() != QSettings::NoError) return choices;
  choices.Model = Value(settings, "Last/Model");
  choices.Port = Value(settings, "Last/Port");
  choices.BaudRate = Value(settings, "Last/BaudRate");
  choices.DataBits = Value(settings, "Last/DataBits");
  choices.StopBits = Value(settings, "Last/StopBits");
  choices.Address = Value(settings, "Last/Address");
  choices.NetworkPorts = SplitNetworkPorts(Value(settings, "Last/NetworkPorts"));
  choices.Found = settings.contains(QStringLiteral("Last/Model"));
  return choices;
}

void SaveRemembered(const AnsiString& file, const TRemembered& choices) {
  if (file.empty()) return;
  const QFileInfo info(FilePath(file));
  // A file that is there but cannot be read, is no file or is too large to be ours stays as it is.
  if (info.exists() && (!info.isFile() || !info.isReadable() || info.size() > kMostFileBytes)) {
    return;
  }
  QSettings settings(FilePath(file), QSettings::IniFormat);
  if (settings.status() != QSettings::NoError) return;  // unparsable: the user's, left alone
  // Only the remembered values are written back: whatever else the file held (junk, keys of
  // others) is not ours to keep, and QSettings would write it back escaped.
  settings.clear();
  settings.setValue(QStringLiteral("Last/Model"), Bytes(choices.Model));
  settings.setValue(QStringLiteral("Last/Port"), Bytes(choices.Port));
  settings.setValue(QStringLiteral("Last/BaudRate"), Bytes(choices.BaudRate));
  settings.setValue(QStringLiteral("Last/DataBits"), Bytes(choices.DataBits));
  settings.setValue(QStringLiteral("Last/StopBits"), Bytes(choices.StopBits));
  settings.setValue(QStringLiteral("Last/Address"), Bytes(choices.Address));
  settings.setValue(QStringLiteral("Last/NetworkPorts"),
                    Bytes(JoinNetworkPorts(choices.NetworkPorts)));
  settings.sync();
}
