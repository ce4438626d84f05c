#include "app/application.h"

#include <QLocale>
#include <QWidget>
#include <exception>

#include "app/dialog_service.h"
#include "app/widgets/look.h"

namespace kwui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  // Every window and dialog shown, Qt's own choosers and message boxes included, takes the
  // keyboard focus itself, and gives it back to its owner when it goes: without a window
  // manager no one else does.
  if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (widget && widget->isWindow() &&
        (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog)) {
      if (event->type() == QEvent::Show) {
        TakeFocus(widget);
      } else if (widget->parentWidget()) {
        TakeFocus(widget->parentWidget()->window());
      }
    }
  }
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    Dialogs().ShowException(activeWindow(), CurrentExceptionText());
    return false;
  }
}

QString Application::CurrentExceptionText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QString();  // any other thrown value becomes an exception with an empty message
  }
}

void ApplyApplicationLook(QApplication& app) {
  app.setFont(DesignFont(11));
  app.setApplicationName(QStringLiteral("ArchiwumKW"));
  // The program speaks Polish whatever the desktop's language: dates and numbers in Qt's
  // own dialogs too.
  QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
}

}  // namespace kwui
