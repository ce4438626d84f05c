// The program's entry: the application object, the five windows in their order, the loop.
#include <cstring>
#include <exception>
#include <iostream>

#include "app/application.h"
#include "app/dialog_service.h"
#include "app/formstart.h"
#include "app/oprogramieunit.h"
#include "app/self_test.h"
#include "app/translations.h"
#include "app/update/update_trial.h"
#include "app/widgets/artwork.h"
#include "create/formutworzkopie.h"
#include "kw_version.h"
#include "model/kwplus.h"
#include "platform/shell_folders.h"
#include "restore/formodtworzdane.h"
#include "kw_version.h"
#include "search/formszukaj.h"

// Kept in the file (never read here): archiwumkw-cli reads the version of the program beside
// it from this mark.
[[gnu::used]] static const char kVersionMark[] = KW_VERSION_MARK;

int main(int argc, char** argv) {
  // "--version" needs no display: answered before Qt looks for one.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << "Archiwum KW " << kw::kProgramVersion << '\n'
                << platform::LicenceNotice(argv[0]) << '\n';
      return 0;
    }
  }
  kwui::Application app(argc, argv);
  // "--self-test" starts the windows, prints the catalogue they show and closes.
  const bool selfTest = app.arguments().contains(QStringLiteral("--self-test"));
  int exitCode = 0;
  try {
    kwui::ApplyApplicationLook(app);
    kwui::LoadQtTranslations(app);
    app.setWindowIcon(kwui::ProgramIcon());
    app.setDesktopFileName(QStringLiteral("archiwumkw"));

    kw::KWPlus& model = kw::TheKWPlus();
    const std::string exePath = platform::ExecutablePath(model.Fs());
    // A newly installed version that did not come up last time gives way to the previous one.
    if (!selfTest && !exePath.empty()) {
      const kw::update::TrialStart trial =
          kw::update::StartTrial(model.Fs(), kw::update::PathsFor(exePath));
      if (trial.state == kw::update::TrialState::kRestored ||
          trial.state == kw::update::TrialState::kCannotRestore) {
        kwui::Dialogs().ShowMessage(nullptr, QString::fromStdString(kw::update::TrialText(trial)));
        return 1;
      }
    }
    TFormMain formMain(model, exePath);
    TFormOdtworzDaneZKopii formOdtworzDaneZKopii(model, &formMain);
    TFormTworzKopie formTworzKopie(model, &formMain);
    TFormSzukajPlikow formSzukajPlikow(model, &formTworzKopie);
    TFormOprogramie formOprogramie(&formMain);
    formMain.SetForms(&formOdtworzDaneZKopii, &formTworzKopie, &formSzukajPlikow,
                      &formOprogramie);
    // Watching starts before the window shows: a refusal at its first activation is a modal
    // box inside show(), which the self-test answers and reports instead of waiting forever.
    if (selfTest) kwui::StartSelfTest(formMain, exitCode);
    formMain.show();
    app.exec();
  } catch (...) {
    kwui::Dialogs().ShowException(nullptr, kwui::Application::CurrentExceptionText());
  }
  return exitCode;
}
