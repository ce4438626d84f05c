#pragma once
// A plain text shown in the program's own window, read-only, with "Zapisz jako...": the
// stand-in for the desktop's editor where the computer has none.
#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

namespace kwui {

class TextViewer : public QDialog {
  Q_OBJECT

 public:
  TextViewer(const QString& title, const QString& text, QWidget* parent = nullptr);
  QString Text() const;
  // Writes the text as UTF-8 to a host path; false when it cannot be written.
  bool SaveTo(const QString& hostPath) const;

 private:
  void SaveAs();

  QPlainTextEdit* view_;
  QString title_;
};

}  // namespace kwui
