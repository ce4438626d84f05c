#pragma once
// Qt's own Polish texts for the standard dialogs, context menus and button boxes.
#include <QStringList>

class QCoreApplication;

namespace kwui {

// The folders searched for Qt's translation catalogues, first match wins: "translations"
// beside the program and beside the plugins folder (the stick's bundle), then the system's.
QStringList TranslationFolders();

// Installs Qt's Polish catalogue on the application; false when none was found (the
// standard dialogs then stay in English, nothing else changes).
bool LoadQtTranslations(QCoreApplication& app);

}  // namespace kwui
