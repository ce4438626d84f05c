#include "app/self_test.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QTreeWidgetItem>
#include <cstdio>
#include <memory>

#include "app/formstart.h"
#include "app/widgets/grouped_list_view.h"

namespace kwui {
namespace {

void PrintLine(std::FILE* stream, const QString& line) {
  std::fputs(line.toUtf8().constData(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

void StartSelfTest(TFormMain& form, int& exitCode) {
  exitCode = 1;
  auto* timer = new QTimer(&form);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(timer, &QTimer::timeout, &form, [&form, &exitCode, timer, clock] {
    // The refusal is a modal message box: report its text and answer it.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      PrintLine(stderr, box->text());
      box->done(QMessageBox::Ok);
      return;
    }
    if (form.Refused()) {
      timer->stop();
      return;
    }
    if (!form.FirstActivation) {
      timer->stop();
      PrintLine(stdout, QStringLiteral("Program: ") + QString::fromStdString(form.ExePath));
      PrintLine(stdout, QStringLiteral("Ustawienia: ") + QString::fromStdString(form.ConfigPath));
      const auto* list = form.findChild<GroupedListView*>(QStringLiteral("ListViewProjekty"));
      if (list != nullptr) {
        for (const QTreeWidgetItem* row : list->Rows()) {
          QStringList cells;
          for (int column = 0; column < row->columnCount(); ++column) cells << row->text(column);
          PrintLine(stdout, cells.join(QLatin1Char('\t')));
        }
      }
      exitCode = 0;
      form.close();
      return;
    }
    // A display without a window manager gives no window the focus: ask for it, as a
    // window manager does for a new window.
    if (form.isVisible() && !form.isActiveWindow()) form.activateWindow();
    if (clock->elapsed() > 30000) {
      PrintLine(stderr, QStringLiteral("Okno programu nie zostało aktywowane."));
      timer->stop();
      QApplication::exit(1);
    }
  });
  timer->start(50);
}

}  // namespace kwui
