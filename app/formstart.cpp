/*
 * The program's main window lists the catalogued archives from the model, grouped and sorted as
 * the user picks. It enables the delete and restore buttons by selection and opens the create,
 * restore, search and about forms that SetForms hands in. The first activation confirms a pending
 * update trial, loads the settings and the catalogue, or refuses to run when the program is off a
 * USB drive and hard-disk use is not allowed. The update check and install run through
 * RunInBackground. Settings are written on close and before a restart. The drive's free space is
 * drawn as a coloured bar.
 */
#include "app/formstart.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <span>

#include "app/archive_check.h"
#include "app/dialog_service.h"
#include "app/background_work.h"
#include "app/oprogramieunit.h"
#include "app/open_service.h"
#include "app/update/update_bundle.h"
#include "app/update/update_install.h"
#include "app/update/update_settings.h"
#include "app/update/update_steps.h"
#include "app/update/update_trial.h"
#include "app/widgets/artwork.h"
#include "app/widgets/directory_edit.h"
#include "app/widgets/look.h"
#include "app/widgets/sort_arrows.h"
#include "kw_version.h"
#include "create/formutworzkopie.h"
#include "model/kwplus.h"
#include "model/listed_path.h"
#include "model/path_text.h"
#include "model/program_settings.h"
#include "pipeline/catalogue.h"
#include "pipeline/stick_lock.h"
#include "platform/date_time.h"
#include "platform/format.h"
#include "platform/ini_file.h"
#include "restore/formodtworzdane.h"
#include "search/formszukaj.h"
#include "ui_formstart.h"

namespace {

// Shorthand used throughout this file for turning UTF-8 std::string text into a QString.
QString Q(const std::string& text) { return QString::fromStdString(text); }


// Shown by FormActivate when the program is neither on a USB drive nor allowed to run from a hard
// disk.
const QString kRefusedMessage = QStringLiteral(
    "Program może być tylko uruchomiony z pamięci lub dysku USB!\n\n"
    "Plik ArchiwumKW.exe należy przenieść lub skopiować na pamięć lub dysk USB do dowolnego "
    "folderu.");

const QString kNoUpdateMessage =
    QStringLiteral("Aktualizacja nie jest wymagana. Używasz najnowszej wersji programu.");
const QString kDownloadedMessage = QStringLiteral(
    "Pobrana została nowa wersja programu. Nastąpi zamknięcie i ponowne uruchomienie "
    "programu.");
// The user guide shipped beside the executable, and where the maker's site keeps it.
constexpr char kLocalManual[] = "ArchiwumKW-pomoc.html";
// Appended to the update website address when the local guide file is missing.
constexpr char kOnlineManualPath[] = "/opisy/pliki/dokumentacja/archiwumKW.pdf";

}  // namespace

