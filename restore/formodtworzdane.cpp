/*
 * The dialog that restores one catalogued archive. On its first activation it shows the entry's
 * details, reads the descriptor again with its file list, and shows any problem with the ID or the
 * archive. The method combo decides which controls are visible. The restore button checks its
 * preconditions and turns the controls into kw::RestoreSettings. For original places it first
 * shows the plan and asks once. It then runs kw::RunRestore with a Face that drives the progress
 * bar. While Restoring is set, every way of closing the dialog is refused.
 */
#include "restore/formodtworzdane.h"

#include <QCloseEvent>
#include <QEvent>
#include <QShowEvent>

#include "app/dialog_face.h"
#include "app/dialog_service.h"
#include "app/open_service.h"
#include "app/widgets/look.h"
#include "model/kwplus.h"
#include "model/listed_path.h"
#include "model/path_text.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "restore/archive_restore.h"
#include "ui_formodtworzdane.h"

namespace {

// fromStdString and toStdString treat the bytes as UTF-8, so model strings and widget text pass
// through these two helpers.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// Clears a flag however the block is left.
class FlagScope {
 public:
  // Sets the flag on construction and clears it in the destructor, so an exception out of
  // RunRestore still leaves Restoring false. Copying is deleted so only one destructor clears it.
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

// The dialog as the restore pipeline's face: the progress bar shows files, and the share of
// the current file. A restore runs to its end.
class TFormOdtworzDaneZKopii::Face : public kwui::DialogFace {
 public:
  explicit Face(TFormOdtworzDaneZKopii& form) : kwui::DialogFace(&form), form_(form) {}

  // A new file count restarts the share within the file at zero.
  void Progress(std::int64_t done, std::int64_t total) override {
    done_ = done;
    total_ = total;
    Show(0);
  }
  void ItemProgress(int percent) override { Show(percent); }

 private:
  // Stores nothing: each call recomputes both the range and the value from done_, total_ and the
  // given percent.
  void Show(int percent) {
    // Per cent steps within each file, so a large file moves the bar too.
    const std::int64_t total = std::max<std::int64_t>(total_, 1);
    // With total up to a million, each file gets 100 steps: total 20, done 3 and percent 50 give a
    // range of 0..2000 and a value of 350. Above that, the scale drops to 1 so the range stays
    // within int, and the bar then moves only per file.
    const std::int64_t scale = total > 1000000 ? 1 : 100;
    form_.ui->AdvProgress1->setRange(0, static_cast<int>(total * scale));
    const std::int64_t value = done_ * scale + (scale == 100 ? percent : 0);
    // Clamped so a done count past total never overruns the range; a total of 0 is shown as 1.
    form_.ui->AdvProgress1->setValue(static_cast<int>(std::min(value, total * scale)));
  }

