#pragma once
// Runs a Qt-free step (the update's check or its download) on a worker thread while a
// window-modal progress dialog with "Anuluj" shows how far it is; the windows keep painting
// and answering, and only the dialog takes input, so no other command starts meanwhile.
#include <QString>
#include <functional>

#include "pipeline/face.h"

class QWidget;

namespace kwui {

// Returns when `work` has returned; "Anuluj" makes the face's ShouldStop answer true, and the
// work is expected to end soon after.
void RunInBackground(QWidget* parent, const QString& title,
                     const std::function<void(kw::PipelineFace&)>& work);

}  // namespace kwui