TFormMain::TFormMain(kw::KWPlus& model, std::string exePath, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TFormMain>()), model_(model) {
  // setupUi must come first, because everything below reaches the designer's widgets through ui.
  ui->setupUi(this);
  updateKey_ = kw::update::BuiltInPublicKey();
  ProgramVersion = kw::kProgramVersion;
  // The error mode of the original only silenced system boxes for empty drives; the
  // platform layer never raises such boxes on Linux.
  kwui::SetApplicationTitle(QStringLiteral("Archiwum KW - Archiwum Kronik Wieków"));
  setWindowTitle(QStringLiteral("Archiwum KW v.") + Q(ProgramVersion));
  ExePath = std::move(exePath);
  // The settings file sits beside the executable. The .update and .old names are siblings of the
  // executable with a changed extension.
  ConfigPath = kw::ConfigPathBeside(ExePath);
  UpdatePath = kw::ChangeFileExt(ExePath, ".update");
  OldPath = kw::ChangeFileExt(ExePath, ".old");
  // Makes the first Show or activation load the settings and the catalogue.
  FirstActivation = true;

  BuildPopupMenu1();
  BuildListColumns();
  // ApplyLook runs after the list columns are built. It also starts with both row buttons
  // disabled.
  ApplyLook();

  connect(ui->Wyjciezprogramu1, &QAction::triggered, this, &TFormMain::Wyjciezprogramu1Click);
  connect(ui->SpeedButton1, &QToolButton::clicked, this, &TFormMain::SpeedButton1Click);
  connect(ui->Oprogramie1, &QAction::triggered, this, &TFormMain::Oprogramie1Click);
  connect(ui->Pomoc1, &QAction::triggered, this, &TFormMain::Pomoc1Click);
  connect(ui->Sprawdczyjestnowawersjaprogramu1, &QAction::triggered, this,
          &TFormMain::Sprawdczyjestnowawersjaprogramu1Click);
  // One handler serves every grouping item. The group tag travels as the action's data.
  connect(popupMenu1_, &QMenu::triggered, this, &TFormMain::Rok1Click);
  connect(ui->ListViewProjekty, &kwui::GroupedListView::ColumnClick, this,
          &TFormMain::ListViewProjektyColumnClick);
  connect(ui->ListViewProjekty, &kwui::GroupedListView::SelectItem, this,
          &TFormMain::ListViewProjektySelectItem);
  connect(ui->AdvGlowButton2, &QPushButton::clicked, this, &TFormMain::AdvGlowButton2Click);
  connect(ui->AdvGlowButtonOdtworzDane, &QPushButton::clicked, this,
          &TFormMain::AdvGlowButtonOdtworzDaneClick);
  connect(ui->AdvGlowButtonUsun, &QPushButton::clicked, this, &TFormMain::AdvGlowButtonUsunClick);

  popupMenuProjekty_ = new QMenu(this);
  popupMenuProjekty_->setObjectName(QStringLiteral("PopupMenuProjekty"));
  QAction* sprawdz = popupMenuProjekty_->addAction(QStringLiteral("Sprawdź archiwum..."));
  sprawdz->setObjectName(QStringLiteral("SprawdzArchiwum1"));
  connect(sprawdz, &QAction::triggered, this, &TFormMain::SprawdzArchiwum1Click);
  // Required for customContextMenuRequested to fire. Without it, right-clicking a row would show
  // no menu.
  ui->ListViewProjekty->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui->ListViewProjekty, &QWidget::customContextMenuRequested, this,
          &TFormMain::ListViewProjektyContextPopup);
}

TFormMain::~TFormMain() = default;

void TFormMain::SetForms(TFormOdtworzDaneZKopii* restore, TFormTworzKopie* create,
                         TFormSzukajPlikow* search, TFormOprogramie* about) {
  // Any form may be null, and every handler that opens one checks first.
  formOdtworz_ = restore;
  formTworz_ = create;
  formSzukaj_ = search;
  formOprogramie_ = about;
  // The create dialog's search link and its "Yes" before a build open the search, prepared
  // afresh, modally; the create dialog counts the missing files again afterwards.
  if (formTworz_ && formSzukaj_) {
    // Captures the search form's pointer rather than this window.
    formTworz_->SearchMissingFiles = [search = formSzukaj_] {
      search->PrepareSearch();
      search->exec();
    };
  }
}

void TFormMain::BuildPopupMenu1() {
  popupMenu1_ = new QMenu(this);
  popupMenu1_->setObjectName(QStringLiteral("PopupMenu1"));
  struct Item {
    const char* name;
    const char* caption;  // nullptr for a separator
    // The grouping mode, stored as the action's data and compared with model_.GroupMode.
    int tag;
  };
  static const Item items[] = {
      {"Nazwy1", "Brak grupowania", kw::kGroupNone},
      {"N1", nullptr, 0},
      {"Nazwa1", "Nazwa archiwum", kw::kGroupByName},
      {"N2", nullptr, 0},
      {"Datautworzeniapenadata1", "Data utworzenia: pełna data", kw::kGroupByDate},
      {"Datautworzeniamiesicirok1", "Data utworzenia: rok i miesiąc", kw::kGroupByMonth},
      {"Datautworzeniarook1", "Data utworzenia: rok", kw::kGroupByYear},
      {"N3", nullptr, 0},
      {"Rok1", "Nazwa pliku KW", kw::kGroupByDataFile},
  };
  for (const Item& item : items) {
    // Separators are QActions too, so they get an object name but no data.
    QAction* action = item.caption ? popupMenu1_->addAction(QString::fromUtf8(item.caption))
                                   : popupMenu1_->addSeparator();
    action->setObjectName(QString::fromLatin1(item.name));
    // Separators carry no data. FormActivate therefore skips them explicitly instead of comparing
    // their empty data with the group mode.
    if (item.caption) action->setData(item.tag);
  }
  ui->ButtonGrupowanie->SetDropDownMenu(popupMenu1_);
}

