#pragma once
// The restore dialog: the chosen archive's details, the restore method, the target folders
// and the password. The main window sets Project and NeedsFill before showing it; the
// restore itself is the pipeline of restore/archive_restore.h, which this dialog drives and
// shows (messages, progress) as its face.
#include <QDialog>
#include <memory>
#include <string>

#include "model/program_settings.h"

namespace Ui {
class TFormOdtworzDaneZKopii;
}
namespace kw {
class KWPlus;
struct KWPlusProjekt;
struct RestoreResult;
struct RestorePlan;
}  // namespace kw

// What the settings file keeps of the dialog.
using RestoreDialogSettings = kw::RestoreFolderSettings;

class TFormOdtworzDaneZKopii : public QDialog {
  Q_OBJECT

 public:
  // `model`: the model whose catalogued archives the dialog restores.
  explicit TFormOdtworzDaneZKopii(kw::KWPlus& model, QWidget* parent = nullptr);
  ~TFormOdtworzDaneZKopii() override;

  void SetSettings(const RestoreDialogSettings& settings);
  RestoreDialogSettings Settings() const;

  kw::KWPlusProjekt* Project = nullptr;
  bool NeedsFill = false;
  std::string ArchivePath;
  std::string DataFolder;
  std::string MultimediaFolder;
  std::string MonographFolder;
  bool Restoring = false;

  void FillDetails();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  class Face;

  void FormActivate();
  void SpeedButton1Click();
  void AdvComboBoxMetodaChange();
  void HTMLabel4Click();
  void AdvGlowButton2Click();
  void ShowFailedList(const kw::RestoreResult& result);
  // Shows the plan of a restore to the original places and asks once; true: go on.
  bool ConfirmPlan(const kw::RestorePlan& plan);

  kw::KWPlus& model_;
  std::unique_ptr<Ui::TFormOdtworzDaneZKopii> ui;
};
