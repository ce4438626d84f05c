#pragma once
// Everything the windows "open" for the user goes through here: the desktop's launcher
// first, and when the computer has none (or it refuses), something that still shows the
// thing: a text file in the program's own viewer, a folder or the user guide by its path
// in a message the user can copy from.
#include <QString>
#include <QStringList>

class QWidget;

namespace kwui {

// A text file (a list the program wrote): the desktop's editor, else the program's viewer.
void OpenTextFile(QWidget* parent, const QString& hostPath);
// A folder: the desktop's file manager, else its path in a message.
void OpenFolder(QWidget* parent, const QString& hostPath);
// The user guide, a local HTML file or the maker's web address: the browser, else where it is.
void OpenGuide(QWidget* parent, const QString& target);

// Where the program puts a list the user asked for: the Documents folder (the home folder
// when there is none), as UTF-8 with the platform's line ends. The written host path; empty
// after a failure, which has been shown.
QString SaveListForUser(QWidget* parent, const QString& fileName, const QStringList& lines);

}  // namespace kwui