void TFormMain::BuildListColumns() {
  const auto right = Qt::AlignRight;
  const auto left = Qt::AlignLeft;
  ui->ListViewProjekty->SetColumns({
      {QString(), -1, 0, left},
      {QStringLiteral("LP"), -1, 40, right},
      {QStringLiteral("Nazwa archiwum"), 0, 120, left},
      {QStringLiteral("Data utworzenia"), 1, 120, right},
      {QStringLiteral("Osoby"), 2, 50, right},
      {QStringLiteral("Związki"), 3, 50, right},
      {QStringLiteral("Rozmiar"), 4, 60, right},
      {QStringLiteral("Plik KW"), 5, 50, right},
      {QStringLiteral("Pliki"), 6, 50, right},
      {QStringLiteral("Komentarz"), 7, 140, left},
      {QStringLiteral("Nazwa pliku KW"), 8, 140, left},
  });
}

void TFormMain::ApplyLook() {
  setWindowIcon(kwui::ProgramIcon());
  setFont(kwui::DesignFont(11));
  kwui::StyleHeaderTitle(ui->HTMLabel2);
  ui->Label2->setFont(kwui::DesignFont(13));
  kwui::StyleFooter(ui->HTMLabel3);
  // Single fixed border, no maximise; the client area keeps the design size unless the
  // desktop's font needs more room.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // The panel's design size is a minimum. Laying out and adjusting first lets a larger desktop
  // font grow the window. For example, a size hint of 900×580 becomes a fixed 900×588.
  ui->AdvPanel2->setMinimumSize(890, 588);
  ui->AdvPanel2->layout()->activate();
  adjustSize();
  setFixedSize(sizeHint().expandedTo(QSize(890, 588)));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centres the fixed window in the primary screen's available area. Without a primary screen,
    // the window stays where it is.
    move(screen->availableGeometry().center() - rect().center());
  }
  ui->AdvGlowButtonUsun->setEnabled(false);
  ui->AdvGlowButtonOdtworzDane->setEnabled(false);
}

bool TFormMain::event(QEvent* event) {
  // A window manager may not activate a new window (focus-stealing prevention, none at all
  // under Xvfb): the first showing does the first activation's work either way.
  const bool shown = event->type() == QEvent::Show;
  // The base class handles the event first, so FormActivate runs with the window already shown or
  // active. Later calls do only the top-edge move, because FirstActivation is cleared after the
  // first load.
  const bool result = QMainWindow::event(event);
  if (shown || event->type() == QEvent::WindowActivate) FormActivate();
  return result;
}

// Enter presses the focused button, else the window's default: restoring the archive chosen
// in the list, or creating a new one when none is chosen.
void TFormMain::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
    QMainWindow::keyPressEvent(event);
    return;
  }
  QPushButton* target = qobject_cast<QPushButton*>(focusWidget());
  // A non-button focus or a disabled focused button falls back to restore when a row is selected,
  // since restore is enabled only then, and otherwise to create.
  if (!target || !target->isEnabled()) {
    target = ui->AdvGlowButtonOdtworzDane->isEnabled() ? ui->AdvGlowButtonOdtworzDane
                                                       : ui->AdvGlowButton2;
  }
  event->accept();
  target->click();
}

void TFormMain::closeEvent(QCloseEvent* event) {
  // A refused start ends the program without the close handler.
  if (!refused_) FormClose();
  event->accept();
}

bool TFormMain::FormActivate() {
  // Runs on every activation, before any early return.
  kwui::MoveTopEdge(this, 60);
  if (refused_) return false;
  if (!FirstActivation) return true;

  platform::FileSystem& fs = model_.Fs();
  // The window is up: a newly installed version has passed its trial, and the previous one
  // it kept is no longer needed.
  kw::update::ConfirmTrial(fs, kw::update::PathsFor(ExePath));
  LoadSettings();

  // LoadSettings must come first, because LoadFromHdd is read from the settings file.
  if (model_.IsOnUsbDrive(ExePath) || LoadFromHdd) {
    ReloadCatalogue();
    FirstActivation = false;
    // Sets the grouping button's caption from the menu item whose tag matches the loaded mode.
    // With no match, the caption is left unchanged.
    for (QAction* item : popupMenu1_->actions()) {
      if (!item->isSeparator() && item->data().toInt() == model_.GroupMode) {
        ui->ButtonGrupowanie->SetCaption(item->text());
        break;
      }
    }
    FillCatalogueList();
    return true;
  }

  // Set before the modal message. Activation events delivered while the message box runs then
  // return false at once, whereas FirstActivation is still true and would otherwise start the load
  // again.
  refused_ = true;
  kwui::Dialogs().ShowMessage(this, kRefusedMessage);
  SaveSettings();
  hide();
  EndApplication();
  return false;
}

