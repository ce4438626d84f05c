#pragma once
// The missing-file search dialog: the drives to search, what to do with a found file, and
// the search itself with its state, counts and stop button. The create dialog runs
// PrepareSearch before each modal showing; the settings file chooses the copy-back option.
// The dialog is the search's face: it shows the folder and the found count and pumps the
// event queue on a time basis while the search runs.
#include <QDialog>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "app/dialog_face.h"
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

class TFormSzukajPlikow : public QDialog, private kwui::DialogFace {
  Q_OBJECT

 public:
  // `model`: the model whose Current.Files are searched for.
  explicit TFormSzukajPlikow(kw::KWPlus& model, QWidget* parent = nullptr);
  ~TFormSzukajPlikow() override;

  // Counts, the drive list with labels and ticks, the status group hidden.
  void PrepareSearch();

  SearchSettings Settings() const;
  void SetSettings(const SearchSettings& settings);

  // How often the event queue is pumped while searching (tests pump at every entry).
  using kwui::DialogFace::SetPumpInterval;

  bool Searching = false;
  bool SearchStopped = false;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void FormActivate();
  void SpeedButton1Click();
  void AdvGlowButtonAkcjaClick();
  void AdvGlowButtonStopSearchClick();

  // The search's face: the found count at once, the folder at the next pump.
  void Progress(std::int64_t done, std::int64_t total) override;
  void Status(const std::string& text) override;
  void BeforePump() override;

  kw::KWPlus& model_;
  std::unique_ptr<Ui::TFormSzukajPlikow> ui;
  std::vector<kw::SearchDrive> drives_;  // as listed, one check-list item each
  std::string folder_;       // the folder being searched, shown at the next pump
  bool folderShown_ = true;
};
