// Shows the restore dialog over a temporary stick holding one real, password-protected
// archive, with a method chosen, for looking at it on a display (screenshots under Xvfb):
// restore_preview <method 0|1> [--run]. With --run the restore button is clicked once the
// window is up, so the progress and the messages can be seen too.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/application.h"
#include "engine/zip_archiver.h"
#include "platform/format.h"
#include "tests/support/fake_stick.h"

namespace {

// Maps the Windows-style path to a host path through the stick's file system, creates any missing
// parent folders and writes the bytes in binary mode; the cache is invalidated afterwards so that
// later lookups through the same file system see the new file.
void Write(platform::FileSystem& fs, const std::string& windows, const std::string& bytes) {
  const auto host = fs.ToHost(windows).value();
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary) << bytes;
  fs.InvalidateCache();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (std::string(argv[1]) != "0" && std::string(argv[1]) != "1")) {
    std::cerr << "usage: restore_preview <method 0|1> [--run]\n";
    return 2;
  }
  // argv[1] has already been checked to be exactly "0" or "1", so subtracting '0' from its first
  // character gives the method index 0 or 1.
  const int method = argv[1][0] - '0';
  // Only the second argument is looked at, and it must be exactly "--run"; anything else shows the
  // dialog without clicking.
  const bool run = argc > 2 && std::string(argv[2]) == "--run";
  kwui::Application app(argc, argv);
  kwui::ApplyApplicationLook(app);
  platform::SetUserFormatSettings(platform::PolishFormatSettings());

  FakeStick stick;
  kw::KWPlus& model = stick.Model();
  const std::string id = "{3F2A9C14-7B6E-4D58-A1C0-9E8B7D6C5A41}";
  kw::KWPlusProjekt p;
  p.ID = id;
  p.Nazwa = "Kowalscy - przed przeprowadzką";
  p.Plik = "C:\\Users\\Jan\\Documents\\Kronika\\Rodzina Kowalskich.kw";
  p.LiczbaOsob = 1284;
  p.LiczbaZw = 402;
  p.Protection = true;
  p.Created = 46368.6354;
  const std::string data = "<Osoby Liczba=\"1284\"/>\r\n";
  Write(stick.Fs(), p.Plik, data);
  model.AddFile(p, p.Plik, true, -1.0, "KWFILE");
  // Forty photos are made, and i / 10 puts them ten to a folder, Album 0 to Album 3. Sizes grow by
  // 5000 bytes each, from 200000 for i = 0 to 395000 for i = 39.
  for (int i = 0; i < 40; ++i) {
    const std::string photo = "C:\\Zdjęcia\\Album " + std::to_string(i / 10) + "\\zdjęcie" +
                              std::to_string(i) + ".jpg";
    std::string bytes(200000 + i * 5000, '\0');
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      // Each byte comes from a multiplicative hash of its position plus the photo index, so the
      // content is not a run of zeros and the archive's size follows the input.
      bytes[k] = static_cast<char>((k * 2654435761u + static_cast<unsigned>(i)) >> 13);
    }
    Write(stick.Fs(), photo, bytes);
    model.AddFile(p, photo, true, -1.0, "MULTIMEDIA");
  }
  engine::TZipArchiver zip("ZipArchiver1");
  zip.FileSystem = &model.Fs();
  zip.FileName = model.ArchivePathOf(id);
  zip.OpenArchive(engine::TZipArchiver::kModeCreate);
  zip.Options.Recurse = false;
  zip.Options.StorePath = engine::spNoPath;
  zip.SetPassword("kronika");
  zip.EncryptionMethod = engine::caAES_128;
  std::string member;
  // The callback renames every stored member to whatever member holds at that moment. The loop
  // below therefore has to set member before each AddFiles call.
  zip.OnStoreFile = [&](engine::TZABaseArchiver*, std::string& name, int&, std::string&,
                        const std::string&) { name = member; };
  for (const kw::KWPlusFile& f : p.Files) {
    member = kw::KWPlus::ArchiveMemberName(f);
    zip.AddFiles(f.Path);
  }
  p.FileCount = zip.FileCount();
  // The archive size is stored in KiB, so 5242880 bytes becomes 5120.
  p.Size = static_cast<std::int32_t>(zip.Size() / 1024);
  zip.CloseArchive();
  // The descriptor is written first and then read back, so the dialog works on the catalogue entry
  // exactly as loaded from disk.
  model.WriteDescriptor(p, model.ArchiveFolder() + id + ".kwbackup");
  model.LoadCatalogueEntry(model.ArchiveFolder() + id + ".kwbackup");
  // The loaded entry's creation value is overwritten with the project's own value.
  model.Item(0).Created = p.Created;

  TFormOdtworzDaneZKopii form(model);
  form.SetSettings({"C:\\Odtworzone", "Kowalscy", "multimedia", true, false});
  form.Project = &model.Item(0);
  form.FillDetails();
  // A zero-delay single shot runs only once exec() has started the event loop, so the method and
  // the password are set on a dialog that is already showing. With --run, the restore button is
  // clicked 500 ms after that.
  QTimer::singleShot(0, &form, [&] {
    form.findChild<QComboBox*>(QStringLiteral("AdvComboBoxMetoda"))->setCurrentIndex(method);
    form.findChild<QLineEdit*>(QStringLiteral("AdvEditPass1"))->setText(QStringLiteral("kronika"));
    if (run) {
      QTimer::singleShot(500, &form, [&] {
        form.findChild<QPushButton*>(QStringLiteral("AdvGlowButton2"))->click();
      });
    }
  });
  // exec() blocks until the dialog is closed, and the tool returns 0 whatever the dialog did.
  form.exec();
  return 0;
}
