// The create-archive dialog on a temporary stick, driven through its controls by name: the
// first activation, the password options and messages, the analysis and its report, the
// question before a build, the build's states, and the road from the main window's button
// to the new catalogue row.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <fstream>

#include "app/application.h"
#include "app/widgets/grouped_list_view.h"
#include "app/widgets/html_label.h"
#include "platform/format.h"
#include "tests/support/fake_stick.h"

namespace {

namespace fs = std::filesystem;

// Answers the questions from a script and the file-open dialog with a path.
class ScriptedDialogs : public RecordingDialogs {
 public:
  kwui::MessageAnswer AskQuestion(QWidget*, const kwui::MessageQuestion& question) override {
    questions.append(question.title + QLatin1Char('|') + question.text);
    return answers.isEmpty() ? question.escape : answers.takeFirst();
  }
  QString GetOpenFileName(QWidget*, const QString& title, const QString& filter,
                          const QString& folder) override {
    openDialogs.append(title + QLatin1Char('|') + filter);
    openFolders.append(folder);
    return chosenFile;
  }
  QList<kwui::MessageAnswer> answers;
  QStringList questions;
  QStringList openDialogs;
  QStringList openFolders;
  QString chosenFile;
};

const QString kQuestion = QStringLiteral(
    "Uwaga|W bazie danych są odwołania do plików, których nie można zlokalizować na dysku "
    "twardym.\n\nCzy chcesz spróbować wyszukać te pliki?");

template <typename T>
T Control(QWidget& form, const char* name) {
  T found = form.findChild<T>(QString::fromLatin1(name));
  if (!found) qFatal("no control %s", name);
  return found;
}

// A stick with the genealogy program's settings on drive C: naming Rodzina.kw as the file
// in use, and that data file with one photo present and one missing.
class Setup {
 public:
  Setup() {
    c_ = *stick.Fs().ToHost("C:\\");
    Write("AppData/Roaming/tessaro/kw/kw8.ini",
          "[UzytePliki]\r\nLiczba=2\r\nPlik_1=C:\\Dane\\Inny.kw\r\nPlik_2=C:\\Dane\\Rodzina.kw\r\n"
          "[Dane]\r\nBaza=C:\\Dane\\Rodzina.kw\r\n");
    Write("Dane/Inny.kw", "<Osoby Liczba=\"1\">");
    DataFile({"C:\\Foto\\babcia.jpg", "C:\\Foto\\brak.jpg"});
    Write("Foto/babcia.jpg", std::string(1000, 'b'));
  }

  void DataFile(const std::vector<std::string>& references) {
    std::string text = "<Osoby Liczba=\"7\"><Rodziny Liczba=\"3\">";
    for (const std::string& r : references) text += "<F Plik=\"" + r + "\"/>";
    Write("Dane/Rodzina.kw", text);
  }
  void Write(const std::string& relative, const std::string& bytes) {
    fs::create_directories((c_ / relative).parent_path());
    std::ofstream(c_ / relative, std::ios::binary | std::ios::trunc) << bytes;
  }
  fs::path C() const { return c_; }

  FakeStick stick;
  ScriptedDialogs dialogs;

 private:
  fs::path c_;
};

QString Text(QWidget& form, const char* label) { return Control<QLabel*>(form, label)->text(); }
QString Caption(QWidget& form) { return Control<QPushButton*>(form, "AdvGlowButtonAkcja")->text(); }
void Action(QWidget& form) { Control<QPushButton*>(form, "AdvGlowButtonAkcja")->click(); }
QStringList Memo(QWidget& form) {
  return Control<QPlainTextEdit*>(form, "MemoLog")->toPlainText().split(QLatin1Char('\n'));
}

class TestFormTworzKopie : public QObject {
  Q_OBJECT

 private slots:
  void init() { platform::SetUserFormatSettings(platform::PolishFormatSettings()); }

  void firstActivation_data() {
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<int>("spin");
    QTest::newRow("no limit") << -1 << false << 20;
    QTest::newRow("15 MB") << 15 << true << 15;
    QTest::newRow("0 MB") << 0 << true << 0;
  }

