// The restore dialog on a temporary USB stick, driven through its controls by their names:
// its details, the controls each method shows, its checks and messages, and restores by
// both methods through the pipeline it shows.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/widgets/colour_progress_bar.h"
#include "app/widgets/directory_edit.h"
#include "engine/zip_archiver.h"
#include "tests/support/fake_stick.h"

namespace {

// The project ID: the archive path (ArchivePathOf) and the descriptor name (ArchiveFolder plus kId
// plus ".kwbackup") are both built from it, and the tests look the archive up again by it.
const std::string kId = "{7C0E4B8A-2D1F-4E6B-9A3C-5F8D0E2B1A47}";

// Answers the questions as told and records the rest like RecordingDialogs.
class AnsweringDialogs : public RecordingDialogs {
 public:
  // The question is still recorded by the base class, so tests can read its text in messages, and
  // then the canned answer is returned whatever was asked.
  kwui::MessageAnswer AskQuestion(QWidget* parent,
                                  const kwui::MessageQuestion& question) override {
    RecordingDialogs::AskQuestion(parent, question);
    return answer;
  }
  // Starts at kNo, so a restore plan is declined unless a test sets kYes first.
  kwui::MessageAnswer answer = kwui::MessageAnswer::kNo;
};

// The dialog over a stick holding one archive of a data file and two photos (one of them
// listed in the descriptor but left out of the archive when `withMissing`).
class Fixture {
 public:
  // The form is built from stick.Model() in the initialiser list, which works only because stick
  // is declared before form among the fields; reordering the fields would hand the form an unbuilt
  // model.
  explicit Fixture(const std::string& password = {}, bool withMissing = false)
      : form(stick.Model()) {
    kw::KWPlus& model = stick.Model();
    // The data file names its photo by the lowercase path c:\foto\a.jpg; a restore to a new folder
    // is expected to rewrite it, and a replacing restore to leave it as it is.
    Write("C:\\Dane\\rodzina.kw", "<Osoba Plik=\"c:\\foto\\a.jpg\"/>\r\n");
    Write("C:\\foto\\a.jpg", "photo a");
    Write("C:\\foto\\b.jpg", "photo b");
    kw::KWPlusProjekt p;
    p.ID = kId;
    p.Nazwa = "Kopia Kowalskich";
    p.Plik = "C:\\Dane\\rodzina.kw";
    p.LiczbaOsob = 12;
    p.LiczbaZw = 4;
    // Shown by the details test as "2,50 MB", that is 2560 / 1024 = 2.5 with a comma as the
    // decimal mark.
    p.Size = 2560;
    p.FileCount = 3;
    // Marked protected only when a non-empty password is given, which is what decides whether the
    // password field appears.
    p.Protection = !password.empty();
    model.AddFile(p, "C:\\Dane\\rodzina.kw", true, -1.0, "KWFILE");
    model.AddFile(p, "C:\\foto\\a.jpg", true, -1.0, "MULTIMEDIA");
    model.AddFile(p, "C:\\foto\\b.jpg", true, -1.0, "MULTIMEDIA");
    // The archive is written through the stick's filesystem at the same path the form later opens,
    // with paths dropped and AES-128 used under the given password.
    engine::TZipArchiver zip("ZipArchiver1");
    zip.FileSystem = &model.Fs();
    zip.FileName = model.ArchivePathOf(kId);
    zip.OpenArchive(engine::TZipArchiver::kModeCreate);
    zip.Options.Recurse = false;
    zip.Options.StorePath = engine::spNoPath;
    zip.SetPassword(password);
    zip.EncryptionMethod = engine::caAES_128;
    std::string member;
    // The name is captured by reference, so each stored file takes whatever member held when its
    // AddFiles call ran; member must be set before every AddFiles call.
    zip.OnStoreFile = [&](engine::TZABaseArchiver*, std::string& name, int&, std::string&,
                          const std::string&) { name = member; };
    for (const kw::KWPlusFile& f : p.Files) {
      // With withMissing, b.jpg stays listed in the descriptor but has no archive member, which
      // gives the one "missing from the archive" file that notRestoredFilesCanBeListed counts.
      if (withMissing && f.FileName == "b.jpg") continue;
      member = kw::KWPlus::ArchiveMemberName(f);
      zip.AddFiles(f.Path);
    }
    zip.CloseArchive();
    // The descriptor is written next to the archive and then loaded back, so Item(0) below is that
    // catalogue entry and not p itself.
    model.WriteDescriptor(p, model.ArchiveFolder() + kId + ".kwbackup");
    model.LoadCatalogueEntry(model.ArchiveFolder() + kId + ".kwbackup");
    // In field order: main folder, data folder name, multimedia folder name, keepLastFolder,
    // replaceExisting; a new-folder restore therefore goes to C:\Odtworz\Kowalscy.
    form.SetSettings({"C:\\Odtworz", "Kowalscy", "multimedia", true, false});
    form.Project = &model.Item(0);
    // FillDetails runs with NeedsFill set and the flag is cleared afterwards; the tests call
    // FillDetails again later with it cleared.
    form.NeedsFill = true;
    form.FillDetails();
    form.NeedsFill = false;
  }

