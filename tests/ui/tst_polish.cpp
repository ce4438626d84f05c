// The program speaks Polish in Qt's own dialogs, and nothing it opens for the user silently
// does nothing: without the desktop's launcher a list shows in the program's viewer and a
// folder by its path; a failure's technical detail waits behind the message.
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/dialog_service.h"
#include "app/open_service.h"
#include "app/translations.h"
#include "app/widgets/text_viewer.h"
#include "pipeline/failure_text.h"
#include "tests/support/fake_stick.h"

namespace {

// A desktop without a launcher: every "open" fails; the viewer's texts are recorded.
class NoLauncher : public RecordingDialogs {
 public:
  bool Open(const QString& target) override {
    opened.append(target);
    return false;
  }
  void ShowText(QWidget*, const QString& title, const QString& text) override {
    viewed.append(title + QLatin1Char('|') + text);
  }
  QStringList viewed;
};

// Runs `check` on the message box that the next call shows, then closes it.
void OnNextMessageBox(std::function<void(QMessageBox&)> check) {
  QTimer::singleShot(0, [check] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box);
    check(*box);
    box->done(0);
  });
}

}  // namespace

class TestPolish : public QObject {
  Q_OBJECT

 private slots:
  void standardButtonsArePolish() {
    if (!kwui::LoadQtTranslations(*QCoreApplication::instance())) {
      QSKIP("Qt's Polish catalogue (package qt6-translations-l10n) is not installed");
    }
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Close | QDialogButtonBox::Open);
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Anuluj"));
    QCOMPARE(box.button(QDialogButtonBox::Close)->text(), QStringLiteral("Zamknij"));
    QCOMPARE(box.button(QDialogButtonBox::Open)->text(), QStringLiteral("Otwórz"));
  }

  // The exported list lands in the Documents folder as UTF-8 and, with no launcher, shows in
  // the program's viewer; a folder and the guide are given by their paths.
  void withoutLauncherEverythingStillShows() {
    const TemporaryHome home;
    NoLauncher dialogs;

    const QStringList lines{QStringLiteral("c:\\zdjęcia\\łąka.jpg"), QStringLiteral("  [brak pliku]")};
    const QString path = kwui::SaveListForUser(nullptr, QStringLiteral("listaPlikow.txt"), lines);
    QCOMPARE(path, QString::fromStdString((home.Documents() / "listaPlikow.txt").string()));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("c:\\zdj\xc4\x99" "cia\\\xc5\x82\xc4\x85ka.jpg\n  [brak pliku]\n"));

    kwui::OpenTextFile(nullptr, path);
    QCOMPARE(dialogs.opened, QStringList{path});
    QCOMPARE(dialogs.viewed, QStringList{QStringLiteral("listaPlikow.txt|") + lines.join(QLatin1Char('\n')) +
                                         QLatin1Char('\n')});

    const QString folder = QString::fromStdString(home.Documents().string());
    kwui::OpenFolder(nullptr, folder);
    kwui::OpenGuide(nullptr, QStringLiteral("https://example.org/pomoc.pdf"));
    QCOMPARE(dialogs.messages.size(), 2);
    QVERIFY(dialogs.messages[0].endsWith(QStringLiteral("\n\n") + folder));
    QVERIFY(dialogs.messages[1].endsWith(QStringLiteral("\n\nhttps://example.org/pomoc.pdf")));
  }

  void viewerSavesAsUtf8() {
    QTemporaryDir dir;
    kwui::TextViewer viewer(QStringLiteral("lista.txt"), QStringLiteral("Żółć\n"));
    QVERIFY(viewer.SaveTo(dir.filePath(QStringLiteral("kopia.txt"))));
    QFile saved(dir.filePath(QStringLiteral("kopia.txt")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(saved.readAll()), QStringLiteral("Żółć\n"));
    QVERIFY(!viewer.SaveTo(dir.filePath(QStringLiteral("brak/kopia.txt"))));
  }

  // A damaged member: the sentence in front, the engine's text behind "details".
  void failureDetailWaitsBehindTheMessage() {
    const std::string message = kw::ExtractFailureText(
        {"c:\\foto\\babcia.jpg", 8,
         "OdtwarzanieDanych: Invalid size or check sum of file or unsupported compression "
         "format - Native error: 00008"});
    kwui::QtDialogService service;
    OnNextMessageBox([](QMessageBox& box) {
      QCOMPARE(box.text(), QStringLiteral("Plik c:\\foto\\babcia.jpg w archiwum jest uszkodzony — "
                                          "sprawdź archiwum na innym komputerze lub użyj starszej "
                                          "kopii."));
      QVERIFY(box.detailedText().contains(QStringLiteral("Native error: 00008")));
    });
    service.ShowNotice(nullptr, QString::fromStdString(message), kwui::MessageIcon::kCritical);
  }

  // The data-file chooser opens where it is told, shows the filter as written and matches
  // the extension in any letter case, as Windows does.
  void chooserFilterMatchesAnyCase() {
    QTemporaryDir dir;
    kwui::QtDialogService service;
    QTimer::singleShot(0, [&dir] {
      auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(chooser);
      QCOMPARE(chooser->directory().absolutePath(), QDir(dir.path()).absolutePath());
      const QStringList filters = chooser->nameFilters();
      QCOMPARE(filters.size(), 1);
      for (const char* pattern : {"*.kw", "*.kW", "*.Kw", "*.KW"}) {
        QVERIFY2(filters[0].contains(QLatin1String(pattern)), pattern);
      }
      auto* shown = chooser->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      QVERIFY(shown);
      QCOMPARE(shown->currentText(), QStringLiteral("Pliki programu KW (*.kw)"));
      chooser->reject();
    });
    QCOMPARE(service.GetOpenFileName(nullptr, QStringLiteral("Wskaż plik"),
                                     QStringLiteral("Pliki programu KW (*.kw)"), dir.path()),
             QString());
  }

  // The restore's question about the failure list offers exactly "Tak" and "Nie".
  void yesNoQuestionHasTwoButtons() {
    kwui::QtDialogService service;
    OnNextMessageBox([](QMessageBox& box) {
      QStringList texts;
      for (QAbstractButton* b : box.buttons()) texts.append(b->text());
      QCOMPARE(texts.size(), 2);
      QVERIFY(texts.contains(QStringLiteral("&Tak")));
      QVERIFY(texts.contains(QStringLiteral("&Nie")));
    });
    (void)service.AskQuestion(nullptr, {QStringLiteral("Archiwum KW"), QStringLiteral("Czy chcesz zobaczyć listę tych plików?"),
                                        kwui::MessageIcon::kWarning,
                                        {kwui::MessageAnswer::kYes, kwui::MessageAnswer::kNo},
                                        kwui::MessageAnswer::kNo});
  }
};

QTEST_MAIN(TestPolish)
#include "tst_polish.moc"
