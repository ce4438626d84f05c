#include "app/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kwui {

QStringList TranslationFolders() {
  QStringList folders;
  const auto add = [&folders](const QString& folder) {
    const QString clean = QDir::cleanPath(folder);
    if (!clean.isEmpty() && !folders.contains(clean)) folders.append(clean);
  };
  const QString programFolder = QCoreApplication::applicationDirPath();
  add(programFolder + QStringLiteral("/translations"));
  add(programFolder + QStringLiteral("/../translations"));
  // Started through the dynamic loader the program's folder is the loader's; the bundle's
  // plugins folder, given to Qt by the launcher, sits beside its translations.
  for (const QString& plugins : QCoreApplication::libraryPaths()) {
    add(plugins + QStringLiteral("/../translations"));
  }
  add(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  return folders;
}

bool LoadQtTranslations(QCoreApplication& app) {
  const QLocale polish(QLocale::Polish, QLocale::Poland);
  // The application owns the catalogue: it lives as long as the texts it serves.
  auto* translator = new QTranslator(&app);
  for (const QString& folder : TranslationFolders()) {
    if (translator->load(polish, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
      QCoreApplication::installTranslator(translator);
      return true;
    }
  }
  delete translator;
  return false;
}

}  // namespace kwui
