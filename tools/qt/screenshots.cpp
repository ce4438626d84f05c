// Renders every window offscreen with a demo catalogue and writes one PNG per window:
// screenshots <folder>. Needs no display.
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidgetItem>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/application.h"
#include "app/widgets/artwork.h"
#include "app/widgets/grouped_list_view.h"
#include "platform/format.h"
#include "tests/support/fake_stick.h"

namespace {

// The image format follows the name's extension. On success the written path goes to stdout; on
// failure the path goes to stderr and false is returned so the caller can fold it into the exit
// status.
bool Save(const QPixmap& picture, const QDir& folder, const QString& name) {
  const QString path = folder.filePath(name);
  if (!picture.save(path)) {
    std::cerr << "screenshots: cannot write " << path.toStdString() << '\n';
    return false;
  }
  std::cout << path.toStdString() << '\n';
  return true;
}

// The search dialog in the middle of a search: one of three missing photos found on the
// stick, a long folder being searched shortened to fit its label.
bool SaveRunningSearch(FakeStick& stick, TFormSzukajPlikow& search, const QDir& folder) {
  namespace fs = std::filesystem;
  // Builds a tree on the stick with one matching photo and a deep folder of 40 files, so the
  // search spends long enough in the "Aparat 2" folder for the poll below to catch it.
  const fs::path photos = stick.Folder() / "Kopie zdjęć" / "Rodzina Kowalskich";
  fs::create_directories(photos);
  std::ofstream(photos / "IMG_0001.JPG") << "photo";
  fs::create_directories(photos / "Wesele" / "Zdjęcia od gości" / "Ciocia Halina" / "Aparat 2");
  for (int i = 0; i < 40; ++i) {
    std::ofstream(photos / "Wesele" / "Zdjęcia od gości" / "Ciocia Halina" / "Aparat 2" /
                  ("DSC_" + std::to_string(1000 + i) + ".JPG"))
        << "x";
  }
  // Builds a multimedia entry whose Path and Location are both the given path, with Exists left at
  // its default.
  auto missing = [](const std::string& path) {
    kw::KWPlusFile file;
    file.Path = file.Location = path;
    file.Type = "MULTIMEDIA";
    return file;
  };
  std::vector<kw::KWPlusFile>& files = stick.Model().Current.Files;
  kw::KWPlusFile data = missing("e:\\rodzina kowalskich.kw");
  // Only the data file is marked as existing, which leaves three entries for the search to look
  // for.
  data.Exists = true;
  // Assigning to the model's Current.Files replaces the whole list the search will use.
  files = {data, missing("c:\\zdjęcia\\ślub\\img_0001.jpg"),
           missing("c:\\zdjęcia\\ślub\\img_0002.jpg"),
           missing("c:\\dokumenty\\akt urodzenia.pdf")};

  search.SetSettings({/*copyBack=*/false});
  // A zero pump interval makes the search hand control back to the event loop as often as
  // possible, which lets the poll timer run between steps.
  search.SetPumpInterval(std::chrono::milliseconds(0));
  search.PrepareSearch();
  search.show();
  bool saved = false;
  QTimer poll;
  // The poll timer fires on every pass of the event loop. It does nothing until LabelDir shows the
  // "Aparat 2" folder. It then grabs the window once, with saved guarding against a second grab,
  // and presses stop.
  QObject::connect(&poll, &QTimer::timeout, &search, [&] {
    if (saved || !search.findChild<QLabel*>(QStringLiteral("LabelDir"))->text().contains(
                     QStringLiteral("Aparat 2"))) {
      return;
    }
    saved = Save(search.grab(), folder, QStringLiteral("search-running.png"));
    search.findChild<QPushButton*>(QStringLiteral("AdvGlowButtonStopSearch"))->click();
  });
  poll.start(0);
  // The grab happens inside this click while the search pumps events, so saved already holds its
  // final value when the click returns.
  search.findChild<QPushButton*>(QStringLiteral("AdvGlowButtonAkcja"))->click();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: screenshots <folder>\n";
    return 2;
  }
  // Offscreen unless a platform is asked for (xvfb-run with QT_QPA_PLATFORM=xcb).
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  kwui::Application app(argc, argv);
  kwui::ApplyApplicationLook(app);
  platform::SetUserFormatSettings(platform::PolishFormatSettings());

  const QDir folder(QString::fromLocal8Bit(argv[1]));
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(folder.path())) {
    std::cerr << "screenshots: cannot create " << argv[1] << '\n';
    return 1;
  }

  FakeStick stick;
  // The configuration is written before the archives are added and before the windows are built
  // from the stick.
  stick.WriteConfig("[Ogolne]\r\nLoadFromHDD=1\r\nGrupowanieKolumna=301\r\n");
  for (const kwdemo::DescriptorRecipe& d : kwdemo::DemoCatalogue()) stick.AddArchive(d);
  RecordingDialogs dialogs;
  Windows w(stick);
  // A 16 GB stick with a good part used, so the bar shows its colour.
  w.main.SetFreeSpaceSource([](const std::string&) {
    // 1ull << 30 is one GiB, so the two values are 5.36 GiB and 16 GiB.
    return platform::DiskSpace{static_cast<std::uint64_t>(5.36 * (1ull << 30)), 16ull << 30};
  });
  // If activation fails, the tool exits with status 1 and writes no images.
  if (!w.main.FormActivate()) return 1;
  auto* list = w.main.findChild<kwui::GroupedListView*>(QStringLiteral("ListViewProjekty"));
  // Selects the second row when there are at least two, so the details pane has something to show.
  if (list && list->Rows().size() > 1) list->setCurrentItem(list->Rows().at(1));

  bool ok = true;
  // All windows are shown before a single processEvents call, which lets their layout and painting
  // finish before any grab.
  for (QWidget* window : std::initializer_list<QWidget*>{&w.main, &w.create, &w.restore,
                                                         &w.search, &w.about}) {
    window->show();
  }
  QCoreApplication::processEvents();
  // ok &= keeps going after a failed save, so every picture is still attempted and any failure
  // still yields status 1.
  ok &= Save(w.main.grab(), folder, QStringLiteral("main.png"));
  ok &= Save(w.create.grab(), folder, QStringLiteral("create.png"));
  ok &= Save(w.restore.grab(), folder, QStringLiteral("restore.png"));
  ok &= Save(w.search.grab(), folder, QStringLiteral("search.png"));
  ok &= Save(w.about.grab(), folder, QStringLiteral("about.png"));

  kwui::TaskDialog task(TFormMain::DeleteQuestion());
  task.show();
  QCoreApplication::processEvents();
  ok &= Save(task.grab(), folder, QStringLiteral("delete.png"));
  ok &= Save(kwui::ProgramIconPixmap(256), folder, QStringLiteral("icon.png"));
  // The running search comes last because it adds files to the stick and replaces Current.Files,
  // which would change the earlier pictures.
  ok &= SaveRunningSearch(stick, w.search, folder);
  return ok ? 0 : 1;
}
