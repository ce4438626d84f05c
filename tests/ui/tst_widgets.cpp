// The component mapping and the dialogs' layouts: the task dialog answers with the pressed
// button and the chosen radio button; every window carries the controls the settings and
// the main window reach by name.
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "app/widgets/html_label.h"
#include "app/widgets/task_dialog.h"
#include "tests/support/fake_stick.h"

namespace {

// Builds the delete question for the task dialog test. The radio ids 200 and 201 and the button
// ids 100 and 101 are the numbers the result reports. The test finds these widgets under object
// names that end in the same ids, so an id changed here must also change in the data rows.
kwui::TaskDialogContent DeleteQuestion() {
  kwui::TaskDialogContent c;
  c.title = QStringLiteral("Archiwum KW");
  c.instruction = QStringLiteral("Czy chcesz usunąć wybrane archiwum?");
  c.icon = kwui::TaskDialogIcon::kQuestion;
  c.radioButtons = {{200, QStringLiteral("Nie.")}, {201, QStringLiteral("Tak.")}};
  c.customButtons = {{100, QStringLiteral("OK")}, {101, QStringLiteral("Anuluj")}};
  // 101 is the second custom button, and the test checks that it is the default before anything is
  // clicked.
  c.defaultButton = 101;
  c.footer = QStringLiteral("Wybrane archiwum zostanie trwale usunięte");
  c.footerIcon = kwui::TaskDialogIcon::kWarning;
  return c;
}

}  // namespace

class TestWidgets : public QObject {
  Q_OBJECT

 private slots:
  // One row per way of answering. The radio is clicked before the button; an empty radio clicks
  // none, and an empty button closes the dialog through reject. A missing choice is reported as 0,
  // so "yes then closed" expects button 0 with radio 201.
  void taskDialogReportsButtonAndRadio_data() {
    QTest::addColumn<QString>("radio");   // object name to click first, or empty
    QTest::addColumn<QString>("button");  // object name to click, or empty to close
    QTest::addColumn<int>("expectedButton");
    QTest::addColumn<int>("expectedRadio");
    QTest::newRow("yes then OK") << "TaskDialogRadio201" << "TaskDialogButton100" << 100 << 201;
    QTest::newRow("no then OK") << "TaskDialogRadio200" << "TaskDialogButton100" << 100 << 200;
    QTest::newRow("nothing then OK") << "" << "TaskDialogButton100" << 100 << 0;
    QTest::newRow("yes then Anuluj") << "TaskDialogRadio201" << "TaskDialogButton101" << 101
                                     << 201;
    QTest::newRow("yes then closed") << "TaskDialogRadio201" << "" << 0 << 201;
  }

