#pragma once
// The main window: start-up, the removable-drive rule, the settings file, the archive
// catalogue with its grouping, sorting and free-space display, and the main menu.
#include <QMainWindow>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/update/update_signature.h"
#include "app/update/update_steps.h"
#include "platform/file_system.h"

class QAction;
class QMenu;
class QTreeWidgetItem;

namespace Ui {
class TFormMain;
}
namespace kw {
class KWPlus;
}

namespace kwui {
struct TaskDialogContent;
}

class TFormOdtworzDaneZKopii;
class TFormTworzKopie;
class TFormSzukajPlikow;
class TFormOprogramie;

class TFormMain : public QMainWindow {
  Q_OBJECT

 public:
  // `exePath` is the running executable's Windows path; the program's files sit beside it.
  TFormMain(kw::KWPlus& model, std::string exePath, QWidget* parent = nullptr);
  ~TFormMain() override;

  // The other windows, created by the entry after this one.
  void SetForms(TFormOdtworzDaneZKopii* restore, TFormTworzKopie* create,
                TFormSzukajPlikow* search, TFormOprogramie* about);

  // Free and total bytes of the drive holding a path; the platform's by default.
  using FreeSpaceSource = std::function<std::optional<platform::DiskSpace>(const std::string&)>;
  void SetFreeSpaceSource(FreeSpaceSource source) { freeSpace_ = std::move(source); }
  // How a refused start ends the application; by default the message loop is told to end
  // (tests record it instead, since an ended loop cannot run again in one process).
  void SetTerminate(std::function<void()> terminate) { terminate_ = std::move(terminate); }
  // The key updates are verified with (the build's by default) and how long the update
  // service may stay silent; tests use their own key pair and a local service.
  void SetUpdateKey(std::optional<kw::update::PublicKey> key) { updateKey_ = key; }
  // Changes the update's settings after they are read (tests: short limits, a fixed date).
  void SetUpdateAdjustment(std::function<void(kw::update::UpdateSettings&)> adjust) {
    adjustUpdate_ = std::move(adjust);
  }

  std::string ProgramVersion;
  std::string ConfigPath;
  std::string ExePath;
  std::string UpdatePath;
  std::string OldPath;
  std::string UpdateUrl;
  bool LoadFromHdd = false;
  bool FirstActivation = true;

  void LoadSettings();
  void SaveSettings();
  void ReloadCatalogue();
  void FillCatalogueList();

  // The first activation's work; FormActivate runs it when the window is first shown.
  // Answers false when the program refused to run and has asked the application to quit.
  bool FormActivate();
  // Asks the update service; true when it offers a signed release higher than
  // ProgramVersion (UpdateUrl is then set). The window stays responsive meanwhile.
  bool CheckForUpdate();
  const kw::update::CheckResult& LastCheck() const { return lastCheck_; }
  bool Refused() const { return refused_; }

  QMenu* PopupMenu1() const { return popupMenu1_; }
  // The catalogue rows' context menu ("Sprawdź archiwum...").
  QMenu* PopupMenuProjekty() const { return popupMenuProjekty_; }

  // The delete confirmation (AdvTaskDialogPytanie): "OK" (100) with radio 201 deletes.
  static kwui::TaskDialogContent DeleteQuestion();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FormClose();
  void Wyjciezprogramu1Click();
  void SpeedButton1Click();
  void Oprogramie1Click();
  void Pomoc1Click();
  void Sprawdczyjestnowawersjaprogramu1Click();
  void RestartProgram();
  kw::update::UpdateSettings UpdateSettings();
  void EndApplication();
  void Rok1Click(QAction* item);
  void ListViewProjektyColumnClick(int column);
  void ListViewProjektySelectItem(QTreeWidgetItem* item, bool selected);
  void AdvGlowButton2Click();
  void AdvGlowButtonOdtworzDaneClick();
  void AdvGlowButtonUsunClick();
  void ListViewProjektyContextPopup(const QPoint& at);
  void SprawdzArchiwum1Click();

  void BuildPopupMenu1();
  void BuildListColumns();
  void ApplyLook();
  void ShowFreeSpace();

  std::unique_ptr<Ui::TFormMain> ui;
  kw::KWPlus& model_;
  FreeSpaceSource freeSpace_;
  std::function<void()> terminate_;
  QMenu* popupMenu1_ = nullptr;
  QMenu* popupMenuProjekty_ = nullptr;
  // The other windows live as long as this one (the entry owns them all).
  TFormOdtworzDaneZKopii* formOdtworz_ = nullptr;
  TFormTworzKopie* formTworz_ = nullptr;
  TFormSzukajPlikow* formSzukaj_ = nullptr;
  TFormOprogramie* formOprogramie_ = nullptr;
  std::optional<kw::update::PublicKey> updateKey_;
  std::function<void(kw::update::UpdateSettings&)> adjustUpdate_;
  kw::update::CheckResult lastCheck_;
  bool updating_ = false;
  bool refused_ = false;
  bool closingForRefusal_ = false;
};