  void firstActivation() {
    QFETCH(int, limit);
    QFETCH(bool, ticked);
    QFETCH(int, spin);
    Setup s;
    TFormTworzKopie form(s.stick.Model());
    form.SetSettings({limit});
    form.show();  // no window manager activates it: showing is enough
    QVERIFY(form.Activated);
    auto* files = Control<QComboBox*>(form, "AdvComboBoxPlikKW");
    QCOMPARE(files->count(), 2);
    QCOMPARE(files->currentText(), QStringLiteral("C:\\Dane\\Rodzina.kw"));
    QVERIFY(files->lineEdit()->isReadOnly());
    QCOMPARE(form.CurrentDataFile, std::string("C:\\Dane\\Rodzina.kw"));
    QCOMPARE(Control<QComboBox*>(form, "AdvEditNazwaKopii")->currentText(), QStringLiteral("Rodzina"));
    QCOMPARE(Control<QCheckBox*>(form, "AdvOfficeCheckBoxPomin")->isChecked(), ticked);
    QCOMPARE(Control<QSpinBox*>(form, "AdvSpinEditMaxSize")->value(), spin);
    QVERIFY(!Control<QLineEdit*>(form, "AdvEditPass1")->isEnabled());
    QCOMPARE(form.Page, 1);
    QCOMPARE(Caption(form), QStringLiteral("Utwórz nowe archiwum"));
    QCOMPARE(Text(form, "LabelPodtutul"),
             QStringLiteral("Wypełnij poniższy formularz, aby utworzyć nowe archiwum"));
    QCOMPARE(form.frameGeometry().y(), 60);

    // Closing stores the limit, or -1 once the box is unticked.
    Control<QCheckBox*>(form, "AdvOfficeCheckBoxPomin")->setChecked(false);
    form.close();
    QCOMPARE(form.Settings().maxFileSizeMB, -1);
  }

  // Choosing another file proposes the name of the archive made from it, or its file name.
  void dataFileChangeProposesAName() {
    Setup s;
    s.stick.AddArchive(Archive(1, "Inni 2015", 2015));
    kwdemo::DescriptorRecipe other = Archive(2, "Inni", 2016);
    other.plik = "C:\\Dane\\Inny.kw";
    s.stick.AddArchive(other);
    s.stick.Model().LoadCatalogueEntry(s.stick.Model().ArchiveFolder() + kwdemo::DemoId(2) + ".kwbackup");
    s.stick.Model().LoadCatalogueEntry(s.stick.Model().ArchiveFolder() + kwdemo::DemoId(1) + ".kwbackup");
    TFormTworzKopie form(s.stick.Model());
    form.show();
    auto* files = Control<QComboBox*>(form, "AdvComboBoxPlikKW");
    auto* name = Control<QComboBox*>(form, "AdvEditNazwaKopii");
    files->setCurrentIndex(files->findText(QStringLiteral("C:\\Dane\\Inny.kw")));
    QCOMPARE(name->currentText(), QStringLiteral("Inni"));
    QCOMPARE(name->count(), 2);
    name->setEditText(QStringLiteral("Moja nazwa"));  // typing a name changes nothing else
    QCOMPARE(form.CurrentDataFile, std::string("C:\\Dane\\Inny.kw"));

    // The link: the file-open dialog's choice, by its host path, becomes the data file.
    s.Write("Inne/Nowak.kw", "");
    s.dialogs.chosenFile = QString::fromStdString((s.C() / "Inne" / "Nowak.kw").string());
    emit Control<kwui::HtmlLabel*>(form, "HTMLabel3")->AnchorClick(QStringLiteral("plik"));
    QCOMPARE(s.dialogs.openDialogs,
             QStringList{QStringLiteral("Wskaż plik z danymi programu KW|Pliki programu KW (*.kw)")});
    // It opened where the data file in use lies.
    QCOMPARE(s.dialogs.openFolders, QStringList{QString::fromStdString((s.C() / "Dane").string())});
    QCOMPARE(files->currentText(), QStringLiteral("C:\\Inne\\Nowak.kw"));
    QCOMPARE(name->currentText(), QStringLiteral("Nowak"));
  }

