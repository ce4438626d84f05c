/*
 * Dialog that searches the chosen drives for catalogued files that are missing and, while the
 * search runs, serves as its face: RunMissingSearch is given the dialog and reports through
 * Progress, Status and BeforePump. PrepareSearch fills the counts and the drive list from the
 * model, and must come before a search, because the start button reads the ticks back into drives_
 * by index. Searching blocks closing and a second start. SearchStopped, set by the stop button, is
 * handed to DialogFace through its lambda. Status only stores the folder; BeforePump paints it
 * once, so many status calls between pumps cost one repaint.
 */
#include "search/formszukaj.h"

#include <QCloseEvent>
#include <QListWidgetItem>

#include "app/dialog_service.h"
#include "app/widgets/look.h"
#include "app/widgets/minimize_name.h"
#include "model/kwplus.h"
#include "ui_formszukaj.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TFormSzukajPlikow::TFormSzukajPlikow(kw::KWPlus& model, QWidget* parent)
    : QDialog(parent),
      kwui::DialogFace(this, [this] { return SearchStopped; }),
      model_(model),
      ui(std::make_unique<Ui::TFormSzukajPlikow>()) {
  ui->setupUi(this);
  kwui::MakeFixedDialog(this);
  kwui::StyleHeaderTitle(ui->HTMLabelTytul);
  kwui::StyleFooter(ui->HTMLabelStopka);
  kwui::FixClientSize(this, 620, 540);
  ui->AdvGlowButtonAkcja->setDefault(true);
  // Room between the drives, so a label reads as the drive's own.
  ui->CheckListBoxListaDyskow->setSpacing(2);
  // The folder label must not widen the window: long folders are shortened to fit it.
  ui->LabelDir->setMinimumWidth(1);
  ui->LabelDir->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  connect(ui->SpeedButton1, &QToolButton::clicked, this, &TFormSzukajPlikow::SpeedButton1Click);
  connect(ui->AdvGlowButton2, &QPushButton::clicked, this, &TFormSzukajPlikow::SpeedButton1Click);
  connect(ui->AdvGlowButtonAkcja, &QPushButton::clicked, this,
          &TFormSzukajPlikow::AdvGlowButtonAkcjaClick);
  connect(ui->AdvGlowButtonStopSearch, &QPushButton::clicked, this,
          &TFormSzukajPlikow::AdvGlowButtonStopSearchClick);
}

TFormSzukajPlikow::~TFormSzukajPlikow() = default;

SearchSettings TFormSzukajPlikow::Settings() const {
  return {ui->AdvOfficeRadioButtonPrzywroc->isChecked()};
}

void TFormSzukajPlikow::SetSettings(const SearchSettings& settings) {
  // The two buttons are exclusive: checking one unchecks the other.
  (settings.copyBack ? ui->AdvOfficeRadioButtonPrzywroc : ui->AdvOfficeRadioButtonUzyjKopii)
      ->setChecked(true);
}

void TFormSzukajPlikow::PrepareSearch() {
  kw::KWPlus& model = model_;
  ui->Label6->setText(QString::number(kw::FileCount(model)));
  ui->Label8->setText(QString::number(kw::MissingCount(model)));
  ui->CheckListBoxListaDyskow->clear();
  ui->AdvGroupBoxStatus->hide();
  // drives_ holds the items in list order, which the start button relies on to read the ticks back
  // by index.
  drives_ = kw::ListSearchDrives(model);
  for (const kw::SearchDrive& drive : drives_) {
    auto* item = new QListWidgetItem(Q(drive.caption), ui->CheckListBoxListaDyskow);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(drive.ticked ? Qt::Checked : Qt::Unchecked);
  }
}

// Every activation puts the window back at its height; the first showing counts as one,
// as a window manager may not activate a new window and without one none is.
void TFormSzukajPlikow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

bool TFormSzukajPlikow::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return QDialog::event(event);
}