  // Takes a Windows-style path, writes to the host file it maps to, creating parent folders, then
  // drops the stick's cache so the next lookup sees the new bytes.
  void Write(const std::string& windows, const std::string& bytes) {
    const auto host = stick.Fs().ToHost(windows).value();
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << bytes;
    stick.Fs().InvalidateCache();
  }
  std::string Read(const std::string& windows) {
    stick.Fs().InvalidateCache();
    const auto host = stick.Fs().ToHost(windows);
    if (!host || !std::filesystem::exists(*host)) return "<none>";
    std::ifstream in(*host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // A missing control stops the whole run through qFatal instead of dereferencing null later on.
  template <typename T>
  T Control(const char* name) {
    T found = form.findChild<T>(QString::fromLatin1(name));
    if (!found) qFatal("no control %s", name);
    return found;
  }
  QComboBox* Metoda() { return Control<QComboBox*>("AdvComboBoxMetoda"); }
  QLineEdit* Edit(const char* name) { return Control<QLineEdit*>(name); }
  // AdvGlowButton2 is the restore button; every check and every restore starts from this click.
  void ClickRestore() { Control<QPushButton*>("AdvGlowButton2")->click(); }

  FakeStick stick;
  AnsweringDialogs dialogs;
  TFormOdtworzDaneZKopii form;
};

}  // namespace

class TestFormOdtworzDane : public QObject {
  Q_OBJECT

 private slots:
  void detailsShowTheArchive() {
    Fixture f;
    QCOMPARE(f.Control<QLabel*>("LabelNazwaKopii")->text(), QStringLiteral("Kopia Kowalskich"));
    QCOMPARE(f.Control<QLabel*>("LabelPliku")->text(), QStringLiteral("C:\\Dane\\rodzina.kw"));
    QCOMPARE(f.Control<QLabel*>("LabelPliku")->toolTip(), QStringLiteral("C:\\Dane\\rodzina.kw"));
    QCOMPARE(f.Control<QLabel*>("LabelOsoby")->text(), QStringLiteral("12"));
    QCOMPARE(f.Control<QLabel*>("LabelZw")->text(), QStringLiteral("4"));
    // 2560 in Size becomes 2560 / 1024 = 2,50 with two decimals and a comma.
    QCOMPARE(f.Control<QLabel*>("LabelRozmiar")->text(), QStringLiteral("2,50 MB"));
    QCOMPARE(f.Control<QLabel*>("LabelLiczbaPlikow")->text(), QStringLiteral("3"));
    QVERIFY(f.Control<QLabel*>("LabelStanArchiwum")->isHidden());
    QCOMPARE(f.form.Project->Files.size(), std::size_t{3});
    QCOMPARE(f.form.ArchivePath, f.stick.Model().ArchivePathOf(kId));

    // An archive that is damaged, then gone, is said before a method is chosen.
    f.Write(f.form.ArchivePath, "not a zip");
    f.form.FillDetails();
    QVERIFY(!f.Control<QLabel*>("LabelStanArchiwum")->isHidden());
    QVERIFY(f.Control<QLabel*>("LabelStanArchiwum")->text().startsWith(
        QStringLiteral("Nie można odczytać pliku archiwum")));
    // After the file is removed the cache must be dropped by hand, or FillDetails would still see
    // the archive.
    std::filesystem::remove(f.stick.Fs().ToHost(f.form.ArchivePath).value());
    f.stick.Fs().InvalidateCache();
    f.form.FillDetails();
    QCOMPARE(f.Control<QLabel*>("LabelStanArchiwum")->text(),
             QStringLiteral("Brak pliku archiwum!"));
  }