  void taskDialogReportsButtonAndRadio() {
    QFETCH(QString, radio);
    QFETCH(QString, button);
    QFETCH(int, expectedButton);
    QFETCH(int, expectedRadio);
    kwui::TaskDialog dialog(DeleteQuestion());
    // Neither radio starts checked, which is why "nothing then OK" can expect radio 0.
    QVERIFY(!dialog.findChild<QRadioButton*>(QStringLiteral("TaskDialogRadio200"))->isChecked());
    QVERIFY(!dialog.findChild<QRadioButton*>(QStringLiteral("TaskDialogRadio201"))->isChecked());
    QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("TaskDialogButton101"))->isDefault());
    // Execute returns only when the dialog closes, so the clicks are queued on a zero-delay timer
    // that fires while Execute waits on the event loop.
    QTimer::singleShot(0, &dialog, [&] {
      if (!radio.isEmpty()) dialog.findChild<QAbstractButton*>(radio)->click();
      if (button.isEmpty()) {
        // reject stands for the window being closed without any button, which the rows expect to
        // be reported as button 0.
        dialog.reject();
      } else {
        dialog.findChild<QAbstractButton*>(button)->click();
      }
    });
    const kwui::TaskDialogResult result = dialog.Execute();
    QCOMPARE(result.button, expectedButton);
    QCOMPARE(result.radioButton, expectedRadio);
  }

  void htmlLabelReportsAnchor() {
    kwui::HtmlLabel label;
    label.setText(QStringLiteral("<a href=\"plik\">kliknij, aby wybrać inny plik</a>"));
    QString clicked;
    connect(&label, &kwui::HtmlLabel::AnchorClick, [&](const QString& a) { clicked = a; });
    // The signal is emitted by hand rather than through a mouse click, so only the forwarding of
    // the anchor from linkActivated to AnchorClick is tested; the href must arrive unchanged.
    emit label.linkActivated(QStringLiteral("plik"));
    QCOMPARE(clicked, QStringLiteral("plik"));
  }

  void windowsCarryTheirControls() {
    FakeStick stick;
    RecordingDialogs dialogs;
    Windows w(stick);
    // One row per control: the form searched, the object name the settings and the main window
    // look up, and the expected text.
    struct Control {
      QWidget* form;
      const char* name;
      const char* text;  // nullptr: only its presence matters
    };
    const Control controls[] = {
        {w.main.centralWidget(), "ButtonGrupowanie", "Data utworzenia: rok i miesiąc"},
        {w.main.centralWidget(), "AdvGlowButtonUsun", "Usuń archiwum..."},
        {w.main.centralWidget(), "AdvGlowButton2", "Utwórz nowe archiwum..."},
        {w.main.centralWidget(), "AdvGlowButtonOdtworzDane", "Odtwórz dane z archiwum..."},
        {w.main.centralWidget(), "Label2", "Lista zawiera wszystkie utworzone archiwa"},
        {w.main.centralWidget(), "Label1", "Grupuj według:"},
        {w.main.centralWidget(), "MemoAkt", nullptr},
        {&w.create, "AdvOfficeCheckBoxPomin", "Pomiń pliki większe niż"},
        {&w.create, "AdvSpinEditMaxSize", nullptr},
        {&w.create, "AdvGlowButtonAkcja", nullptr},
        {&w.restore, "AdvOfficeCheckBoxZachowajFolder",
         "zachowaj ostatni folder z lokalizacji źródłowej"},
        {&w.restore, "AdvOfficeCheckBoxZastap",
         "Zastąp istniejące pliki multimedialne plikami odtwarzanymi z archiwum"},
        {&w.restore, "AdvDirectoryEditFolder", nullptr},
        {&w.search, "AdvOfficeRadioButtonPrzywroc", "Skopiuj plik do pierwotnej lokalizacji"},
        {&w.search, "AdvOfficeRadioButtonUzyjKopii",
         "Nie kopiuj pliku. Podczas tworzenia archiwum, użyj pliku z nowej lokalizacji"},
        {&w.about, "SpeedButton1", nullptr},
    };
    for (const Control& c : controls) {
      // findChild searches all descendants, so a control nested in layouts or group boxes is still
      // found by its name.
      QWidget* widget = c.form->findChild<QWidget*>(QString::fromLatin1(c.name));
      QVERIFY2(widget, c.name);
      if (!c.text) continue;
      // Reading the "text" property covers labels, buttons and check boxes alike. A widget without
      // such a property gives an invalid QVariant whose string is empty, so the comparison fails.
      const QVariant text = widget->property("text");
      // The expected texts hold Polish letters in UTF-8, hence fromUtf8 here, while the ASCII
      // object names go through fromLatin1.
      QCOMPARE(text.toString(), QString::fromUtf8(c.text));
    }
    // Only this sentence is checked, through contains, so the rest of the label's text may change.
    const QString about = w.about.findChild<QLabel*>(QStringLiteral("HTMLabel2"))->text();
    QVERIFY(about.contains(QStringLiteral("Do prawidłowego działania aplikacji niezbędne jest "
                                          "posiadanie własnego dysku USB (np. pendrive).")));
    QCOMPARE(w.about.windowTitle(), QStringLiteral("Archiwum KW"));
  }
};

// QTEST_MAIN creates the application object and runs each private slot, feeding the rows of a
// _data slot to the slot of the same name. The moc include is needed because the Q_OBJECT class is
// declared in this source file.
QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
