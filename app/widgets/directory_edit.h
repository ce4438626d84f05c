#pragma once
// A folder field with a browse button: the folder is typed or chosen by browsing, and the
// chooser opens at the folder the field names.
#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;

namespace kwui {

class DirectoryEdit : public QWidget {
  Q_OBJECT

 public:
  explicit DirectoryEdit(QWidget* parent = nullptr);
  QString text() const;
  void setText(const QString& text);
  void SetBrowseDialogText(const QString& text) { dialogText_ = text; }
  // Turns the host folder the user picked into the text the field shows.
  void SetHostPathConverter(std::function<QString(const QString&)> convert);
  // Turns the field's text into the host folder the chooser opens at ("" for its default).
  void SetStartFolderResolver(std::function<QString(const QString&)> resolve);

 signals:
  void Changed(const QString& text);

 private:
  void Browse();

  QLineEdit* edit_;
  QToolButton* browse_;
  QString dialogText_;
  std::function<QString(const QString&)> convert_;
  std::function<QString(const QString&)> resolveStart_;
};

}  // namespace kwui