  // Six rows: open or protected, each with method -1 (nothing chosen in the combo), 0 (new folder)
  // and 1 (replace).
  void methodShowsItsControls_data() {
    QTest::addColumn<bool>("isProtected");
    QTest::addColumn<int>("method");
    for (bool p : {false, true}) {
      for (int m : {-1, 0, 1}) {
        QTest::addRow("%s, method %d", p ? "protected" : "open", m) << p << m;
      }
    }
  }
  void methodShowsItsControls() {
    QFETCH(bool, isProtected);
    QFETCH(int, method);
    Fixture f(isProtected ? "haslo" : "");
    f.Metoda()->setCurrentIndex(method);
    for (const char* name : {"AdvDirectoryEditFolder", "AdvEditFolder", "AdvEditMultimedia",
                             "AdvOfficeCheckBoxZachowajFolder", "HTMLabel4"}) {
      // The new-folder controls are shown only for method 0, and are hidden both with no method
      // chosen and with the replace method.
      QCOMPARE(!f.Control<QWidget*>(name)->isHidden(), method == 0);
    }
    QCOMPARE(!f.Control<QWidget*>("AdvOfficeCheckBoxZastap")->isHidden(), method == 1);
    // The password field appears only for a protected archive once a method is chosen, so with
    // index -1 it stays hidden even when protected.
    QCOMPARE(!f.Control<QWidget*>("AdvEditPass1")->isHidden(), isProtected && method >= 0);
    QVERIFY(f.Control<QWidget*>("AdvProgress1")->isHidden());
  }

  // An empty focused column means the row does not check focus.
  void checksSayWhatIsWrongAndKeepTheChoices_data() {
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("dataFolder");
    QTest::addColumn<QString>("multimediaFolder");
    QTest::addColumn<bool>("archiveGone");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focused");
    QTest::addRow("archive gone") << -1 << "Kowalscy" << "m" << true
                                  << "Brak pliku archiwum!" << "";
    QTest::addRow("no method") << -1 << "Kowalscy" << "m" << false
                               << "Wybierz metodę odtworzenia danych z archiwum!" << "";
    // A folder name of spaces only counts as blank.
    QTest::addRow("blank data folder")
        << 0 << "   " << "m" << false << "Wpisz nazwę folderu, gdzie będą odtworzone dane!"
        << "AdvEditFolder";
    QTest::addRow("blank multimedia folder")
        << 0 << "Kowalscy" << "" << false
        << "Wpisz nazwę folderu, gdzie będą odtworzone pliki multimedialne!"
        << "AdvEditMultimedia";
  }
  void checksSayWhatIsWrongAndKeepTheChoices() {
    QFETCH(int, method);
    QFETCH(QString, dataFolder);
    QFETCH(QString, multimediaFolder);
    QFETCH(bool, archiveGone);
    QFETCH(QString, message);
    QFETCH(QString, focused);
    Fixture f;
    // The form has to be shown and active, or the focus comparison below would have no meaningful
    // focus widget to read.
    f.form.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.form));
    // The cache is dropped in every row, even when nothing was removed.
    if (archiveGone) std::filesystem::remove(f.stick.Fs().ToHost(f.form.ArchivePath).value());
    f.stick.Fs().InvalidateCache();
    f.Metoda()->setCurrentIndex(method);
    f.Edit("AdvEditFolder")->setText(dataFolder);
    f.Edit("AdvEditMultimedia")->setText(multimediaFolder);
    f.ClickRestore();
    // Exactly one message per failed check, and the combo and both edits still hold what was
    // typed.
    QCOMPARE(f.dialogs.messages, QStringList{message});
    QCOMPARE(f.Metoda()->currentIndex(), method);
    QCOMPARE(f.Edit("AdvEditFolder")->text(), dataFolder);
    QCOMPARE(f.Edit("AdvEditMultimedia")->text(), multimediaFolder);
    if (!focused.isEmpty()) QCOMPARE(QApplication::focusWidget()->objectName(), focused);
    QCOMPARE(f.Read("C:\\Odtworz\\Kowalscy\\rodzina.kw"), std::string("<none>"));
    QVERIFY(!f.form.Restoring);
  }

