/*
 * Builds the about dialog with a fixed size. Its text joins a fixed description with the licence
 * notice for the running executable. The dialog is centred on the primary screen when constructed.
 * Both its first showing and each window activation call FormActivate, which passes 60 to
 * kwui::MoveTopEdge; the single button closes the dialog.
 */
#include "app/oprogramieunit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QShowEvent>
#include <QGuiApplication>
#include "app/widgets/artwork.h"
#include <QScreen>

#include "app/widgets/look.h"
#include "platform/shell_folders.h"
#include "ui_oprogramieunit.h"

namespace {

QString AboutHtml() {
  return QStringLiteral(
      "<b><span style=\"font-size:14pt\">Archiwum KW</span></b> to kompleksowe narzędzie "
      "ochrony Twoich danych genealogicznych utworzonych w programie Kronika wieków."
      "<br><br>"
      "<b>Archiwum KW</b> nie wymaga instalacji. Aplikacja uruchamiana jest bezpośrednio z "
      "dysku USB, a wszystkie pliki niezbędne do utworzenia i późniejszego odtworzenia Twojej "
      "kopii danych genealogicznych znajdują się na dysku USB."
      "<br><br>"
      "Do prawidłowego działania aplikacji niezbędne jest posiadanie własnego dysku USB "
      "(np. pendrive).");
}

// The licences: the program's and where those of the libraries it brings lie.
QString LicenceHtml() {
  // The first argument is taken as the executable's path; with no arguments an empty path is
  // passed.
  const QStringList args = QCoreApplication::arguments();
  const QString notice = QString::fromStdString(
      platform::LicenceNotice(args.isEmpty() ? std::string() : args.first().toStdString()));
  // Escaped so that "<" or "&" in the notice stays text: "A & B\nC" becomes "A &amp; B<br>C".
  return QStringLiteral("<br><br><span style=\"font-size:9pt\">") +
         notice.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
         QStringLiteral("</span>");
}

}  // namespace

TFormOprogramie::TFormOprogramie(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFormOprogramie>()) {
  ui->setupUi(this);
  kwui::MakeFixedDialog(this);
  setFont(kwui::DesignFont(11));
  kwui::StyleHeaderTitle(ui->HTMLabel1);
  ui->HTMLabel2->setFont(kwui::DesignFont(13));
  ui->HTMLabel2->setText(AboutHtml() + LicenceHtml());
  ui->Image1->setPixmap(kwui::AboutPicture());
  kwui::StyleFooter(ui->HTMLabel3);
  // The size is fixed before centring, because the centring below uses rect().
  kwui::FixClientSize(this, 733, 384);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // On an available area of 1920x1040 at the origin, the centres are (959,519) and (366,191), so
    // the dialog moves to (593,328); with no primary screen it keeps its position.
    move(screen->availableGeometry().center() - rect().center());
  }
  connect(ui->SpeedButton1, &QToolButton::clicked, this, &TFormOprogramie::SpeedButton1Click);
}

TFormOprogramie::~TFormOprogramie() = default;

// The first showing counts as an activation: a window manager may not activate a new window
// and without one none is.
void TFormOprogramie::showEvent(QShowEvent* event) {
  // The base class handles the show first; FormActivate runs only after it.
  QDialog::showEvent(event);
  FormActivate();
}

bool TFormOprogramie::event(QEvent* event) {
  // Every activation, not only the first, runs FormActivate again.
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return QDialog::event(event);
}

void TFormOprogramie::FormActivate() { kwui::MoveTopEdge(this, 60); }

void TFormOprogramie::SpeedButton1Click() { close(); }