  TFormOdtworzDaneZKopii& form_;
  std::int64_t done_ = 0, total_ = 0;
};

// Ends with AdvComboBoxMetodaChange, so the controls match the unchosen method set here (index
// -1).
TFormOdtworzDaneZKopii::TFormOdtworzDaneZKopii(kw::KWPlus& model, QWidget* parent)
    : QDialog(parent), model_(model), ui(std::make_unique<Ui::TFormOdtworzDaneZKopii>()) {
  ui->setupUi(this);
  kwui::MakeFixedDialog(this);
  kwui::StyleHeaderTitle(ui->HTMLabelTytul);
  kwui::StyleFooter(ui->HTMLabelStopka);
  for (QLabel* value : {ui->LabelNazwaKopii, ui->LabelPliku, ui->LabelData, ui->LabelOsoby,
                        ui->LabelZw, ui->LabelRozmiar, ui->LabelLiczbaPlikow}) {
    QFont bold = value->font();
    bold.setBold(true);
    value->setFont(bold);
  }
  ui->AdvDirectoryEditFolder->SetBrowseDialogText(QStringLiteral("Wybierz folder"));
  // Turns a folder the chooser returns into its Windows form through the model's file system; a
  // folder with none gives an empty text.
  ui->AdvDirectoryEditFolder->SetHostPathConverter([this](const QString& host) {
    const auto windows = model_.Fs().ToWindows(S(host));
    return windows ? Q(*windows) : QString();
  });
  // The chooser opens at the folder typed, or the nearest one above it that exists, else C:.
  ui->AdvDirectoryEditFolder->SetStartFolderResolver([this](const QString& text) {
    platform::FileSystem& fs = model_.Fs();
    // The walk stops when ExtractFileDir returns the folder unchanged, as at a root, so it always
    // ends.
    for (std::string folder = S(text); !folder.empty();) {
      if (fs.DirectoryExists(folder)) {
        if (const auto host = fs.ToHost(folder)) return Q(host->string());
      }
      std::string above = kw::ExtractFileDir(folder);
      if (above == folder) break;
      folder = std::move(above);
    }
    const auto c = fs.ToHost("C:\\");
    return c ? Q(c->string()) : QString();
  });
  // No method is chosen at first; AdvGlowButton2Click refuses to run until one is.
  ui->AdvComboBoxMetoda->setCurrentIndex(-1);
  ui->AdvGlowButton2->setDefault(true);
  kwui::FixClientSize(this, 620, 580);
  kwui::MoveTopEdge(this, 60);
  // Both close buttons go through SpeedButton1Click, which does nothing while a restore runs.
  connect(ui->SpeedButton1, &QToolButton::clicked, this,
          &TFormOdtworzDaneZKopii::SpeedButton1Click);
  connect(ui->AdvGlowButton1, &QPushButton::clicked, this,
          &TFormOdtworzDaneZKopii::SpeedButton1Click);
  connect(ui->AdvGlowButton2, &QPushButton::clicked, this,
          &TFormOdtworzDaneZKopii::AdvGlowButton2Click);
  connect(ui->AdvComboBoxMetoda, &QComboBox::currentIndexChanged, this,
          &TFormOdtworzDaneZKopii::AdvComboBoxMetodaChange);
  connect(ui->HTMLabel4, &kwui::HtmlLabel::AnchorClick, this,
          &TFormOdtworzDaneZKopii::HTMLabel4Click);
  AdvComboBoxMetodaChange();
}

TFormOdtworzDaneZKopii::~TFormOdtworzDaneZKopii() = default;

// The inverse of Settings(); the method and the password are not part of these settings.
void TFormOdtworzDaneZKopii::SetSettings(const RestoreDialogSettings& settings) {
  ui->AdvDirectoryEditFolder->setText(Q(settings.mainFolder));
  ui->AdvEditFolder->setText(Q(settings.dataFolderName));
  ui->AdvEditMultimedia->setText(Q(settings.multimediaFolderName));
  ui->AdvOfficeCheckBoxZachowajFolder->setChecked(settings.keepLastFolder);
  ui->AdvOfficeCheckBoxZastap->setChecked(settings.replaceExisting);
}

RestoreDialogSettings TFormOdtworzDaneZKopii::Settings() const {
  RestoreDialogSettings s;
  s.mainFolder = S(ui->AdvDirectoryEditFolder->text());
  s.dataFolderName = S(ui->AdvEditFolder->text());
  s.multimediaFolderName = S(ui->AdvEditMultimedia->text());
  s.keepLastFolder = ui->AdvOfficeCheckBoxZachowajFolder->isChecked();
  s.replaceExisting = ui->AdvOfficeCheckBoxZastap->isChecked();
  return s;
}

// The first activation happens when the dialog is first shown: a window manager may not
// give a new window the focus, and without one it never is activated.
void TFormOdtworzDaneZKopii::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  kwui::CentreHorizontallyOnParent(this);
  FormActivate();
}

// Every activation calls FormActivate, but NeedsFill lets only the first one fill the details.
bool TFormOdtworzDaneZKopii::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return QDialog::event(event);
}

