/*
 * Verifies one catalogued archive behind a window-modal progress dialog, then shows the result in
 * a message. ProgressFace adapts the dialog to DialogFace: the count of finished items and the
 * current item's percent are merged into one bar value out of 1000. The stop request comes from
 * the dialog's cancel button through DialogFace's ShouldStop, which also serves the event queue.
 * CheckResultText turns the report lines into the message text and cuts off the overflow.
 */
#include "app/archive_check.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <algorithm>

#include "app/dialog_face.h"
#include "app/dialog_service.h"

namespace kwui {
namespace {

// The verification's face in a window: the progress dialog's bar and its stop button; the
// message boxes and the password prompt show over the progress dialog.
class ProgressFace : public DialogFace {
 public:
  explicit ProgressFace(QProgressDialog& dialog)
      : DialogFace(&dialog, [&dialog] { return dialog.wasCanceled(); }), dialog_(dialog) {}

  void Progress(std::int64_t done, std::int64_t total) override {
    done_ = done;
    total_ = total;
    item_ = 0;
    Show();
  }
  void ItemProgress(int percent) override {
    item_ = std::clamp(percent, 0, 100);
    Show();
  }

 private:
  void Show() {
    if (total_ <= 0) return;
    // Finished items plus the current item's fraction, over the total. For example, done 3, total
    // 10 and item 50% give (3 + 0.5) / 10 = 0.35, so the value is 350. Once done reaches total,
    // the item share is dropped, so the bar stops at exactly 1000.
    const double part = (static_cast<double>(std::min(done_, total_)) +
                         (done_ < total_ ? item_ / 100.0 : 0.0)) /
                        static_cast<double>(total_);
    const int value = static_cast<int>(part * 1000.0);
    // An unchanged value is not set again, so a stream of item reports within the same per-mille
    // step leaves the dialog alone.
    if (value != dialog_.value()) dialog_.setValue(value);
  }

  QProgressDialog& dialog_;
  std::int64_t done_ = 0;
  std::int64_t total_ = 0;
  int item_ = 0;
};

}  // namespace

QString CheckResultText(const kw::VerifyResult& result, int maxLines) {
  QStringList lines;
  // Keeps one line more than maxLines, since the header counts the verdict apart from the problem
  // lines. For example, 30 report lines with maxLines 20 give shown 21 and rest 9, which ends the
  // text with "... i 9 więcej".
  const int shown = std::min(static_cast<int>(result.report.size()), maxLines + 1);
  for (int i = 0; i < shown; ++i) lines.append(QString::fromStdString(result.report[i]));
  const int rest = static_cast<int>(result.report.size()) - shown;
  if (rest > 0) lines.append(QStringLiteral("  ... i %1 więcej").arg(rest));
  return lines.join(QLatin1Char('\n'));
}

kw::VerifyResult CheckArchive(QWidget* parent, const kw::KWPlus& model,
                              const kw::KWPlusProjekt& entry) {
  QProgressDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("ProgressSprawdzanie"));
  dialog.setWindowTitle(ApplicationTitle());
  dialog.setLabelText(QStringLiteral("Sprawdzanie archiwum [%1]...")
                          .arg(QString::fromStdString(entry.Nazwa)));
  dialog.setCancelButtonText(QStringLiteral("Przerwij"));
  dialog.setWindowModality(Qt::WindowModal);
  // Without autoClose and autoReset off, reaching the maximum of 1000 would hide or reset the
  // dialog while the result is still to come.
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.setMinimumDuration(0);
  dialog.setMinimumWidth(420);
  // Matches the per-mille scale that ProgressFace::Show computes.
  dialog.setRange(0, 1000);
  dialog.setValue(0);
  dialog.show();
  // Paints the dialog before RunVerify takes over the thread. After that, events are served only
  // through the face's polls.
  QCoreApplication::processEvents();

  ProgressFace face(dialog);
  kw::VerifyResult result = kw::RunVerify(model, entry, face);
  // Hidden before the message, so the result box stands over the parent rather than over a
  // finished progress dialog.
  dialog.hide();
  Dialogs().ShowMessage(parent, CheckResultText(result));
  return result;
}

}  // namespace kwui