void TFormMain::EndApplication() {
  // A terminate_ hook, when set, replaces ending the event loop.
  if (terminate_) {
    terminate_();
  } else {
    // Ends the message loop once it runs, without closing the windows (no FormClose).
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  }
}

void TFormMain::FormClose() { SaveSettings(); }

void TFormMain::Wyjciezprogramu1Click() { close(); }

void TFormMain::SpeedButton1Click() { close(); }

void TFormMain::Oprogramie1Click() {
  if (formOprogramie_) formOprogramie_->exec();
}

void TFormMain::Pomoc1Click() {
  // The guide shipped with the program; the maker's site only when it is not there.
  const std::string local = kw::ExtractFilePath(ExePath) + kLocalManual;
  const std::optional<std::filesystem::path> host =
      model_.Fs().FileExists(local) ? model_.Fs().ToHost(local) : std::nullopt;
  kwui::OpenGuide(this, host ? Q(host->string())
                             : Q(kw::update::WebsiteAddress() + kOnlineManualPath));
}

// Defaults come from the executable, config path and version. The built-in key is set next, and
// the adjustUpdate_ hook runs last, so it can change any field, the key included.
kw::update::UpdateSettings TFormMain::UpdateSettings() {
  kw::update::UpdateSettings settings =
      kw::update::DefaultUpdateSettings(model_.Fs(), ExePath, ConfigPath, ProgramVersion);
  settings.key = updateKey_;
  if (adjustUpdate_) adjustUpdate_(settings);
  return settings;
}

bool TFormMain::CheckForUpdate() {
  UpdateUrl.clear();
  const kw::update::UpdateSettings settings = UpdateSettings();
  // Cleared first, so a result left from an earlier check cannot be read as this one's offer.
  lastCheck_ = {};
  // Captures by reference. This holds because RunInBackground returns only after the work has
  // returned.
  kwui::RunInBackground(this, QStringLiteral("Aktualizacja programu"), [&](kw::PipelineFace& face) {
    lastCheck_ = kw::update::CheckForUpdate(settings, model_.Fs(), face);
  });
  // Only the offer state counts as "there is an update". The caller tells the other states apart
  // through lastCheck_.state.
  if (lastCheck_.state != kw::update::CheckState::kOffer) return false;
  UpdateUrl = lastCheck_.offer.downloadUrl;
  return true;
}

void TFormMain::Sprawdczyjestnowawersjaprogramu1Click() {
  if (updating_) return;
  // Together with the early return above, this blocks a second update command started while
  // dialogs run nested loops. The rollback clears the flag on every return path.
  const QScopedValueRollback<bool> busy(updating_, true);
  if (!CheckForUpdate()) {
    switch (lastCheck_.state) {
      case kw::update::CheckState::kDisabled:
        kwui::Dialogs().ShowMessage(this, QString::fromUtf8(kw::update::kDisabledText));
        break;
      case kw::update::CheckState::kNewest:
        kwui::Dialogs().ShowMessage(this, kNoUpdateMessage);
        break;
      default:
        kwui::Dialogs().ShowMessage(this, Q(kw::update::CannotCheckText(lastCheck_.reason)));
        break;
    }
    return;
  }
  // A script that is not the stick's launcher with its bundle cannot be replaced: nothing is
  // asked that cannot be done.
  if (!kw::update::IsReplaceableExecutable(model_.Fs(), ExePath) &&
      !kw::update::IsBundleLauncher(model_.Fs(), ExePath)) {
    kwui::Dialogs().ShowMessage(
        this, Q(kw::update::LauncherText(lastCheck_.manifest->version, ProgramVersion)));
    return;
  }
  // Only Yes goes on to the download. No, Cancel and Escape leave the program as it is.
  if (kwui::Dialogs().AskYesNoCancel(
          this, QStringLiteral("Uwaga"),
          Q(kw::update::OfferQuestion(lastCheck_.manifest->version, ProgramVersion))) !=
      kwui::MessageAnswer::kYes) {
    return;
  }
  const kw::update::UpdateSettings settings = UpdateSettings();
  kw::update::InstallResult installed;
  kwui::RunInBackground(this, QStringLiteral("Aktualizacja programu"), [&](kw::PipelineFace& face) {
    installed = kw::update::InstallUpdate(settings, model_.Fs(), lastCheck_, face);
  });
  if (installed.state != kw::update::InstallState::kInstalled) {
    kwui::Dialogs().ShowMessage(this, Q(installed.message));
    return;
  }
  // EndApplication's queued exit does not close the windows, so FormClose never runs. The settings
  // are therefore saved here.
  kwui::Dialogs().ShowMessage(this, kDownloadedMessage);
  SaveSettings();
  RestartProgram();
}