  // A second showing with the same data file in use keeps the name the user typed; the
  // password and comment start empty again.
  void secondShowingKeepsTheName() {
    Setup s;
    TFormTworzKopie form(s.stick.Model());
    form.show();
    Control<QComboBox*>(form, "AdvEditNazwaKopii")->setEditText(QStringLiteral("Moja kopia"));
    Control<QLineEdit*>(form, "AdvEditKomentarz")->setText(QStringLiteral("k"));
    form.close();
    form.Activated = false;
    form.show();
    QCOMPARE(Control<QComboBox*>(form, "AdvEditNazwaKopii")->currentText(), QStringLiteral("Moja kopia"));
    QVERIFY(Control<QLineEdit*>(form, "AdvEditKomentarz")->text().isEmpty());
  }

  void passwordValidation_data() {
    QTest::addColumn<QString>("pass1");
    QTest::addColumn<QString>("pass2");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("empty") << "" << "" << "Podaj hasło!" << "AdvEditPass1";
    QTest::newRow("different") << "tajne" << "tajna" << "Powtórzenie hasła jest inne niż hasło!"
                               << "AdvEditPass2";
    QTest::newRow("letter case") << "Tajne" << "tajne" << "Powtórzenie hasła jest inne niż hasło!"
                                 << "AdvEditPass2";
    QTest::newRow("same") << "tajne" << "tajne" << "" << "";
  }

  void passwordValidation() {
    QFETCH(QString, pass1);
    QFETCH(QString, pass2);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    Setup s;
    TFormTworzKopie form(s.stick.Model());
    form.show();
    QApplication::setActiveWindow(&form);
    auto* haslo = Control<QCheckBox*>(form, "AdvOfficeCheckBoxHaslo");
    haslo->click();
    QVERIFY(Control<QLineEdit*>(form, "AdvEditPass1")->isEnabled());
    QVERIFY(Control<QLineEdit*>(form, "AdvEditPass2")->isEnabled());
    QCOMPARE(form.focusWidget(), Control<QLineEdit*>(form, "AdvEditPass1"));
    Control<QLineEdit*>(form, "AdvEditPass1")->setText(pass1);
    Control<QLineEdit*>(form, "AdvEditPass2")->setText(pass2);
    Action(form);
    if (message.isEmpty()) {
      QVERIFY(s.dialogs.messages.isEmpty());
      QCOMPARE(form.Page, 2);
      return;
    }
    QCOMPARE(s.dialogs.messages, QStringList{message});
    QCOMPARE(form.Page, 1);
    QCOMPARE(form.focusWidget()->objectName(), focus);
    // Unticking disables the boxes and keeps their texts.
    haslo->click();
    QVERIFY(!Control<QLineEdit*>(form, "AdvEditPass1")->isEnabled());
    QCOMPARE(Control<QLineEdit*>(form, "AdvEditPass2")->text(), pass2);
  }

  void unreadableDataFileStaysOnTheSettingsPage() {
    Setup s;
    fs::remove(s.C() / "Dane" / "Rodzina.kw");
    TFormTworzKopie form(s.stick.Model());
    form.show();
    Action(form);
    QCOMPARE(form.Page, 1);
    QCOMPARE(s.dialogs.messages.size(), 1);
    QVERIFY(s.dialogs.messages[0].startsWith(
        QStringLiteral("Nie można odczytać pliku z danymi programu Kronika wieków:\nC:\\Dane\\Rodzina.kw")));
    QCOMPARE(Text(form, "Label6"), QStringLiteral("?"));
  }

