#pragma once
// The create-archive dialog: the settings page (data file, name, password, size limit,
// comment) and the summary page with the report of missing and skipped files, later the
// build's log and progress. A thin controller over the build pipeline (create/archive_build.h),
// whose face it is. The main window clears Activated before each showing, hands in the
// settings and reads them back with ArchiveCreated afterwards.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/dialog_face.h"

namespace Ui {
class TFormTworzKopie;
}
namespace kw {
class KWPlus;
}

// What the dialog keeps between showings in config.ini (through the main window).
struct TworzKopieSettings {
  std::int32_t maxFileSizeMB = -1;  // "MultimediaPominSize": negative = no size limit
};

class TFormTworzKopie : public QDialog, public kwui::DialogFace {
  Q_OBJECT

 public:
  explicit TFormTworzKopie(kw::KWPlus& model, QWidget* parent = nullptr);
  ~TFormTworzKopie() override;

  void SetSettings(const TworzKopieSettings& settings) { settings_ = settings; }
  TworzKopieSettings Settings() const { return settings_; }

  // Runs the missing-file search over the model's current project, modally; the dialog
  // counts the missing files again afterwards. Empty: the search is not available.
  std::function<void()> SearchMissingFiles;

  bool Activated = false;
  std::string CurrentDataFile;
  int Page = 1;
  bool Building = false;
  bool StopRequested = false;
  bool ArchiveCreated = false;

  void ShowPage(int page);

  // ---- the build's face
  void Log(const std::string& line) override;
  void Progress(std::int64_t done, std::int64_t total) override;
  void ItemProgress(int percent) override;
  void Status(const std::string& text) override;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  void FormActivate();
  void FormClose();
  void SpeedButton1Click();
  void HTMLabel3AnchorClick();
  void AdvOfficeCheckBoxHasloClick();
  void AdvComboBoxPlikKWChange();
  void AdvGlowButtonAkcjaClick();
  void HTMLabel4Click();
  void SpeedButtonEksportClick();

  bool Validate();
  void Analyse();
  void FillReport();
  void Build();
  void RunSearch();
  void ShowMissingCount();

  kw::KWPlus& model_;
  std::unique_ptr<Ui::TFormTworzKopie> ui;
  TworzKopieSettings settings_;
};
