// "Sprawdź archiwum..." on a catalogue row of the main window: the context menu, the
// progress dialog, the password prompt and the message naming what is wrong.
#include <QAction>
#include <QMenu>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <optional>

#include "app/application.h"
#include "app/widgets/grouped_list_view.h"
#include "platform/file_system.h"
#include "tests/support/catalogued_archive.h"
#include "tests/support/fake_stick.h"

namespace {

// Records the password prompts and answers them from a list.
class PasswordDialogs : public RecordingDialogs {
 public:
  // Each call consumes one queued answer. Once the queue is empty it returns nullopt, which the
  // "cancelled" data row relies on to stand for a dismissed prompt.
  std::optional<QString> AskPassword(QWidget* parent, const QString& prompt) override {
    prompts.append(prompt);
    // The prompt is shown over the progress dialog.
    parentName = parent ? parent->objectName() : QString();
    if (answers.isEmpty()) return std::nullopt;
    return answers.takeFirst();
  }
  QStringList prompts;
  QStringList answers;
  QString parentName;
};

class Fixture {
 public:
  Fixture() {
    // LoadFromHDD=1 lets the window start whatever drive the fake stick reports; Open then expects
    // exactly one row in the list.
    stick.WriteConfig("[Ogolne]\r\nLoadFromHDD=1\r\nGrupowanieKolumna=-1\r\n");
    const std::filesystem::path c = stick.Folder().parent_path() / "c";
    std::string photo;
    // Builds a 100000-byte payload whose bytes vary, each one (i * 7919) mod 251. For example, i =
    // 1 gives 7919 - 31 * 251 = 138.
    for (unsigned i = 0; i < 100000; ++i) photo += static_cast<char>((i * 7919u) % 251u);
    Write(c / "dane" / "rodzina.kw", "dane");
    Write(c / "foto" / "slub.jpg", photo);
    // Two files, each with its type tag, which is why the sound-archive message reports
    // "Sprawdzono plików: 2".
    recipe.files = {{"C:\\dane\\rodzina.kw", "KWFILE"}, {"C:\\foto\\slub.jpg", "MULTIMEDIA"}};
  }

  // Makes the archive, opens the main window on the stick and selects its row.
  void Open() {
    // The archive is catalogued before the window is built, so the first activation lists it.
    // Tests that change the recipe, such as setting a password, must do so before calling Open.
    entry = kw::test::MakeCataloguedArchive(stick.Model(), recipe);
    windows.emplace(stick);
    QVERIFY(windows->main.FormActivate());
    auto* list = windows->main.centralWidget()->findChild<kwui::GroupedListView*>(
        QStringLiteral("ListViewProjekty"));
    QVERIFY(list);
    QCOMPARE(list->Rows().size(), 1);
    QTreeWidgetItem* row = list->Rows().front();
    // A right click on the row offers the menu and selects the row.
    const QPoint at = list->visualItemRect(row).center();
    // Emitting the signal directly stands in for a real right click. The handler selects the row
    // under the point, and SelectedRow confirms that.
    emit list->customContextMenuRequested(at);
    QMenu* menu = windows->main.PopupMenuProjekty();
    QVERIFY(menu->isVisible());
    QCOMPARE(list->SelectedRow(), row);
    // Hiding the menu keeps it from staying open while Check triggers the action itself.
    menu->hide();
  }

  void Check() {
    // The action is looked up on the whole main window, not only its central widget.
    auto* action = windows->main.findChild<QAction*>(QStringLiteral("SprawdzArchiwum1"));
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("Sprawdź archiwum..."));
    // The assertions after Check rely on the whole check having finished by the time trigger
    // returns, prompts and result message included.
    action->trigger();
  }

  static void Write(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    // Binary mode writes the bytes unchanged, and the temporary stream closes the file at the end
    // of the statement.
    std::ofstream(file, std::ios::binary) << bytes;
  }

  FakeStick stick;
  kw::test::ArchiveRecipe recipe;
  kw::KWPlusProjekt entry;
  std::optional<Windows> windows;
};

// Gives the entry name the archive uses for a catalogued path. FlipByteInMember needs it to find
// the entry, and the damage message quotes it.
QString Member(const std::string& path) {
  kw::KWPlusFile file;
  file.Path = path;
  return QString::fromStdString(kw::KWPlus::ArchiveMemberName(file));
}

}  // namespace

class TestArchiveCheck : public QObject {
  Q_OBJECT