  // The summary page: counts, the report, and the search seam.
  void summaryAndSearch() {
    Setup s;
    s.Write("Foto/duzy.jpg", std::string(2 * 1048576, 'd'));
    s.DataFile({"C:\\Foto\\brak.jpg", "C:\\Foto\\duzy.jpg", "C:\\Foto\\babcia.jpg", "C:\\Foto\\brak2.jpg"});
    TFormTworzKopie form(s.stick.Model());
    form.SetSettings({1});
    form.show();
    Action(form);
    QCOMPARE(form.Page, 2);
    QCOMPARE(Caption(form), QStringLiteral("Rozpocznij tworzenie archiwum"));
    QCOMPARE(Text(form, "LabelPodtutul"), QStringLiteral("Informacje dotyczące wybranego pliku z danymi"));
    QCOMPARE(Text(form, "Label5"), QStringLiteral("C:\\Dane\\Rodzina.kw"));
    QCOMPARE(Text(form, "LabelLiczbaOsob"), QStringLiteral("7"));
    QCOMPARE(Text(form, "LabelLiczbaZW"), QStringLiteral("3"));
    QCOMPARE(Text(form, "Label6"), QStringLiteral("5"));
    QCOMPARE(Text(form, "Label8"), QStringLiteral("2"));
    QCOMPARE(Text(form, "Label10"), QStringLiteral("1"));
    QCOMPARE(Memo(form), (QStringList{"c:\\foto\\brak.jpg", "  [brak pliku]", "c:\\foto\\duzy.jpg",
                                      "  [plik został pominięty ze względu na rozmiar /2,00 MB/]",
                                      "c:\\foto\\brak2.jpg", "  [brak pliku]"}));
    QVERIFY(Control<QPlainTextEdit*>(form, "MemoLog")->isVisible());
    QVERIFY(Control<QToolButton*>(form, "SpeedButtonEksport")->isVisible());
    auto* link = Control<kwui::HtmlLabel*>(form, "HTMLabel4");
    QVERIFY(link->isVisible());
    QCOMPARE(link->text(), QStringLiteral("wyszukiwanie brakujących plików jest niedostępne"));

    // Export: the memo in the user's Documents folder as UTF-8, opened with the desktop's
    // viewer.
    const TemporaryHome home;
    Control<QToolButton*>(form, "SpeedButtonEksport")->click();
    const fs::path exported = home.Documents() / "listaPlikow.txt";
    QCOMPARE(s.dialogs.opened, QStringList{QString::fromStdString(exported.string())});
    std::ifstream in(exported, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QVERIFY(bytes.starts_with("c:\\foto\\brak.jpg\n  [brak pliku]\nc:\\foto\\duzy.jpg\n"
                              "  [plik zosta\xc5\x82 pomini\xc4\x99ty"));

    // A search that finds one of the two: the count changes, the report stays.
    int searches = 0;
    form.SearchMissingFiles = [&] {
      ++searches;
      s.stick.Model().Current.Files[1].Exists = true;
    };
    QTest::mouseClick(link, Qt::LeftButton);  // anywhere on the label
    QCOMPARE(searches, 1);
    QCOMPARE(Text(form, "Label8"), QStringLiteral("1"));
    QCOMPARE(Memo(form).size(), 6);

    // The question before a build: Cancel does nothing, Yes searches and does not build.
    s.dialogs.answers = {kwui::MessageAnswer::kCancel, kwui::MessageAnswer::kYes};
    Action(form);
    Action(form);
    QCOMPARE(s.dialogs.questions, (QStringList{kQuestion, kQuestion}));
    QCOMPARE(searches, 2);
    QVERIFY(!form.ArchiveCreated);
    QCOMPARE(Caption(form), QStringLiteral("Rozpocznij tworzenie archiwum"));
    QVERIFY(s.stick.Model().Current.ID.empty());
  }

  void nothingMissingHidesTheReport() {
    Setup s;
    s.DataFile({"C:\\Foto\\babcia.jpg"});
    TFormTworzKopie form(s.stick.Model());
    form.show();
    Action(form);
    QCOMPARE(form.Page, 2);
    for (const char* hidden : {"LabelLog", "MemoLog", "SpeedButtonEksport", "HTMLabel4", "AdvPanelPostep"}) {
      QVERIFY2(!Control<QWidget*>(form, hidden)->isVisible(), hidden);
    }
    Action(form);  // nothing missing: no question, straight to the build
    QVERIFY(s.dialogs.questions.isEmpty());
    QVERIFY(form.ArchiveCreated);
  }

  // No to the question builds; the log, the bars and the buttons end in the Created state.
  void buildToCreatedAndClose() {
    Setup s;
    TFormTworzKopie form(s.stick.Model());
    form.show();
    Control<QComboBox*>(form, "AdvEditNazwaKopii")->setEditText(QStringLiteral("Kowalscy 2016"));
    Action(form);
    s.dialogs.answers = {kwui::MessageAnswer::kNo};
    Action(form);
    QVERIFY(form.ArchiveCreated);
    QVERIFY(!form.Building);
    QCOMPARE(Caption(form), QStringLiteral("Zamknij"));
    QVERIFY(!Control<QPushButton*>(form, "AdvGlowButtonAnuluj")->isEnabled());
    QCOMPARE(Text(form, "LabelLog"), QStringLiteral("Rejestr wykonywanych czynności:"));
    QVERIFY(Control<QWidget*>(form, "AdvPanelPostep")->isVisible());
    QCOMPARE(Control<QProgressBar*>(form, "AdvProgress1")->value(), 3);
    QCOMPARE(Control<QProgressBar*>(form, "AdvProgress1")->maximum(), 3);
    const QStringList memo = Memo(form);
    QCOMPARE(memo.mid(memo.size() - 6),
             (QStringList{"Tworzenie archiwum", "  [OK]", "Kopiowanie archiwum na pamięć lub dysk USB",
                          "  [OK]", "  ", "Archiwum o nazwie [Kowalscy 2016] zostało utworzone."}));
    QVERIFY(memo.contains(QStringLiteral("  [brak pliku]")));
    Action(form);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.Page, 1);
  }

