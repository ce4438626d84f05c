/*
 * Turns the design's colour values and pixel font heights into Qt colours and fonts, and gives
 * top-level windows the design's fixed-dialog styling, behaviour and placement. DesignFont scales
 * a 96-dpi pixel height by the primary screen's logical dpi, and the header, footer and dialog
 * styles build on it. MakeFixedDialog installs a filter that undoes any minimise on the next
 * event-loop turn and then calls TakeFocus. TakeFocus defers raising and activating by one more
 * turn, so they come after the show.
 */
#include "app/widgets/look.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace kwui {

// Reads the value little-endian: the low byte is red, the next green, the third blue. Any top byte
// is masked off, and alpha stays opaque. Example: 0x00FF8040 gives red 0x40, green 0x80 and blue
// 0xFF.
QColor DesignColour(unsigned value) {
  return QColor(static_cast<int>(value & 0xFFu), static_cast<int>((value >> 8) & 0xFFu),
                static_cast<int>((value >> 16) & 0xFFu));
}

namespace {

// With no primary screen it keeps 96 dpi, so the height comes back unchanged. Example: 11 px at
// 144 dpi is 16.5, and adding 0.5 truncates to 17.
int ScaledPixels(int heightPx) {
  double dpi = 96.0;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInch();
  const int scaled = static_cast<int>(heightPx * dpi / 96.0 + 0.5);
  // A height is never reduced. At 72 dpi, 11 px would give 8, so 11 is returned instead.
  return scaled < heightPx ? heightPx : scaled;
}

}  // namespace

// The requested family is tried first and the fallback list after it, so a named face such as
// Trebuchet MS still falls back to Tahoma and then the sans-serif faces.
QFont DesignFont(const QString& family, int heightPx, bool bold) {
  QFont font;
  // Tahoma first; the others are what Debian desktops usually have, in order of likeness.
  font.setFamilies(QStringList{family, QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"),
                               QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans"),
                               QStringLiteral("Sans Serif")});
  // Pixel size rather than point size, so the scaled height is exact.
  font.setPixelSize(ScaledPixels(heightPx));
  font.setBold(bold);
  return font;
}

QFont DesignFont(int heightPx, bool bold) {
  return DesignFont(QStringLiteral("Tahoma"), heightPx, bold);
}

QString FooterHtml() {
  return QStringLiteral(
      "<span style=\"font-size:9pt\">Archiwum KW - Kompleksowa ochrona danych genealogicznych"
      "</span>");
}

}  // namespace kwui

#include <QLabel>
#include <QPalette>
#include <QLayout>
#include <QWidget>

namespace kwui {

namespace {

// Undoes a minimise the window manager did despite the window's hints.
class StayRestored : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Every event is still passed on. The restore runs on a zero-delay timer, after the state change
  // has been handled. It uses the window as context, so it is dropped if the window is destroyed
  // first. Only the minimised bit is cleared, so a maximised state survives.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = qobject_cast<QWidget*>(watched);
    if (window && event->type() == QEvent::WindowStateChange &&
        (window->windowState() & Qt::WindowMinimized)) {
      QTimer::singleShot(0, window, [window] {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        TakeFocus(window);
      });
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void TakeFocus(QWidget* window) {
  // Without a display server there is no focus to take.
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
  // After the show has reached the display server; a hidden window is left alone.
  QTimer::singleShot(0, window, [window] {
    if (!window->isVisible()) return;
    window->raise();
    window->activateWindow();
  });
}

void MakeFixedDialog(QWidget* window) {
  // Only a title hint is asked for, so no minimise, maximise or close buttons are requested.
  window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // The filter is parented to the window and is deleted with it.
  window->installEventFilter(new StayRestored(window));
  // White body between the grey header band and footer, as in the main window.
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, Qt::white);
  window->setPalette(palette);
  // Without auto-fill, the palette's white Window colour would not be painted behind child
  // widgets.
  window->setAutoFillBackground(true);
  window->setFont(DesignFont(11));
}

void FixClientSize(QWidget* window, int width, int height) {
  // Activating the layout first makes minimumSizeHint reflect the current content. Example: a
  // 400x300 design whose content needs 420x280 gets a fixed 420x300.
  if (QLayout* layout = window->layout()) layout->activate();
  const QSize needed = window->minimumSizeHint();
  window->setFixedSize(qMax(width, needed.width()), qMax(height, needed.height()));
}

void StyleHeaderTitle(QLabel* label) { label->setFont(DesignFont(19)); }

void StyleFooter(QLabel* label) {
  label->setFont(DesignFont(QStringLiteral("Trebuchet MS"), 12, true));
  label->setStyleSheet(QStringLiteral("color: %1;").arg(DesignColour(7566195).name()));
  label->setText(FooterHtml());
}

void MoveTopEdge(QWidget* window, int top) {
  // Keeps the frame's x and moves only its top edge.
  window->move(window->frameGeometry().x(), top);
}

void CentreHorizontallyOnParent(QWidget* window) {
  const QWidget* parent = window->parentWidget();
  if (parent == nullptr) return;
  const QRect owner = parent->window()->frameGeometry();
  const int width = window->frameGeometry().width();
  // Integer centring on the owner's frame. Example: owner at x 100 and 800 wide, dialog 400 wide,
  // gives x 300. A dialog wider than its owner lands left of it.
  window->move(owner.x() + (owner.width() - width) / 2, window->frameGeometry().y());
}

}  // namespace kwui