 private slots:
  void soundArchive() {
    Fixture f;
    PasswordDialogs dialogs;
    f.Open();
    bool progressSeen = false;
    // A zero-delay timer fires only from an event loop. It therefore sees the progress dialog only
    // if the check runs one while that dialog is up; otherwise progressSeen stays false.
    QTimer::singleShot(0, [&] {
      auto* progress = f.windows->main.findChild<QProgressDialog*>(
          QStringLiteral("ProgressSprawdzanie"));
      progressSeen = progress && progress->isVisible();
    });
    f.Check();
    QCOMPARE(dialogs.messages,
             QStringList{QStringLiteral("Archiwum [Kowalscy] jest poprawne. Sprawdzono plików: 2.")});
    QVERIFY(dialogs.prompts.isEmpty());
    QVERIFY(progressSeen);
  }

  void damagedMemberIsNamed() {
    Fixture f;
    PasswordDialogs dialogs;
    f.Open();
    // The zip is located through the model by the archive's ID.
    const std::string zip = f.stick.Model().ArchivePathOf(f.entry.ID);
    kw::test::FlipByteInMember(f.stick.Fs(), zip, Member("c:\\foto\\slub.jpg").toStdString());
    f.Check();
    QCOMPARE(dialogs.messages,
             QStringList{QStringLiteral("Archiwum [Kowalscy] jest uszkodzone.\n"
                                        "  uszkodzony plik: c:\\foto\\slub.jpg (%1)")
                             .arg(Member("c:\\foto\\slub.jpg"))});
  }

  // The "wrong" row differs from the password only in the case of its first letter, so it proves
  // the comparison is case-sensitive. The "cancelled" row queues no answer at all.
  void protectedArchiveAsksForItsPassword_data() {
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("message");
    QTest::newRow("right") << QStringList{QStringLiteral("hasło")}
                           << QStringLiteral(
                                  "Archiwum [Kowalscy] jest poprawne. Sprawdzono plików: 2.");
    QTest::newRow("wrong") << QStringList{QStringLiteral("Hasło")}
                           << QStringLiteral("Błędne hasło do archiwum [Kowalscy].");
    QTest::newRow("cancelled") << QStringList{}
                               << QStringLiteral(
                                      "Archiwum [Kowalscy] jest chronione hasłem. Podaj hasło "
                                      "do archiwum, aby je sprawdzić!");
  }

  void protectedArchiveAsksForItsPassword() {
    QFETCH(QStringList, answers);
    QFETCH(QString, message);
    Fixture f;
    // The password must be set before Open, because Open is what builds the archive.
    f.recipe.password = "hasło";
    PasswordDialogs dialogs;
    dialogs.answers = answers;
    f.Open();
    f.Check();
    QCOMPARE(dialogs.prompts,
             QStringList{QStringLiteral(
                 "Archiwum [Kowalscy] jest chronione hasłem. Podaj hasło do archiwum:")});
    // The password prompt must be parented to the progress dialog and not to the main window.
    QCOMPARE(dialogs.parentName, QStringLiteral("ProgressSprawdzanie"));
    QCOMPARE(dialogs.messages, QStringList{message});
  }

  // Grouping column 10 puts a group header first in the list. The window is therefore built here
  // by hand, because Open expects a single plain row.
  void groupHeaderOffersNoMenu() {
    Fixture f;
    f.stick.WriteConfig("[Ogolne]\r\nLoadFromHDD=1\r\nGrupowanieKolumna=10\r\n");
    RecordingDialogs dialogs;
    f.entry = kw::test::MakeCataloguedArchive(f.stick.Model(), f.recipe);
    f.windows.emplace(f.stick);
    QVERIFY(f.windows->main.FormActivate());
    auto* list = f.windows->main.centralWidget()->findChild<kwui::GroupedListView*>(
        QStringLiteral("ListViewProjekty"));
    QTreeWidgetItem* group = list->topLevelItem(0);
    QVERIFY(kwui::GroupedListView::IsGroup(group));
    emit list->customContextMenuRequested(list->visualItemRect(group).center());
    // A right click on a group header must leave the row menu hidden.
    QVERIFY(!f.windows->main.PopupMenuProjekty()->isVisible());
  }
};

// The application object is created before any widget. qExec is used instead of QTEST_MAIN because
// the application has its own type.
int main(int argc, char** argv) {
  kwui::Application app(argc, argv);
  TestArchiveCheck test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_archivecheck.moc"
