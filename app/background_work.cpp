/*
 * Runs a piece of work on a std::thread while the calling thread waits in a local QEventLoop
 * behind a window-modal progress dialog. The worker reports through WorkerFace: progress goes into
 * atomics and the status text into a mutex-guarded string. A 100 ms timer on the window's thread
 * copies these into the dialog. "Anuluj" sets an atomic flag that the work polls through
 * ShouldStop. The worker ends the loop by a queued quit, and the `finished` flag covers work that
 * ends before the loop starts.
 */
#include "app/background_work.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <thread>

namespace kwui {

namespace {

// The worker's face: what it reports is read by the dialog's timer on the window's thread.
class WorkerFace : public kw::PipelineFace {
 public:
  void Log(const std::string&) override {}
  void Progress(std::int64_t done, std::int64_t total) override {
    done_ = done;
    total_ = total;
  }
  void Status(const std::string& text) override {
    const std::lock_guard lock(mutex_);
    status_ = text;
  }
  bool ShouldStop() override { return stop_; }
  // The worker thread cannot open a message box, so it takes the last offered answer, or cancel
  // when the question offers none.
  kw::Answer Ask(const kw::Question& question) override {
    return question.answers.empty() ? kw::Answer::kCancel : question.answers.back();
  }
  void Notify(const std::string&, kw::NoticeKind) override {}

  void RequestStop() { stop_ = true; }
  std::int64_t Done() const { return done_; }
  std::int64_t Total() const { return total_; }
  QString StatusText() {
    const std::lock_guard lock(mutex_);
    return QString::fromStdString(status_);
  }

 private:
  std::atomic<std::int64_t> done_{0};
  std::atomic<std::int64_t> total_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string status_;
};

}  // namespace

void RunInBackground(QWidget* parent, const QString& title,
                     const std::function<void(kw::PipelineFace&)>& work) {
  WorkerFace face;
  QProgressDialog dialog(QString(), QStringLiteral("Anuluj"), 0, 0, parent);
  dialog.setWindowTitle(title);
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.setMinimumDuration(0);
  dialog.setMinimumWidth(420);
  // After cancel, the button is removed and the label says the work is stopping, because the work
  // may take a while to notice the flag.
  QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] {
    face.RequestStop();
    dialog.setLabelText(QStringLiteral("Przerywanie..."));
    dialog.setCancelButton(nullptr);
  });

  QEventLoop loop;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    work(face);
    // Set before the quit is queued, so the check before exec sees it whenever the work ended
    // early. If the work ends just after that check, the queued quit still reaches the loop once
    // exec runs.
    finished = true;
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &dialog, [&] {
    // While stopping, the timer leaves the "Przerywanie..." label and the bar untouched.
    if (face.ShouldStop()) return;
    const QString status = face.StatusText();
    if (!status.isEmpty() && dialog.labelText() != status) dialog.setLabelText(status);
    const std::int64_t total = face.Total();
    if (total > 0) {
      // The bar counts kilobytes so that large sizes fit its int range.
      dialog.setMaximum(static_cast<int>(total / 1024 + 1));
      dialog.setValue(static_cast<int>(face.Done() / 1024));
    }
  });
  tick.start(100);
  dialog.open();
  if (!finished) loop.exec();
  // Joined only after the loop, so the face, the dialog and the loop that the thread uses by
  // reference outlive it.
  worker.join();
  tick.stop();
  dialog.hide();
}

}  // namespace kwui
