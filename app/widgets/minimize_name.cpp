#include "app/widgets/minimize_name.h"

#include <QStringList>

namespace kwui {

QString MinimizeName(const QString& path, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(path) <= width) return path;
  const bool folder = path.endsWith(QLatin1Char('\\'));
  QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
  if (parts.size() > 2) {
    const QString head = parts.takeFirst();
    const QString tail = parts.takeLast();
    const QString end = folder ? QStringLiteral("\\") : QString();
    // Drop the middle folders from the left until what is left fits.
    while (!parts.isEmpty()) {
      parts.removeFirst();
      QStringList kept{head, QStringLiteral("...")};
      kept.append(parts);
      kept.append(tail);
      const QString candidate = kept.join(QLatin1Char('\\')) + end;
      if (metrics.horizontalAdvance(candidate) <= width) return candidate;
    }
    const QString shortest = QStringLiteral("...\\") + tail + end;
    if (metrics.horizontalAdvance(shortest) <= width) return shortest;
  }
  // Not even the last name fits: keep its end.
  return metrics.elidedText(path, Qt::ElideLeft, width);
}

}  // namespace kwui
