#pragma once
// The missing-file search dialog: the drives to search, what to do with a found file, and
// the search itself with its state, counts and stop button. The create dialog runs
// PrepareSearch before each modal showing; the settings file chooses the copy-back option.
// The dialog is the search's face: it shows the folder and the found count and pumps the
// event queue on a time basis while the search runs.
#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/face.h"
#include "search/missing_search.h"

namespace Ui {
class TFormSzukajPlikow;
}
namespace kw {
class KWPlus;
}

// What the settings file keeps of this dialog.
struct SearchSettings {
  bool copyBack = true;  // "MultimediaSzukajPrzywroc": copy a found file to its place
};

class TFormSzukajPlikow : public QDialog, private kw::PipelineFace {
  Q_OBJECT

 public:
  explicit TFormSzukajPlikow(QWidget* parent = nullptr);
  ~TFormSzukajPlikow() override;

  // The model whose Current.Files are searched for; the program's instance by default.
  void SetModel(kw::KWPlus& model) { model_ = &model; }

  // Counts, the drive list with labels and ticks, the status group hidden.
  void PrepareSearch();

  SearchSettings Settings() const;
  void SetSettings(const SearchSettings& settings);

  // How often the event queue is pumped while searching (tests pump at every entry).
  void SetPumpInterval(std::chrono::milliseconds interval) { pumpInterval_ = interval; }

  bool Searching = false;
  bool SearchStopped = false;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void FormActivate();
  void SpeedButton1Click();
  void AdvGlowButtonAkcjaClick();
  void AdvGlowButtonStopSearchClick();
  void ShowFolder();

  // The search's face.
  void Log(const std::string& line) override;
  void Progress(std::int64_t done, std::int64_t total) override;
  void Status(const std::string& text) override;
  bool ShouldStop() override;
  kw::Answer Ask(const kw::Question& question) override;
  void Notify(const std::string& text, kw::NoticeKind kind) override;

  kw::KWPlus& Model() const;

  std::unique_ptr<Ui::TFormSzukajPlikow> ui;
  kw::KWPlus* model_ = nullptr;
  std::vector<kw::SearchDrive> drives_;  // as listed, one check-list item each
  std::chrono::milliseconds pumpInterval_{30};
  QElapsedTimer sincePump_;
  std::uint32_t polls_ = 0;
  std::string folder_;       // the folder being searched, shown at the next pump
  bool folderShown_ = true;
};