void TFormMain::RestartProgram() {
  // The exit is only queued and takes effect when control returns to the event loop. The new
  // process is started before that, after a 400 ms pause.
  EndApplication();
  QThread::msleep(400);
  // A path with no host form starts nothing, and only the beep remains.
  if (const std::optional<std::filesystem::path> host = model_.Fs().ToHost(ExePath)) {
    // The stick's launcher needs no execute bit: it is read by sh.
    if (kw::update::IsBundleLauncher(model_.Fs(), ExePath)) {
      (void)QProcess::startDetached(QStringLiteral("sh"), {Q(host->string())});
    } else {
      (void)QProcess::startDetached(Q(host->string()), {});
    }
  }
  QApplication::beep();
}

void TFormMain::LoadSettings() {
  const kw::ProgramSettings s = kw::ReadProgramSettings(ConfigPath, model_.Fs());
  model_.SetGroupMode(s.groupMode);
  LoadFromHdd = s.loadFromHdd;
  // The restore and search forms receive their parts only when SetForms has given them.
  model_.SetMaxFileSizeMB(s.maxFileSizeMB);
  if (formOdtworz_) formOdtworz_->SetSettings(*s.restore);
  if (formSzukaj_) formSzukaj_->SetSettings({*s.searchCopyBack});
}

void TFormMain::SaveSettings() {
  try {
    // Fields whose form is missing keep ProgramSettings' defaults.
    kw::ProgramSettings s;
    s.groupMode = model_.GroupMode;
    if (formOdtworz_) s.restore = formOdtworz_->Settings();
    s.maxFileSizeMB = model_.MaxFileSizeMB();
    if (formSzukaj_) s.searchCopyBack = formSzukaj_->Settings().copyBack;
    kw::WriteProgramSettings(ConfigPath, model_.Fs(), s);
  } catch (const platform::IniWriteError&) {
    // A read-only or full medium: the program carries on with the values in memory.
  }
}

void TFormMain::ReloadCatalogue() { kw::LoadCatalogue(model_); }

void TFormMain::FillCatalogueList() {
  kwui::GroupedListView* list = ui->ListViewProjekty;
  const std::int32_t mode = model_.GroupMode;
  const bool grouped = mode != kw::kGroupNone;

  // Clearing drops the selection, so both row buttons are disabled until a row is chosen again.
  list->ClearAll();
  ui->AdvGlowButtonUsun->setEnabled(false);
  ui->AdvGlowButtonOdtworzDane->setEnabled(false);
  list->SetGroupView(grouped);

  const std::vector<kw::CatalogueGroup> groups = model_.CatalogueGroups();
  for (std::size_t g = 0; g < groups.size(); ++g) {
    QTreeWidgetItem* group =
        grouped ? list->AddGroup(Q(groups[g].Title), static_cast<int>(g) + 1) : nullptr;
    // The LP numbering restarts at 1 in each group. For example, two groups of 3 and 2 rows are
    // numbered 1–3 and 1–2.
    std::int32_t number = 1;
    for (const std::int32_t i : groups[g].Rows) {
      kw::CatalogueRow row;
      model_.FillListItem(number, i, row);
      QStringList cells{Q(row.Caption)};
      for (const std::string& text : row.SubItems) cells.append(Q(text));
      // row.Data is stored with the row and read back by the restore, delete and check handlers as
      // a KWPlusProjekt pointer.
      list->AddRow(group, cells, row.Data);
      ++number;
    }
  }

  for (int c = 0; c < list->columnCount(); ++c) {
    const int tag = list->ColumnTag(c);
    // Only the column whose tag equals the model's sort column shows an arrow. Columns with a
    // negative tag never do.
    list->SetColumnImage(c, tag >= 0 && tag == model_.SortColumn
                                ? kwui::SortArrow(model_.SortAscending)
                                : QIcon());
  }
  ShowFreeSpace();
}

