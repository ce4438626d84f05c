// The missing-file search dialog on a fake stick, driven through its controls by name: the
// prepared state, a search to its end, a search stopped while running (and the dialog
// refusing to close meanwhile), and no drive ticked.
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "app/widgets/minimize_name.h"
#include "model/kwplus.h"
#include "tests/support/fake_stick.h"

namespace {

// As in the restore fixture: a missing control ends the run through qFatal.
template <typename T>
T Control(QWidget& form, const char* name) {
  T found = form.findChild<T>(QString::fromLatin1(name));
  if (!found) qFatal("no control %s", name);
  return found;
}

QString Text(QWidget& form, const char* label) { return Control<QLabel*>(form, label)->text(); }

// Path and Location start equal; a found file gets a new Location while Path keeps the old one.
kw::KWPlusFile Entry(const std::string& path, bool exists) {
  kw::KWPlusFile file;
  file.Path = path;
  file.Location = path;
  file.Exists = exists;
  file.Type = "MULTIMEDIA";
  return file;
}

// The stick holds E:\Zdjecia\SLUB.JPG; the data file's list has one present and two
// missing entries.
void Lay(FakeStick& stick) {
  // The one real file, which the tests see as E:\Zdjecia\SLUB.JPG; its uppercase name still
  // matches the entry c:\stare\slub.jpg, and wesele.jpg has no file anywhere.
  std::filesystem::create_directories(stick.Folder() / "Zdjecia");
  std::ofstream(stick.Folder() / "Zdjecia" / "SLUB.JPG") << "photo";
  // The list is replaced in the model's current data, so index 1 is slub.jpg in every test.
  std::vector<kw::KWPlusFile>& files = stick.Model().Current.Files;
  files = {Entry("e:\\rodzina.kw", true), Entry("c:\\stare\\slub.jpg", false),
           Entry("c:\\stare\\wesele.jpg", false)};
}

}  // namespace

class TestFormSzukaj : public QObject {
  Q_OBJECT

 private slots:
  void prepareShowsCountsAndDrives() {
    FakeStick stick;
    Lay(stick);
    Windows w(stick);
    w.search.PrepareSearch();

    // Label6 is the entry count (3) and Label8 the missing count (2).
    QCOMPARE(Text(w.search, "Label6"), QStringLiteral("3"));
    QCOMPARE(Text(w.search, "Label8"), QStringLiteral("2"));
    auto* list = Control<QListWidget*>(w.search, "CheckListBoxListaDyskow");
    QCOMPARE(list->count(), 1);  // C: of the fake machine is no disk: only the stick
    // A volume without a label is named by its mount folder.
    QCOMPARE(list->item(0)->text(),
             QStringLiteral("E:\\ [") + QString::fromStdString(stick.Folder().string()) + "]");
    QCOMPARE(list->item(0)->checkState(), Qt::Checked);
    QVERIFY(Control<QGroupBox*>(w.search, "AdvGroupBoxStatus")->isHidden());
    QVERIFY(Control<QPushButton*>(w.search, "AdvGlowButtonStopSearch")->isHidden());
  }

  void searchRunsToItsEnd() {
    FakeStick stick;
    Lay(stick);
    Windows w(stick);
    w.search.SetSettings({/*copyBack=*/false});
    w.search.PrepareSearch();
    w.search.show();

    // With the default pump interval the click returns only after the search has ended, so the
    // results can be read at once.
    QTest::mouseClick(Control<QPushButton*>(w.search, "AdvGlowButtonAkcja"), Qt::LeftButton);

    QCOMPARE(Text(w.search, "LabelInfo"), QStringLiteral("wyszukiwanie zostało zakończone"));
    // Two missing files searched for, one found, so the missing count drops from 2 to 1.
    QCOMPARE(Text(w.search, "Label10"), QStringLiteral("2"));
    QCOMPARE(Text(w.search, "LabelOdszukano"), QStringLiteral("1"));
    QCOMPARE(Text(w.search, "Label8"), QStringLiteral("1"));
    QCOMPARE(Text(w.search, "LabelDir"), QString());
    QVERIFY(Control<QGroupBox*>(w.search, "AdvGroupBoxStatus")->isVisible());
    QVERIFY(Control<QLabel*>(w.search, "Label9")->isHidden());
    QVERIFY(Control<QPushButton*>(w.search, "AdvGlowButtonStopSearch")->isHidden());
    QVERIFY(Control<QPushButton*>(w.search, "AdvGlowButtonAkcja")->isEnabled());
    QVERIFY(!w.search.Searching);
    // The found entry is marked present and its Location moves to the stick path.
    const kw::KWPlusFile& found = stick.Model().Current.Files[1];
    QVERIFY(found.Exists);
    QCOMPARE(found.Location, std::string("E:\\Zdjecia\\SLUB.JPG"));
  }

