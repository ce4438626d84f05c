#pragma once
// A path shortened to fit a width, as the class library's path-shortening routine does:
// folders in the middle give way to "..." while the drive and the last name stay
// ("C:\...\Zdjęcia\Ślub\").
#include <QFontMetrics>
#include <QString>

namespace kwui {

QString MinimizeName(const QString& path, const QFontMetrics& metrics, int width);

}  // namespace kwui