void TFormMain::ShowFreeSpace() {
  const std::string folder = kw::ExtractFilePath(ExePath);
  // The freeSpace_ hook, when set, takes the place of the file system's query.
  const std::optional<platform::DiskSpace> space =
      freeSpace_ ? freeSpace_(folder) : model_.Fs().FreeSpace(folder);
  kwui::ColourProgressBar* bar = ui->AdvProgressBar1;
  if (!space || space->totalBytes == 0) {
    // The drive's sizes cannot be read: an empty bar and no figures.
    bar->setRange(0, 1);
    bar->setValue(0);
    ui->Label3->setText(QStringLiteral("?"));
    return;
  }
  const std::uint64_t total = space->totalBytes;
  // A free size reported above the total is clamped, so the bar and the percentage stay in range.
  const std::uint64_t free = std::min(space->freeBytes, total);
  // Kibibytes as designed; larger drives are counted in larger units so the bar's int holds.
  std::uint64_t maximum = total / 1024;
  std::uint64_t position = free / 1024;
  // Both values are halved together, so the proportion stays the same. For example, 4 TiB is
  // 4,294,967,296 KiB. It is halved twice to 1,073,741,824, which fits in an int.
  while (maximum > static_cast<std::uint64_t>(INT_MAX)) {
    maximum /= 2;
    position /= 2;
  }
  bar->setRange(0, static_cast<int>(maximum));
  bar->setValue(static_cast<int>(position));

  const std::uint64_t percent = free * 100 / total;  // no overflow below 184 PB
  // Above 20% free is green, 10–20% is yellow and under 10% is red. For example, 15% free is
  // yellow.
  if (percent > 20) {
    bar->SetFillColour(QColor(0, 255, 0));
  } else if (percent >= 10) {
    bar->SetFillColour(QColor(255, 255, 0));
  } else {
    bar->SetFillColour(QColor(255, 0, 0));
  }
  const double gib = 1024.0 * 1024.0 * 1024.0;
  const platform::FormatSettings& fmt = platform::UserFormatSettings();
  // Sizes are shown in GiB with up to two decimals, using the user's number format.
  ui->Label3->setText(Q(platform::FormatFloat("0.## GB", static_cast<double>(free) / gib, fmt) +
                        platform::FormatFloat(" wolnych z 0.## GB",
                                              static_cast<double>(total) / gib, fmt)));
}

void TFormMain::Rok1Click(QAction* item) {
  // Only items with captions can be triggered, so the action always carries a grouping tag.
  ui->ButtonGrupowanie->SetCaption(item->text());
  model_.SetGroupMode(item->data().toInt());
  FillCatalogueList();
}

void TFormMain::ListViewProjektyColumnClick(int column) {
  const int tag = ui->ListViewProjekty->ColumnTag(column);
  // A click on a column with tag -1 does nothing.
  if (tag == -1) return;
  model_.SortCatalogue(tag, false);
  FillCatalogueList();
}

void TFormMain::ListViewProjektySelectItem(QTreeWidgetItem* /*item*/, bool selected) {
  ui->AdvGlowButtonUsun->setEnabled(selected);
  ui->AdvGlowButtonOdtworzDane->setEnabled(selected);
}

void TFormMain::AdvGlowButton2Click() {
  if (!formTworz_) return;
  // Reset before each showing. After the dialog closes, the size limit it may have changed is read
  // back.
  formTworz_->Activated = false;
  formTworz_->SetSettings({model_.MaxFileSizeMB()});
  formTworz_->exec();
  model_.SetMaxFileSizeMB(formTworz_->Settings().maxFileSizeMB);
  // The catalogue is reloaded only when the dialog reports that an archive was written.
  if (formTworz_->ArchiveCreated) {
    ReloadCatalogue();
    FillCatalogueList();
  }
}

