#pragma once
// "Sprawdź archiwum...": one catalogued archive verified behind a modal progress dialog
// that can stop it, and the result shown in a message naming every bad member.
#include <QString>

#include "restore/archive_verify.h"

class QWidget;

namespace kwui {

kw::VerifyResult CheckArchive(QWidget* parent, const kw::KWPlus& model,
                              const kw::KWPlusProjekt& entry);

// The result as the message shows it: the verdict and the problem lines, at most
// `maxLines` of them, then how many more there are.
QString CheckResultText(const kw::VerifyResult& result, int maxLines = 20);

}  // namespace kwui