// Closing by the title bar is refused during a restore; reject() refuses Escape in the same way.
void TFormOdtworzDaneZKopii::closeEvent(QCloseEvent* event) {
  if (Restoring) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TFormOdtworzDaneZKopii::reject() {
  if (!Restoring) QDialog::reject();
}

void TFormOdtworzDaneZKopii::FormActivate() {
  if (!NeedsFill) return;
  NeedsFill = false;
  FillDetails();
}

// Does nothing without a Project.
void TFormOdtworzDaneZKopii::FillDetails() {
  if (!Project) return;
  kw::KWPlus& model = model_;
  kw::KWPlusProjekt& p = *Project;
  ui->LabelNazwaKopii->setText(Q(p.Nazwa));
  ui->LabelPliku->setText(Q(p.Plik));
  ui->LabelPliku->setToolTip(Q(p.Plik));
  ui->LabelData->setText(
      Q(platform::FormatDateTime("dd-mmm-yyyy hh:nn", p.Created, platform::UserFormatSettings())));
  ui->LabelOsoby->setText(QString::number(p.LiczbaOsob));
  ui->LabelZw->setText(QString::number(p.LiczbaZw));
  ui->LabelRozmiar->setText(Q(kw::KWPlus::FormatMegabytes(p.Size) + " MB"));
  ui->LabelLiczbaPlikow->setText(QString::number(p.FileCount));
  ui->AdvEditPass1->clear();
  const std::string descriptor = p.DescriptorPath;  // reading starts by emptying the record
  model.ReadDescriptor(p, descriptor, true);
  // Kept for AdvGlowButton2Click, which checks this path again before restoring.
  ArchivePath = model.ArchivePathOf(p.ID);
  // Said before a method is chosen: a damaged descriptor, an archive that is gone or cannot
  // be read.
  const std::string idProblem = kw::ArchiveIdProblem(p.ID);
  // An ID problem takes precedence over the archive's own problem. The label is hidden when both
  // are empty.
  const std::string problem = !idProblem.empty()
                                  ? "Opis archiwum jest uszkodzony: " + kw::PrintablePath(idProblem)
                                  : kw::ArchiveProblem(model, ArchivePath);
  ui->LabelStanArchiwum->setText(Q(problem));
  ui->LabelStanArchiwum->setVisible(!problem.empty());
  // The method is reset for each archive, so the user chooses again.
  ui->AdvComboBoxMetoda->setCurrentIndex(-1);
  AdvComboBoxMetodaChange();
}

// Index 0 is a new folder, 1 is the original places, and -1 hides both groups; the replace box
// belongs to method 1 only.
void TFormOdtworzDaneZKopii::AdvComboBoxMetodaChange() {
  const int i = ui->AdvComboBoxMetoda->currentIndex();
  ui->AdvOfficeCheckBoxZastap->setVisible(i == 1);
  for (QWidget* w : std::initializer_list<QWidget*>{
           ui->LabelFolderGlowny, ui->AdvDirectoryEditFolder, ui->LabelFolder, ui->AdvEditFolder,
           ui->LabelMultimedia, ui->AdvEditMultimedia, ui->AdvOfficeCheckBoxZachowajFolder,
           ui->HTMLabel4}) {
    w->setVisible(i == 0);
  }
  // The layout puts the password under the last control the method shows.
  const bool password = Project && Project->Protection && (i == 0 || i == 1);
  ui->LabelPass1->setVisible(password);
  ui->AdvEditPass1->setVisible(password);
}

// Opens the main folder in the system's file viewer. The folder must map to a host path and exist;
// the message differs for an empty field.
void TFormOdtworzDaneZKopii::HTMLabel4Click() {
  const std::string folder = S(ui->AdvDirectoryEditFolder->text());
  const auto host = model_.Fs().ToHost(folder);
  if (!host || !model_.Fs().DirectoryExists(folder)) {
    kwui::Dialogs().ShowMessage(
        this, folder.empty() ? QStringLiteral("Wybierz najpierw folder główny.")
                             : QStringLiteral("Folder główny nie istnieje:\n\n") + Q(folder) +
                                   QStringLiteral("\n\nWybierz istniejący folder albo wpisz "
                                                  "ścieżkę do niego."));
    return;
  }
  kwui::OpenFolder(this, QString::fromStdString(host->string()));
}

void TFormOdtworzDaneZKopii::SpeedButton1Click() {
  if (!Restoring) close();
}

void TFormOdtworzDaneZKopii::AdvGlowButton2Click() {
  // The Restoring check stops a second run from starting while one is in progress.
  if (Restoring || !Project) return;
  kw::KWPlus& model = model_;
  if (const std::string problem = kw::ArchiveIdProblem(Project->ID); !problem.empty()) {
    kwui::Dialogs().ShowMessage(
        this, Q("Opis archiwum jest uszkodzony: " + kw::PrintablePath(problem) +
                ".\n\nTego archiwum nie można odtworzyć."));
    return;
  }
  // Checked again at the click, since the archive may have gone after FillDetails.
  if (!model.Fs().FileExists(ArchivePath)) {
    kwui::Dialogs().ShowMessage(this, QStringLiteral("Brak pliku archiwum!"));
    return;
  }
  const int method = ui->AdvComboBoxMetoda->currentIndex();
  if (method < 0) {
    kwui::Dialogs().ShowMessage(this,
                                QStringLiteral("Wybierz metodę odtworzenia danych z archiwum!"));
    return;
  }
  const RestoreDialogSettings chosen = Settings();
  kw::RestoreSettings s;
  s.project = *Project;
  s.archivePath = ArchivePath;
  s.method = method == 0 ? kw::RestoreMethod::kNewFolder : kw::RestoreMethod::kOriginalPlaces;
  s.mainFolder = chosen.mainFolder;
  s.dataFolderName = chosen.dataFolderName;
  s.multimediaFolderName = chosen.multimediaFolderName;
  s.keepLastFolder = chosen.keepLastFolder;
  s.replaceExisting = chosen.replaceExisting;
  // Always a value, possibly empty, so the engine is given this text rather than the face asking
  // for a password.
  s.password = S(ui->AdvEditPass1->text());
  // Back to the original places: the user sees where every file goes, and what is
  // replaced, before anything is written, and agrees once.
  if (s.method == kw::RestoreMethod::kOriginalPlaces) {
    const kw::RestorePlan plan = kw::MakeRestorePlan(model, s);
    if (!plan.refusal.empty()) {
      kwui::Dialogs().ShowMessage(this, Q(plan.refusal));
      return;
    }
    if (!ConfirmPlan(plan)) return;
    // Set only after the user answers yes; a new-folder run never sets it.
    s.confirmedOutside = true;
  }

  kw::RestoreResult result;
  {
    FlagScope restoring(Restoring);
    ui->AdvProgress1->setValue(0);
    ui->AdvProgress1->setVisible(true);
    Face face(*this);
    struct HideBar {
      QWidget* bar;
      ~HideBar() { bar->setVisible(false); }
    } hide{ui->AdvProgress1};
    result = kw::RunRestore(model, s, face);
  }
  // Copied whatever the outcome; for original places these are empty.
  DataFolder = result.dataFolder;
  MultimediaFolder = result.multimediaFolder;
  MonographFolder = result.monographFolder;
  // Puts the focus on the field the outcome blames, so the user can correct it and press the
  // button again.
  switch (result.outcome) {
    case kw::RestoreOutcome::kNoMainFolder:
      ui->AdvDirectoryEditFolder->setFocus();
      break;
    case kw::RestoreOutcome::kNoDataFolderName:
      ui->AdvEditFolder->setFocus();
      break;
    case kw::RestoreOutcome::kNoMultimediaFolderName:
      ui->AdvEditMultimedia->setFocus();
      break;
    case kw::RestoreOutcome::kWrongPassword:
      // The password edit is hidden for unprotected archives, so it takes focus only when visible
      // and enabled.
      if (ui->AdvEditPass1->isVisible() && ui->AdvEditPass1->isEnabled()) {
        ui->AdvEditPass1->setFocus();
      }
      break;
    default:
      break;
  }
  if (result.listRequested) ShowFailedList(result);
}

// Returns true only for Yes; any other answer writes nothing. With 55 plan lines, 40 are shown and
// "… i 15 dalszych wierszy planu" is added.
bool TFormOdtworzDaneZKopii::ConfirmPlan(const kw::RestorePlan& plan) {
  // A message box has room for a screenful: the summary and the first folders; the rest
  // is counted.
  constexpr std::size_t kShownLines = 40;
  const std::vector<std::string> lines = kw::PlanLines(plan);
  std::string text = "Pliki zostaną odtworzone w tych miejscach:\n\n";
  for (std::size_t i = 0; i < lines.size() && i < kShownLines; ++i) {
    text += kw::PrintablePath(lines[i]) + "\n";
  }
  if (lines.size() > kShownLines) {
    text += "… i " + std::to_string(lines.size() - kShownLines) + " dalszych wierszy planu\n";
  }
  // The question warns in capitals when any file goes outside the data file's folder.
  text += plan.WritesOutside() > 0
              ? "\nCzęść plików zostanie zapisana POZA folderem pliku danych. Czy odtworzyć "
                "dane według tego planu?"
              : "\nCzy odtworzyć dane według tego planu?";
  kw::Question question;
  question.text = text;
  question.answers = {kw::Answer::kYes, kw::Answer::kNo};
  return kwui::DialogFace(this).Ask(question) == kw::Answer::kYes;
}

// An empty path means nothing was saved, and then nothing is opened.
void TFormOdtworzDaneZKopii::ShowFailedList(const kw::RestoreResult& result) {
  QStringList lines;
  for (const std::string& line : kw::FailedListLines(result)) lines.append(Q(line));
  const QString path =
      kwui::SaveListForUser(this, QStringLiteral("listaNieodtworzonych.txt"), lines);
  if (!path.isEmpty()) kwui::OpenTextFile(this, path);
}