  // A stop asked while the build pumps its events: the build ends stopped, the window would
  // not close meanwhile, and it offers to try again.
  void stopDuringABuild() {
    Setup s;
    s.DataFile({"C:\\Foto\\babcia.jpg"});
    TFormTworzKopie form(s.stick.Model());
    form.show();
    Action(form);
    bool closedWhileBuilding = true;
    QTimer::singleShot(0, &form, [&] {
      QVERIFY(form.Building);
      form.close();
      Control<QPushButton*>(form, "AdvGlowButtonAnuluj")->click();
      closedWhileBuilding = !form.isVisible();
      Action(form);
    });
    Action(form);
    QVERIFY(!closedWhileBuilding);
    QVERIFY(!form.Building);
    QVERIFY(!form.ArchiveCreated);
    QCOMPARE(Caption(form), QStringLiteral("Spróbuj jeszcze raz"));
    QCOMPARE(Memo(form).last(), QStringLiteral("Operacja została przerwana przez użytkownika."));
    QVERIFY(fs::is_empty(s.stick.FilesFolder()));
    // Trying again builds from the first entry.
    Action(form);
    QVERIFY(form.ArchiveCreated);
    QCOMPARE(Memo(form).first(), QStringLiteral("c:\\dane\\rodzina.kw"));
  }

  // From the main window's button to the new row of the catalogue.
  void mainWindowListsTheNewArchive() {
    Setup s;
    s.stick.WriteConfig("[Ogolne]\r\nLoadFromHDD=1\r\nMultimediaPominSize=-1\r\n");
    s.stick.AddArchive(Archive(1, "Stare", 2015));
    Windows w(s.stick);
    auto* list = w.main.centralWidget()->findChild<kwui::GroupedListView*>(QStringLiteral("ListViewProjekty"));
    w.main.show();  // shown, never activated: the catalogue is there all the same
    QCOMPARE(list->Rows().size(), 1);
    QTimer::singleShot(0, &w.create, [&] {
      QVERIFY(w.create.isVisible());
      Control<QComboBox*>(w.create, "AdvEditNazwaKopii")->setEditText(QStringLiteral("Nowe"));
      Action(w.create);
      s.dialogs.answers = {kwui::MessageAnswer::kNo};
      Action(w.create);
      Action(w.create);
    });
    w.main.findChild<QPushButton*>(QStringLiteral("AdvGlowButton2"))->click();
    QVERIFY(w.create.ArchiveCreated);
    QCOMPARE(list->Rows().size(), 2);
    QCOMPARE(list->Rows().front()->text(2), QStringLiteral("Nowe"));
  }
};

}  // namespace

int main(int argc, char** argv) {
  kwui::Application app(argc, argv);
  TestFormTworzKopie test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_formutworzkopie.moc"