void TFormMain::AdvGlowButtonOdtworzDaneClick() {
  QTreeWidgetItem* row = ui->ListViewProjekty->SelectedRow();
  if (!row || !formOdtworz_) return;
  // Points the restore form at the row's entry, and NeedsFill makes it rebuild its view for that
  // entry.
  formOdtworz_->Project =
      static_cast<kw::KWPlusProjekt*>(const_cast<void*>(kwui::GroupedListView::RowData(row)));
  formOdtworz_->NeedsFill = true;
  formOdtworz_->exec();
}

kwui::TaskDialogContent TFormMain::DeleteQuestion() {
  kwui::TaskDialogContent question;
  question.title = kwui::ApplicationTitle();
  question.instruction = QStringLiteral("Czy chcesz usunąć wybrane archiwum?");
  question.icon = kwui::TaskDialogIcon::kQuestion;
  // The radio buttons are numbered 200 (no) and 201 (yes). The push buttons are 100 (OK) and 101
  // (cancel), and cancel is the default.
  question.radioButtons = {{200, QStringLiteral("Nie.")},
                           {201, QStringLiteral("Tak. Chcę trwale usunąć wybrane archiwum.")}};
  question.customButtons = {{100, QStringLiteral("OK")}, {101, QStringLiteral("Anuluj")}};
  question.defaultButton = 101;
  question.footer = QStringLiteral("Wybrane archiwum zostanie trwale usunięte");
  question.footerIcon = kwui::TaskDialogIcon::kWarning;
  return question;
}

void TFormMain::AdvGlowButtonUsunClick() {
  QTreeWidgetItem* row = ui->ListViewProjekty->SelectedRow();
  if (!row) return;
  const auto* entry = static_cast<const kw::KWPlusProjekt*>(kwui::GroupedListView::RowData(row));
  if (!entry) return;
  // A descriptor that does not name its archive by a plain ID was not written by the
  // program: nothing is deleted on its word.
  if (const std::string problem = kw::ArchiveIdProblem(entry->ID); !problem.empty()) {
    kwui::Dialogs().ShowMessage(
        this, QString::fromStdString("Opis archiwum " + kw::ExtractFileName(entry->DescriptorPath) +
                                     " jest uszkodzony: " + kw::PrintablePath(problem) +
                                     ".\n\nArchiwum nie zostanie usunięte. Usuń ten plik "
                                     "ręcznie z folderu " + model_.ArchiveFolder() + "."));
    return;
  }

  const kwui::TaskDialogResult answer = kwui::Dialogs().ExecuteTaskDialog(this, DeleteQuestion());
  // Deletion needs both OK and the "Tak" radio. For example, OK with "Nie." selected, or cancel
  // with either radio, returns here.
  if (answer.button != 100 || answer.radioButton != 201) return;
  // A backup onto this stick may be writing the catalogue: the deletion waits for no one.
  platform::FileLock lock;
  std::string holder;
  // Only a busy lock stops the deletion, and holder then names the other operation. The lock
  // object lives until this method returns, so the deletion and the reload run while it is held.
  if (kw::TryStickLock(model_, "usuwanie archiwum", lock, &holder) == platform::LockAttempt::kBusy) {
    kwui::Dialogs().ShowMessage(
        this, QString::fromStdString("Nie można teraz usunąć archiwum: na pamięci lub dysku USB "
                                     "trwa inna operacja (" + holder +
                                     "). Spróbuj ponownie po jej zakończeniu."));
    return;
  }
  // The list is rebuilt only when the model reports that the deletion succeeded.
  if (model_.DeleteArchive(*entry)) {
    ReloadCatalogue();
    FillCatalogueList();
  }
}

void TFormMain::ListViewProjektyContextPopup(const QPoint& at) {
  kwui::GroupedListView* list = ui->ListViewProjekty;
  QTreeWidgetItem* item = list->itemAt(at);
  // Group header rows and empty space get no menu.
  if (!item || kwui::GroupedListView::IsGroup(item)) return;
  list->setCurrentItem(item);  // the menu acts on the row under the pointer
  popupMenuProjekty_->popup(list->viewport()->mapToGlobal(at));
}

void TFormMain::SprawdzArchiwum1Click() {
  QTreeWidgetItem* row = ui->ListViewProjekty->SelectedRow();
  if (!row) return;
  const auto* entry = static_cast<const kw::KWPlusProjekt*>(kwui::GroupedListView::RowData(row));
  if (!entry) return;
  // The returned result is not needed here, because CheckArchive has already shown it.
  kwui::CheckArchive(this, model_, *entry);
}