  void stopWhileSearchingAndCloseRefused() {
    FakeStick stick;
    Lay(stick);
    Windows w(stick);
    // A zero pump interval lets queued events, including the timer below, run while the search is
    // under way.
    w.search.SetPumpInterval(std::chrono::milliseconds(0));
    w.search.PrepareSearch();
    w.search.show();

    bool checked = false;
    // The timer is queued before the click and fires inside the running search; checked proves it
    // did.
    QTimer::singleShot(0, &w.search, [&] {
      checked = true;
      QVERIFY(w.search.Searching);
      QCOMPARE(Text(w.search, "LabelInfo"), QStringLiteral("trwa wyszukiwanie plików..."));
      QCOMPARE(Text(w.search, "Label10"), QStringLiteral("2"));
      QVERIFY(!Control<QPushButton*>(w.search, "AdvGlowButtonAkcja")->isEnabled());
      QVERIFY(Control<QPushButton*>(w.search, "AdvGlowButtonStopSearch")->isVisible());
      QVERIFY(Control<QLabel*>(w.search, "Label9")->isVisible());
      // "Anuluj", the close button, the window's close and Escape are all refused.
      QTest::mouseClick(Control<QPushButton*>(w.search, "AdvGlowButton2"), Qt::LeftButton);
      QTest::mouseClick(Control<QToolButton*>(w.search, "SpeedButton1"), Qt::LeftButton);
      // close() returns false when the dialog refuses to close.
      QVERIFY(!w.search.close());
      QTest::keyClick(&w.search, Qt::Key_Escape);
      QVERIFY(w.search.isVisible());
      QTest::mouseClick(Control<QPushButton*>(w.search, "AdvGlowButtonStopSearch"),
                        Qt::LeftButton);
    });
    QTest::mouseClick(Control<QPushButton*>(w.search, "AdvGlowButtonAkcja"), Qt::LeftButton);

    QVERIFY(checked);
    QCOMPARE(Text(w.search, "LabelInfo"), QStringLiteral("wyszukiwanie zostało przerwane"));
    // Stopped before any match was recorded: the missing count stays 2 and slub.jpg stays missing.
    QCOMPARE(Text(w.search, "Label8"), QStringLiteral("2"));
    QVERIFY(!stick.Model().Current.Files[1].Exists);
    QVERIFY(!w.search.Searching);
    // Once the search has stopped, closing is allowed again.
    QVERIFY(w.search.close());
  }

  // The create dialog's link and "Yes" open this dialog prepared afresh, modally.
  void createDialogOpensThePreparedSearch() {
    FakeStick stick;
    Lay(stick);
    Windows w(stick);
    w.search.SetSettings({/*copyBack=*/false});
    QVERIFY(w.create.SearchMissingFiles);

    bool shown = false;
    // This fires inside the modal dialog's own event loop, so the checks see the dialog while it
    // is open; AdvGlowButton2 then closes it.
    QTimer::singleShot(0, &w.search, [&] {
      shown = w.search.isVisible() && w.search.isModal();
      QCOMPARE(Text(w.search, "Label8"), QStringLiteral("2"));
      QTest::mouseClick(Control<QPushButton*>(w.search, "AdvGlowButtonAkcja"), Qt::LeftButton);
      QTest::mouseClick(Control<QPushButton*>(w.search, "AdvGlowButton2"), Qt::LeftButton);
    });
    w.create.SearchMissingFiles();

    QVERIFY(shown);
    QVERIFY(!w.search.isVisible());
    // The search run from inside the modal dialog has updated the model.
    QCOMPARE(stick.Model().Current.Files[1].Location, std::string("E:\\Zdjecia\\SLUB.JPG"));
  }

  // The folder label's shortening: middle folders give way first, the drive next, and the
  // last folder's name and its backslash stay.
  void minimizeName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // Each row uses the same path; only the expected text, and so the allowed width, changes.
    const QString path = QStringLiteral("C:\\Zdjęcia\\Rodzina\\Ślub 2019\\Aparat\\");
    QTest::newRow("fits") << path << path;
    QTest::newRow("two folders out") << path << QStringLiteral("C:\\...\\Ślub 2019\\Aparat\\");
    QTest::newRow("all middle out") << path << QStringLiteral("C:\\...\\Aparat\\");
    QTest::newRow("drive out") << path << QStringLiteral("...\\Aparat\\");
    QTest::newRow("file") << QStringLiteral("C:\\a\\bb\\ccc\\zdjęcie.jpg")
                          << QStringLiteral("C:\\...\\zdjęcie.jpg");
  }
  void minimizeName() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    // A fixed font keeps the widths, and so the cut points, the same on every run.
    const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 10));
    // Just wide enough for the expected text: every longer candidate is wider.
    QCOMPARE(kwui::MinimizeName(path, metrics, metrics.horizontalAdvance(expected)), expected);
  }

  void noDriveTicked() {
    FakeStick stick;
    Lay(stick);
    RecordingDialogs dialogs;
    Windows w(stick);
    w.search.PrepareSearch();
    // Unticking the only drive leaves nothing to search.
    Control<QListWidget*>(w.search, "CheckListBoxListaDyskow")->item(0)->setCheckState(Qt::Unchecked);

    QTest::mouseClick(Control<QPushButton*>(w.search, "AdvGlowButtonAkcja"), Qt::LeftButton);

    QCOMPARE(dialogs.messages,
             QStringList{QStringLiteral("Wybierz przynajmniej jedną lokalizację do przeszukania!")});
    // The search never starts: no status box, and the entry stays missing.
    QVERIFY(Control<QGroupBox*>(w.search, "AdvGroupBoxStatus")->isHidden());
    QVERIFY(!stick.Model().Current.Files[1].Exists);
  }
};

// Same as above: main comes from QTEST_MAIN, and the moc include is needed for the class in this
// file.
QTEST_MAIN(TestFormSzukaj)
#include "tst_formszukaj.moc"
