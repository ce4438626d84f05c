#pragma once
// The hourglass for the length of a scope: shown on construction, and on destruction the
// cursor shown before comes back, also when the scope is left by an exception.
#include <QGuiApplication>

class TWaitCursorDR {
 public:
  TWaitCursorDR() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursorDR() { QGuiApplication::restoreOverrideCursor(); }
  TWaitCursorDR(const TWaitCursorDR&) = delete;
  TWaitCursorDR& operator=(const TWaitCursorDR&) = delete;
};
