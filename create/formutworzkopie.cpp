/*
 * The create dialog's handlers and its side of the build. The first activation of each showing
 * fills the settings page from the recent data files and `settings_`. The action button then runs
 * Validate and Analyse on page 1 and Build on page 2, stops a running build, or closes after
 * success. Build calls RunBuild directly with the dialog as its face, so Log, Progress,
 * ItemProgress and Status write to the log and the two bars. StopRequested reaches the build
 * through the callback given to DialogFace, and `Building` holds every way out shut until RunBuild
 * returns.
 */
#include "create/formutworzkopie.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QShowEvent>
#include <exception>
#include <vector>

#include "app/dialog_service.h"
#include "app/open_service.h"
#include "app/widgets/look.h"
#include "create/archive_build.h"
#include "model/kwplus.h"
#include "model/path_text.h"
#include "ui_formutworzkopie.h"

namespace {

// Q and S convert between std::string and QString as UTF-8, the encoding the pipeline's strings
// and the password check use.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// Shown in HTMLabel4 when a search is available; the event filter takes clicks on the whole label,
// so the href text is never inspected.
const QString kSearchLink =
    QStringLiteral("<a href=\"wyszukaj brakujących plików\">kliknij, aby wyszukać brakujące pliki...</a>");
// Matches the extension in any letter case, as Windows does, under the design's label.
const QString kDataFileFilter = QStringLiteral("Pliki programu KW (*.kw)");
// Also shown as a message by RunSearch, with its first letter raised and a full stop added.
const QString kSearchUnavailable =
    QStringLiteral("wyszukiwanie brakujących plików jest niedostępne");

}  // namespace

// The lambda lets the face read StopRequested, which the action button sets during a build.
TFormTworzKopie::TFormTworzKopie(kw::KWPlus& model, QWidget* parent)
    : QDialog(parent),
      kwui::DialogFace(this, [this] { return StopRequested; }),
      model_(model),
      ui(std::make_unique<Ui::TFormTworzKopie>()) {
  ui->setupUi(this);
  kwui::MakeFixedDialog(this);
  kwui::StyleHeaderTitle(ui->HTMLabelTytul);
  kwui::StyleFooter(ui->HTMLabelStopka);
  ui->Strony->setCurrentWidget(ui->PanelUstawienia);
  kwui::FixClientSize(this, 620, 540);
  ui->AdvPanelPostep->hide();
  ui->AdvGlowButtonAkcja->setDefault(true);

  // Both buttons go through SpeedButton1Click, which closes only while no build runs.
  connect(ui->SpeedButton1, &QToolButton::clicked, this, &TFormTworzKopie::SpeedButton1Click);
  connect(ui->AdvGlowButtonAnuluj, &QPushButton::clicked, this,
          &TFormTworzKopie::SpeedButton1Click);
  connect(ui->HTMLabel3, &kwui::HtmlLabel::AnchorClick, this,
          &TFormTworzKopie::HTMLabel3AnchorClick);
  connect(ui->AdvOfficeCheckBoxHaslo, &QCheckBox::clicked, this,
          &TFormTworzKopie::AdvOfficeCheckBoxHasloClick);
  // The size-limit box shares the handler, which looks only at the password box, so clicking it
  // just re-applies the password fields' state.
  connect(ui->AdvOfficeCheckBoxPomin, &QCheckBox::clicked, this,
          &TFormTworzKopie::AdvOfficeCheckBoxHasloClick);
  connect(ui->AdvComboBoxPlikKW, &QComboBox::currentTextChanged, this,
          &TFormTworzKopie::AdvComboBoxPlikKWChange);
  // Edits of the name also land here, but the handler returns at once because the data file's text
  // has not changed, so typing a name never resets the name list.
  connect(ui->AdvEditNazwaKopii, &QComboBox::editTextChanged, this,
          &TFormTworzKopie::AdvComboBoxPlikKWChange);
  connect(ui->AdvGlowButtonAkcja, &QPushButton::clicked, this,
          &TFormTworzKopie::AdvGlowButtonAkcjaClick);
  // The whole search label reacts to a click, not only its link.
  ui->HTMLabel4->installEventFilter(this);
  connect(ui->SpeedButtonEksport, &QToolButton::clicked, this,
          &TFormTworzKopie::SpeedButtonEksportClick);
}