  // Method 0 with the fixture's settings, no question is asked: the only message is the final one.
  void restoresToANewFolder() {
    Fixture f;
    f.Metoda()->setCurrentIndex(0);
    f.ClickRestore();
    QCOMPARE(f.dialogs.messages,
             QStringList{QStringLiteral(
                 "Dane z archiwum zostały odtworzone do folderu:\n\nC:\\Odtworz\\Kowalscy")});
    // The photo keeps its original folder (foto) under the multimedia folder.
    QCOMPARE(f.Read("C:\\Odtworz\\Kowalscy\\multimedia\\foto\\b.jpg"), std::string("photo b"));
    // The reference inside the data file now points at the restored photo with an uppercase drive
    // letter, no longer at c:\foto.
    QCOMPARE(f.Read("C:\\Odtworz\\Kowalscy\\rodzina.kw"),
             std::string("<Osoba Plik=\"C:\\Odtworz\\Kowalscy\\multimedia\\foto\\a.jpg\"/>\r\n"));
    QCOMPARE(f.form.DataFolder, std::string("C:\\Odtworz\\Kowalscy"));
    QVERIFY(f.Control<QWidget*>("AdvProgress1")->isHidden());
    QVERIFY(!f.form.Restoring);

    // Again, without reopening: the data folder now holds data.
    f.dialogs.messages.clear();
    // The second attempt goes to the same folder, which now holds data, so it is refused with a
    // message naming the parent and the folder.
    f.ClickRestore();
    QCOMPARE(f.dialogs.messages,
             QStringList{QStringLiteral(
                 "Nie można odtworzyć danych do folderu, który zawiera dane.\n\nUsuń folder "
                 "[Kowalscy] z folderu [C:\\Odtworz] lub podaj inną nazwę folderu na dane!")});
  }

