/*
 * Each opener first asks the dialog service to open the path with the desktop. It falls back only
 * when that answers false: a text file is read and shown in the program's viewer, and a folder or
 * the guide is named in a message. SaveListForUser writes the lines through a QSaveFile into
 * Documents or the home folder, and shows any failure itself.
 */
#include "app/open_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "app/dialog_service.h"

namespace kwui {

void OpenTextFile(QWidget* parent, const QString& hostPath) {
  if (Dialogs().Open(hostPath)) return;
  QFile file(hostPath);
  if (!file.open(QIODevice::ReadOnly)) {
    Dialogs().ShowNotice(parent,
                         QStringLiteral("Nie można odczytać pliku:\n\n%1\n\nSprawdź, czy "
                                        "plik nadal istnieje.")
                             .arg(QDir::toNativeSeparators(hostPath)),
                         MessageIcon::kWarning);
    return;
  }
  // The whole file is read into memory and decoded as UTF-8; the viewer's title is the file name
  // alone, without its folder.
  Dialogs().ShowText(parent, QFileInfo(hostPath).fileName(), QString::fromUtf8(file.readAll()));
}

void OpenFolder(QWidget* parent, const QString& hostPath) {
  if (Dialogs().Open(hostPath)) return;
  Dialogs().ShowMessage(parent,
                        QStringLiteral("Na tym komputerze nie ma programu, który pokazuje "
                                       "zawartość folderów. Folder znajduje się tutaj:\n\n%1")
                            .arg(QDir::toNativeSeparators(hostPath)));
}

void OpenGuide(QWidget* parent, const QString& target) {
  if (Dialogs().Open(target)) return;
  Dialogs().ShowMessage(parent,
                        QStringLiteral("Na tym komputerze nie ma przeglądarki, która otworzy "
                                       "pomoc do programu. Otwórz ją samodzielnie:\n\n%1")
                            .arg(target));
}

QString SaveListForUser(QWidget* parent, const QString& fileName, const QStringList& lines) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  const QString path = QDir(folder).filePath(fileName);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves any earlier file of that name as it was.
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly)) {
    for (const QString& line : lines) {
      file.write(line.toUtf8());
      file.write("\n");
    }
    if (file.commit()) return path;
  }
  // Reached when either open or commit fails; the intended path is still shown.
  Dialogs().ShowNotice(parent,
                       QStringLiteral("Nie można zapisać listy plików w pliku:\n\n%1\n\n"
                                      "Sprawdź, czy jest miejsce na dysku i czy możesz "
                                      "zapisywać w tym folderze.")
                           .arg(QDir::toNativeSeparators(path)),
                       MessageIcon::kWarning);
  return {};
}

}  // namespace kwui