TFormTworzKopie::~TFormTworzKopie() = default;

// A window manager may not activate a new window (focus-stealing prevention, none at all
// under Xvfb): the first showing does the first activation's work either way.
void TFormTworzKopie::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Activated makes this and the WindowActivate path do the work once per showing, whichever comes
  // first.
  FormActivate();
}

bool TFormTworzKopie::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return QDialog::event(event);
}

bool TFormTworzKopie::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->HTMLabel4 && event->type() == QEvent::MouseButtonRelease) {
    // Consumes the release so the label does not also handle it.
    HTMLabel4Click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TFormTworzKopie::closeEvent(QCloseEvent* event) {
  // Together with the check in done, this keeps the window open until RunBuild has returned.
  if (Building) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Every way out (the close buttons, Escape, the "Zamknij" action) ends here.
void TFormTworzKopie::done(int result) {
  // Returning without QDialog::done leaves the dialog open and skips FormClose.
  if (Building) return;
  // Stores the size limit before the dialog ends, so the main window reads current settings.
  FormClose();
  QDialog::done(result);
}

void TFormTworzKopie::FormActivate() {
  // The main window clears Activated before each showing, so this runs once per showing.
  if (Activated) return;
  Activated = true;
  kwui::MoveTopEdge(this, 60);

  std::vector<std::string> recent;
  const std::string inUse = model_.ReadRecentDataFiles(model_.GenealogyIniPath, recent, true);
  {
    // Without the blocker, clear and addItem would fire AdvComboBoxPlikKWChange halfway through
    // the rebuild; it is called once explicitly below instead.
    const QSignalBlocker block(ui->AdvComboBoxPlikKW);
    ui->AdvComboBoxPlikKW->clear();
    for (const std::string& file : recent) ui->AdvComboBoxPlikKW->addItem(Q(file));
    ui->AdvComboBoxPlikKW->setEditText(Q(inUse));
  }
  ui->AdvEditPass1->clear();
  ui->AdvEditPass2->clear();
  ui->AdvOfficeCheckBoxHaslo->setChecked(false);
  // Acts only when the text differs from the previous showing's CurrentDataFile; for the same data
  // file the name list keeps its old contents, and an empty text on the first showing proposes no
  // name.
  AdvComboBoxPlikKWChange();
  CurrentDataFile = S(ui->AdvComboBoxPlikKW->currentText());
  // The password box was just unchecked, so this disables both password fields.
  AdvOfficeCheckBoxHasloClick();
  // Clears the previous build's state, so the action button starts a new run.
  StopRequested = false;
  ArchiveCreated = false;
  ui->MemoLog->clear();
  ui->MemoLog->hide();
  ui->SpeedButtonEksport->hide();
  ui->AdvPanelPostep->hide();
  ui->LabelLog->hide();
  // Negative means no limit, which unchecks the box and shows 20: for -1 the spin shows 20
  // unchecked, for 50 it shows 50 checked.
  const std::int32_t limit = settings_.maxFileSizeMB;
  ui->AdvOfficeCheckBoxPomin->setChecked(limit >= 0);
  ui->AdvSpinEditMaxSize->setValue(limit >= 0 ? limit : 20);
  ui->AdvEditKomentarz->clear();
  // The list and the link are the only ways to change the data file.
  ui->AdvComboBoxPlikKW->lineEdit()->setReadOnly(true);
  ShowPage(1);
}

void TFormTworzKopie::FormClose() {
  ShowPage(1);
  // Unchecked stores -1, the same "no limit" convention that FormActivate reads back.
  settings_.maxFileSizeMB =
      ui->AdvOfficeCheckBoxPomin->isChecked() ? ui->AdvSpinEditMaxSize->value() : -1;
  model_.SetMaxFileSizeMB(settings_.maxFileSizeMB);
}

void TFormTworzKopie::ShowPage(int page) {
  if (page == 1) {
    // Page 1 re-enables Cancel, which a successful build disables.
    ui->AdvGlowButtonAnuluj->setEnabled(true);
    ui->Strony->setCurrentWidget(ui->PanelUstawienia);
    ui->LabelPodtutul->setText(
        QStringLiteral("Wypełnij poniższy formularz, aby utworzyć nowe archiwum"));
    ui->AdvGlowButtonAkcja->setText(QStringLiteral("Utwórz nowe archiwum"));
  } else {
    ui->Strony->setCurrentWidget(ui->PanelAkcja);
    ui->LabelPodtutul->setText(QStringLiteral("Informacje dotyczące wybranego pliku z danymi"));
    ui->AdvGlowButtonAkcja->setText(QStringLiteral("Rozpocznij tworzenie archiwum"));
  }
  Page = page;
}

void TFormTworzKopie::SpeedButton1Click() {
  if (!Building) close();
}

void TFormTworzKopie::HTMLabel3AnchorClick() {
  // Opens where the current data file lies, else at drive C:.
  QString folder;
  // Tries the data file's folder, then C:\; a candidate counts only when it maps to a host path
  // and is an existing directory, otherwise `folder` stays empty.
  for (const std::string& candidate : {kw::ExtractFileDir(CurrentDataFile), std::string("C:\\")}) {
    const auto host = candidate.empty() ? std::nullopt : model_.Fs().ToHost(candidate);
    if (host && model_.Fs().DirectoryExists(candidate)) {
      folder = Q(host->string());
      break;
    }
  }
  const QString host = kwui::Dialogs().GetOpenFileName(
      this, QStringLiteral("Wskaż plik z danymi programu KW"), kDataFileFilter, folder);
  if (host.isEmpty()) return;
  // A host path outside every drive the file system maps gives no Windows path; the user is told
  // and the data file stays unchanged.
  const std::optional<std::string> path = model_.Fs().ToWindows(host.toStdString());
  if (!path) {
    kwui::Dialogs().ShowMessage(
        this, QStringLiteral("Wybrany plik nie leży na żadnym dysku widocznym dla programu:\n") +
                  host);
    return;
  }
  // The blocker keeps setEditText from firing the handler, which is then called exactly once.
  const QSignalBlocker block(ui->AdvComboBoxPlikKW);
  ui->AdvComboBoxPlikKW->setEditText(Q(*path));
  AdvComboBoxPlikKWChange();
}

void TFormTworzKopie::AdvOfficeCheckBoxHasloClick() {
  const bool on = ui->AdvOfficeCheckBoxHaslo->isChecked();
  ui->AdvEditPass1->setEnabled(on);
  ui->AdvEditPass2->setEnabled(on);
  if (on && ui->AdvEditPass1->isVisible()) ui->AdvEditPass1->setFocus();
}

void TFormTworzKopie::AdvComboBoxPlikKWChange() {
  const std::string text = S(ui->AdvComboBoxPlikKW->currentText());
  // Repeated signals with the same text do nothing, so a name the user typed survives them.
  if (text == CurrentDataFile) return;
  CurrentDataFile = text;
  std::vector<std::string> names;
  // `names` receives the earlier archive names offered in the list; `name` becomes the edit text.
  const std::string name = kw::ProposedArchiveName(model_, text, names);
  // clear, addItem and setEditText would each emit editTextChanged and re-enter this handler.
  const QSignalBlocker block(ui->AdvEditNazwaKopii);
  ui->AdvEditNazwaKopii->clear();
  for (const std::string& n : names) ui->AdvEditNazwaKopii->addItem(Q(n));
  ui->AdvEditNazwaKopii->setEditText(Q(name));
}

void TFormTworzKopie::AdvGlowButtonAkcjaClick() {
  // The order matters. A running build takes priority (the button then reads "Przerwij…"), then a
  // finished one ("Zamknij"), and only then the page.
  if (Building) {
    StopRequested = true;
  } else if (ArchiveCreated) {
    close();
  } else if (Page == 1) {
    if (Validate()) Analyse();
  } else {
    Build();
  }
}

bool TFormTworzKopie::Validate() {
  // The password fields are checked only when protection is on.
  if (!ui->AdvOfficeCheckBoxHaslo->isChecked()) return true;
  if (ui->AdvEditPass1->text().isEmpty()) {
    kwui::Dialogs().ShowMessage(this, QStringLiteral("Podaj hasło!"));
    ui->AdvEditPass1->setFocus();
    return false;
  }
  if (ui->AdvEditPass2->text() != ui->AdvEditPass1->text()) {
    kwui::Dialogs().ShowMessage(this, QStringLiteral("Powtórzenie hasła jest inne niż hasło!"));
    ui->AdvEditPass2->setFocus();
    return false;
  }
  // toStdString yields UTF-8, the form PasswordFitsArchive expects.
  if (!kw::PasswordFitsArchive(ui->AdvEditPass1->text().toStdString())) {
    kwui::Dialogs().ShowMessage(this, QString::fromUtf8(kw::kPasswordBeyondAnsi));
    ui->AdvEditPass1->setFocus();
    return false;
  }
  return true;
}

void TFormTworzKopie::Analyse() {
  // Resets the numbers, so an analysis that fails does not leave the previous file's counts.
  for (QLabel* label : {ui->Label5, ui->Label6, ui->Label8, ui->Label10}) {
    label->setText(QStringLiteral("?"));
  }
  // Maximum 1 with value 0 shows an empty bar until the file count is known.
  ui->AdvProgress1->setMaximum(1);
  ui->AdvProgress1->setValue(0);
  const double limit =
      ui->AdvOfficeCheckBoxPomin->isChecked() ? ui->AdvSpinEditMaxSize->value() : -1.0;
  kw::AnalysisCounts counts;
  try {
    counts = kw::AnalyseDataFile(model_, CurrentDataFile, limit);
  } catch (const std::exception& e) {
    kwui::Dialogs().ShowMessage(
        this, QStringLiteral("Nie można odczytać pliku z danymi programu Kronika wieków:\n") +
                  Q(CurrentDataFile) + QStringLiteral("\n\n") + Q(e.what()));
    return;
  }
  ui->Label5->setText(Q(CurrentDataFile));
  ui->Label6->setText(QString::number(counts.files));
  ui->Label8->setText(QString::number(counts.missing));
  ui->Label10->setText(QString::number(counts.skipped));
  ui->LabelLiczbaOsob->setText(QString::number(counts.persons));
  ui->LabelLiczbaZW->setText(QString::number(counts.relations));
  FillReport();
  // The first bar's range starts as the file count; Progress replaces it during the build.
  ui->AdvProgress1->setMaximum(counts.files);
  ShowPage(2);
}

void TFormTworzKopie::FillReport() {
  // Counts are taken again from model_.Current, not from Analyse's result.
  const kw::AnalysisCounts counts = kw::CountFiles(model_.Current);
  const bool any = counts.missing > 0 || counts.skipped > 0;
  ui->LabelLog->setVisible(any);
  ui->MemoLog->setVisible(any);
  ui->SpeedButtonEksport->setVisible(any);
  ui->LabelLog->setText(QStringLiteral("Lista brakujących i pominiętych plików multimedialnych:"));
  // An empty SearchMissingFiles function means no search, so the plain text appears instead of the
  // link.
  ui->HTMLabel4->setText(SearchMissingFiles ? kSearchLink : kSearchUnavailable);
  // Shown only when files are missing; with only skipped files the report appears without the
  // link.
  ui->HTMLabel4->setVisible(counts.missing > 0);
  ui->MemoLog->clear();
  for (const std::string& line : kw::MissingFilesReport(model_.Current)) {
    ui->MemoLog->appendPlainText(Q(line));
  }
}

void TFormTworzKopie::HTMLabel4Click() { RunSearch(); }

void TFormTworzKopie::RunSearch() {
  if (SearchMissingFiles) {
    // The search changes model_.Current.Files in place.
    SearchMissingFiles();
  } else {
    kwui::Dialogs().ShowMessage(this, kSearchUnavailable[0].toUpper() + kSearchUnavailable.mid(1) +
                                          QStringLiteral("."));
  }
  // Only the missing count is refreshed; the report and the skipped count keep the values from the
  // analysis.
  ShowMissingCount();
}

void TFormTworzKopie::ShowMissingCount() {
  ui->Label8->setText(QString::number(kw::CountFiles(model_.Current).missing));
}

void TFormTworzKopie::Build() {
  if (kw::CountFiles(model_.Current).missing > 0) {
    // Yes runs the search and returns without building, so the user must press the button again.
    // No builds with the files missing. Cancel or any other answer does nothing.
    switch (Ask(kw::MissingFilesQuestion())) {
      case kw::Answer::kNo: break;
      case kw::Answer::kYes: RunSearch(); return;
      default: return;
    }
  }
  // Set before RunBuild, so closing is refused and the action button turns into Stop.
  Building = true;
  ui->MemoLog->clear();
  ui->LabelLog->setText(QStringLiteral("Rejestr wykonywanych czynności:"));
  ui->MemoLog->show();
  ui->SpeedButtonEksport->show();
  ui->AdvPanelPostep->show();
  ui->LabelLog->show();
  ui->AdvGlowButtonAkcja->setText(QStringLiteral("Przerwij tworzenie archiwum"));
  // The second bar shows no text until Status names the step.
  ui->AdvProgress2->setTextVisible(false);
  ui->AdvProgress2->setFormat(QStringLiteral("%p%"));

  kw::BuildSettings settings;
  settings.dataFile = CurrentDataFile;
  settings.name = S(ui->AdvEditNazwaKopii->currentText());
  settings.comment = S(ui->AdvEditKomentarz->text());
  // Unchecked gives -1, as in FormClose.
  settings.maxFileSizeMB =
      ui->AdvOfficeCheckBoxPomin->isChecked() ? ui->AdvSpinEditMaxSize->value() : -1.0;
  // The password stays empty when protection is off, which means no protection.
  if (ui->AdvOfficeCheckBoxHaslo->isChecked()) settings.password = S(ui->AdvEditPass1->text());
  kw::BuildResult result;
  try {
    result = kw::RunBuild(model_, settings, *this);
  } catch (...) {
    Building = false;
    StopRequested = false;
    throw;
  }
  Building = false;
  StopRequested = false;
  if (result.outcome == kw::BuildResult::Outcome::kCreated) {
    ui->AdvGlowButtonAkcja->setText(QStringLiteral("Zamknij"));
    ui->AdvGlowButtonAnuluj->setEnabled(false);
    // ArchiveCreated makes the next click of the action button close the dialog.
    ArchiveCreated = true;
  } else {
    // Page stays 2, so the next click calls Build again.
    ui->AdvGlowButtonAkcja->setText(QStringLiteral("Spróbuj jeszcze raz"));
  }
}

// The list goes where the user finds it (the Documents folder), as UTF-8, and is shown.
void TFormTworzKopie::SpeedButtonEksportClick() {
  // The log's text is split into one list element per line.
  const QStringList lines = ui->MemoLog->toPlainText().split(QLatin1Char('\n'));
  const QString path = kwui::SaveListForUser(this, QString::fromUtf8(kw::kExportFileName), lines);
  if (!path.isEmpty()) kwui::OpenTextFile(this, path);
}

// ---- the build's face

void TFormTworzKopie::Log(const std::string& line) { ui->MemoLog->appendPlainText(Q(line)); }

void TFormTworzKopie::Progress(std::int64_t done, std::int64_t total) {
  // The maximum is at least 1, so a total of 0 still gives a valid range.
  ui->AdvProgress1->setMaximum(static_cast<int>(std::max<std::int64_t>(total, 1)));
  ui->AdvProgress1->setValue(static_cast<int>(done));
}

void TFormTworzKopie::ItemProgress(int percent) { ui->AdvProgress2->setValue(percent); }

// The copy to the stick and its check name themselves on the second bar.
void TFormTworzKopie::Status(const std::string& text) {
  // Qt replaces %p% with the percentage, for example "Sprawdzanie kopii archiwum: 42%".
  ui->AdvProgress2->setFormat(Q(text) + QStringLiteral(": %p%"));
  ui->AdvProgress2->setTextVisible(true);
}