  // Method 1 replaces the data file in place; the wrong password "zle" is set before the plan is
  // shown.
  void wrongPasswordFocusesThePassword() {
    Fixture f("tajne");
    f.form.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.form));
    f.Metoda()->setCurrentIndex(1);
    f.Edit("AdvEditPass1")->setText(QStringLiteral("zle"));
    // Distinct current contents let the test tell whether the file was replaced.
    f.Write("C:\\Dane\\rodzina.kw", "current work");

    // The plan comes first: the data file replaced (its copy kept), the photos outside the
    // data file's folder called out. Declined, nothing is written.
    f.ClickRestore();
    // Only the plan question appears because the default answer kNo stops the restore there.
    QCOMPARE(f.dialogs.messages.size(), 1);
    const QString plan = f.dialogs.messages[0];
    QVERIFY(plan.contains(QStringLiteral("[zastąpiony] rodzina.kw (dotychczasowy plik zostanie "
                                         "zachowany)")));
    // The photos sit in c:\foto, outside the data file's folder C:\Dane, so the plan marks them.
    QVERIFY(plan.contains(QStringLiteral("c:\\foto   [POZA FOLDEREM PLIKU DANYCH]")));
    QVERIFY(plan.endsWith(QStringLiteral("Czy odtworzyć dane według tego planu?")));
    QCOMPARE(f.Read("C:\\Dane\\rodzina.kw"), std::string("current work"));

    f.dialogs.messages.clear();
    f.dialogs.answer = kwui::MessageAnswer::kYes;
    f.ClickRestore();
    // Two messages: the plan accepted, then the password error, which moves focus to the password
    // field and leaves the file untouched.
    QCOMPARE(f.dialogs.messages.size(), 2);
    QCOMPARE(f.dialogs.messages[1],
             QStringLiteral("Błędne hasło do archiwum.\n\nWprowadź poprawne hasło do archiwum!"));
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("AdvEditPass1"));
    QCOMPARE(f.Read("C:\\Dane\\rodzina.kw"), std::string("current work"));

    f.dialogs.messages.clear();
    f.Edit("AdvEditPass1")->setText(QStringLiteral("tajne"));
    f.ClickRestore();
    // The plan again, then the completion message; the data file is back to the archived bytes
    // with its reference still c:\foto, unlike a new-folder restore.
    QCOMPARE(f.dialogs.messages.size(), 2);
    QVERIFY(f.dialogs.messages[1].startsWith(
        QStringLiteral("Odtwarzanie danych zostało zakończone\n\nDotychczasowy plik danych")));
    QCOMPARE(f.Read("C:\\Dane\\rodzina.kw"), std::string("<Osoba Plik=\"c:\\foto\\a.jpg\"/>\r\n"));
  }

  void notRestoredFilesCanBeListed() {
    // b.jpg is listed but not archived; a temporary home gives the list file a known Documents
    // folder.
    Fixture f({}, /*withMissing=*/true);
    const TemporaryHome home;
    // Yes accepts the offer to list the missing files, so the list is saved and opened.
    f.dialogs.answer = kwui::MessageAnswer::kYes;
    f.Metoda()->setCurrentIndex(0);
    f.ClickRestore();
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY(f.dialogs.messages[0].contains(
        QStringLiteral("Pliki, których brakuje w archiwum: 1.")));
    QCOMPARE(f.dialogs.opened.size(), 1);
    // Saved where the user finds it, as UTF-8.
    QCOMPARE(f.dialogs.opened[0],
             QString::fromStdString((home.Documents() / "listaNieodtworzonych.txt").string()));
    std::ifstream in(f.dialogs.opened[0].toStdString(), std::ios::binary);
    const std::string list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One entry: the original path, then an indented line with the reason, each ending in a
    // newline.
    QCOMPARE(list, std::string("c:\\foto\\b.jpg\n  [brak pliku w archiwum]\n"));
  }

  void closingIsRefusedWhileRestoring() {
    Fixture f;
    f.form.show();
    // With Restoring set, the close button, the cancel button and Escape must all leave the form
    // open.
    f.form.Restoring = true;
    f.Control<QToolButton*>("SpeedButton1")->click();
    f.Control<QPushButton*>("AdvGlowButton1")->click();
    QTest::keyClick(&f.form, Qt::Key_Escape);
    QVERIFY(f.form.isVisible());
    f.form.Restoring = false;
    // Once Restoring is cleared, the same cancel button closes it.
    f.Control<QPushButton*>("AdvGlowButton1")->click();
    QVERIFY(!f.form.isVisible());
  }

  void settingsGoInAndOut() {
    Fixture f;
    // Every value differs from the fixture's settings, so each comparison below proves a real
    // round trip.
    const RestoreDialogSettings in{"D:\\Kopie", "Rodzina", "Zdjęcia", false, true};
    f.form.SetSettings(in);
    QCOMPARE(f.Control<kwui::DirectoryEdit*>("AdvDirectoryEditFolder")->text(),
             QStringLiteral("D:\\Kopie"));
    QCOMPARE(f.Edit("AdvEditMultimedia")->text(), QStringLiteral("Zdjęcia"));
    // The replace checkbox reflects replaceExisting, set to true here.
    QVERIFY(f.Control<QCheckBox*>("AdvOfficeCheckBoxZastap")->isChecked());
    const RestoreDialogSettings out = f.form.Settings();
    QCOMPARE(out.mainFolder, in.mainFolder);
    QCOMPARE(out.dataFolderName, in.dataFolderName);
    QCOMPARE(out.multimediaFolderName, in.multimediaFolderName);
    QCOMPARE(out.keepLastFolder, in.keepLastFolder);
    QCOMPARE(out.replaceExisting, in.replaceExisting);
  }
};

// QTEST_MAIN supplies main and the application object; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestFormOdtworzDane)
#include "tst_formodtworzdane.moc"