void TFormSzukajPlikow::FormActivate() { kwui::MoveTopEdge(this, 60); }

void TFormSzukajPlikow::SpeedButton1Click() {
  // Both close buttons do nothing while a search runs.
  if (!Searching) close();
}

void TFormSzukajPlikow::closeEvent(QCloseEvent* event) {
  if (Searching) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Escape closes a dialog without a close event; it is refused the same way.
void TFormSzukajPlikow::reject() {
  if (!Searching) QDialog::reject();
}

void TFormSzukajPlikow::AdvGlowButtonStopSearchClick() { SearchStopped = true; }

void TFormSzukajPlikow::AdvGlowButtonAkcjaClick() {
  if (Searching) return;
  QListWidget* list = ui->CheckListBoxListaDyskow;
  bool anyTicked = false;
  // Bounded by both counts, so a list and drives_ of different lengths are never indexed past
  // either end.
  for (int i = 0; i < list->count() && i < static_cast<int>(drives_.size()); ++i) {
    drives_[static_cast<std::size_t>(i)].ticked = list->item(i)->checkState() == Qt::Checked;
    anyTicked = anyTicked || drives_[static_cast<std::size_t>(i)].ticked;
  }
  if (!anyTicked) {
    kwui::Dialogs().ShowMessage(this,
                                QStringLiteral("Wybierz przynajmniej jedną lokalizację do przeszukania!"));
    return;
  }

  kw::KWPlus& model = model_;
  ui->AdvGlowButtonAkcja->setEnabled(false);
  // Cleared so a stop pressed in an earlier search does not carry over to this one or to its end
  // message.
  SearchStopped = false;
  Searching = true;
  ui->AdvGlowButtonStopSearch->show();
  ui->AdvGroupBoxStatus->show();
  ui->Label10->setText(QString::number(kw::MissingCount(model)));
  ui->LabelOdszukano->setText(QStringLiteral("0"));
  ui->LabelDir->clear();
  ui->Label9->show();
  ui->LabelInfo->setText(QStringLiteral("trwa wyszukiwanie plików..."));
  folder_.clear();
  // True means nothing is waiting to be painted until the first Status call.
  folderShown_ = true;

  // The end state is restored however the search ends; an exception then goes on to the
  // application's handler.
  struct Finish {
    TFormSzukajPlikow* form;
    // Runs on a normal return and on an exception alike; the message reads SearchStopped, so a
    // stop during the run is shown as an interruption.
    ~Finish() {
      form->ui->LabelDir->clear();
      form->ui->LabelInfo->setText(form->SearchStopped
                                       ? QStringLiteral("wyszukiwanie zostało przerwane")
                                       : QStringLiteral("wyszukiwanie zostało zakończone"));
      form->ui->AdvGlowButtonStopSearch->hide();
      form->ui->Label9->hide();
      form->ui->AdvGlowButtonAkcja->setEnabled(true);
      form->Searching = false;
    }
  } finish{this};

  const kw::SearchResult result =
      kw::RunMissingSearch(model, {drives_, Settings().copyBack}, *this);
  ui->Label8->setText(QString::number(result.stillMissing));
}

// ---- The search's face.

void TFormSzukajPlikow::Progress(std::int64_t done, std::int64_t) {
  // Only the number done is shown; the total is ignored.
  ui->LabelOdszukano->setText(QString::number(done));
}

void TFormSzukajPlikow::Status(const std::string& text) {
  // Painting is deferred to BeforePump, so a burst of folders costs one label update.
  folder_ = text;
  folderShown_ = false;
}

void TFormSzukajPlikow::BeforePump() {
  if (folderShown_) return;
  folderShown_ = true;
  QLabel* label = ui->LabelDir;
  // The folder is shortened to the label's current width, which the size policy set in the
  // constructor keeps from growing.
  label->setText(kwui::MinimizeName(Q(folder_), label->fontMetrics(), label->width()));
}
