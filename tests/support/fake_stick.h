#pragma once
// A temporary "USB stick" for the window tests and the screenshots tool: drive E: mapped to a
// temporary folder holding the program, its config.ini and its descriptors, mounted (in a
// fake mount table and sysfs tree) from a disk on the USB bus or on an internal SATA port.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/dialog_service.h"
#include "app/formstart.h"
#include "app/oprogramieunit.h"
#include "create/formutworzkopie.h"
#include "model/kwplus.h"
#include "platform/code_page.h"
#include "platform/drive_map.h"
#include "platform/file_system.h"
#include "restore/formodtworzdane.h"
#include "search/formszukaj.h"
#include "tests/support/fake_system.h"
#include "tests/support/temp_folder.h"
#include "tools/demo_catalogue.h"

// Records what the windows would show and answers the task dialog as told.
class RecordingDialogs : public kwui::DialogService {
 public:
  RecordingDialogs() { kwui::SetDialogs(this); }
  ~RecordingDialogs() override { kwui::SetDialogs(nullptr); }
  RecordingDialogs(const RecordingDialogs&) = delete;
  RecordingDialogs& operator=(const RecordingDialogs&) = delete;

  void ShowMessage(QWidget*, const QString& text) override { messages.append(text); }
  void ShowException(QWidget*, const QString& text) override { exceptions.append(text); }
  kwui::MessageAnswer AskYesNoCancel(QWidget*, const QString&, const QString& text) override {
    messages.append(text);
    return kwui::MessageAnswer::kCancel;
  }
  // Records the question like a message and answers as Escape would.
  kwui::MessageAnswer AskQuestion(QWidget*, const kwui::MessageQuestion& question) override {
    messages.append(question.text);
    return question.escape;
  }
  kwui::TaskDialogResult ExecuteTaskDialog(QWidget*,
                                           const kwui::TaskDialogContent& content) override {
    taskDialogs.append(content);
    return taskAnswer;
  }
  bool Open(const QString& target) override {
    opened.append(target);
    return true;
  }

  QStringList messages;
  QStringList exceptions;
  QList<kwui::TaskDialogContent> taskDialogs;
  QStringList opened;
  kwui::TaskDialogResult taskAnswer;
};

// A home folder of the test's own with a Documents folder, where the windows put the lists
// they save for the user; the real one is back afterwards.
class TemporaryHome {
 public:
  TemporaryHome() : home_(qgetenv("HOME")), config_(qgetenv("XDG_CONFIG_HOME")) {
    std::filesystem::create_directories(Documents());
    qputenv("HOME", QByteArray::fromStdString(dir_.path().string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((dir_.path() / ".config").string()));
  }
  ~TemporaryHome() {
    qputenv("HOME", home_);
    qputenv("XDG_CONFIG_HOME", config_);
  }
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;
  std::filesystem::path Documents() const { return dir_.path() / "Documents"; }

 private:
  kw::test::TempFolder dir_;
  QByteArray home_;
  QByteArray config_;
};

class FakeStick {
 public:
  enum class Bus { kSata, kUsb };

  // The stick's disk: an internal SATA disk unless told otherwise; `removable` is the
  // kernel's removable flag (a USB hard disk reports itself fixed).
  explicit FakeStick(Bus bus = Bus::kSata, bool removable = false) : system_(dir_.path()) {
    namespace fs = std::filesystem;
    const fs::path root = dir_.path();
    stick_ = root / "stick";
    fs::create_directories(stick_);
    fs::create_directories(root / "c" / "AppData" / "Roaming");
    fs::create_directories(root / "c" / "AppData" / "Local");
    system_.AddDisk("sdb", bus == Bus::kUsb ? kw::test::UsbParent(2, 6) : kw::test::SataParent(0),
                    removable, "sdb1");
    system_.Mount("/dev/sdb1", stick_.string(), "vfat");
    platform::DriveMap map;
    map.Map('E', stick_);
    map.Map('C', root / "c");
    fs_ = std::make_unique<platform::FileSystem>(map);
    kw::KWPlusSetup setup;
    setup.fs = fs_.get();
    setup.executablePath = "E:\\ArchiwumKW.exe";
    setup.roamingAppDataFolder = "C:\\AppData\\Roaming";
    setup.localAppDataFolder = "C:\\AppData\\Local";
    setup.systemRoots = system_.Roots();
    model_ = std::make_unique<kw::KWPlus>(setup);
  }

  std::filesystem::path Folder() const { return stick_; }
  std::filesystem::path ArchiveFolder() const { return stick_ / "ArchiwumKW"; }
  std::filesystem::path FilesFolder() const { return stick_ / "ArchiwumKW" / "files"; }
  std::filesystem::path ConfigFile() const { return stick_ / "config.ini"; }
  kw::KWPlus& Model() { return *model_; }
  platform::FileSystem& Fs() { return *fs_; }

  // config.ini as the profile functions write it: in the ANSI code page.
  void WriteConfig(const std::string& utf8) {
    std::ofstream(ConfigFile(), std::ios::binary | std::ios::trunc)
        << platform::Utf8ToCodePage(utf8, platform::CodePage::kAnsi);
  }
  std::string ReadConfig() const {
    std::ifstream in(ConfigFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A descriptor and, when `withArchive`, its archive file.
  void AddArchive(const kwdemo::DescriptorRecipe& d, bool withArchive = true) {
    kwdemo::WriteDescriptorFile(ArchiveFolder(), d);
    if (withArchive) std::ofstream(FilesFolder() / (d.id + ".zip"), std::ios::binary) << "PK";
  }

 private:
  kw::test::TempFolder dir_;
  kw::test::FakeSystem system_;
  std::filesystem::path stick_;
  std::unique_ptr<platform::FileSystem> fs_;
  std::unique_ptr<kw::KWPlus> model_;
};

// The five windows as the entry creates them, on a fake stick.
class Windows {
 public:
  explicit Windows(FakeStick& stick, std::string exePath = "E:\\ArchiwumKW.exe")
      : main(stick.Model(), std::move(exePath)),
        restore(stick.Model(), &main),
        create(stick.Model(), &main),
        search(stick.Model(), &create),
        about(&main) {
    main.SetForms(&restore, &create, &search, &about);
    main.SetTerminate([this] { ++terminated; });
  }
  int terminated = 0;  // how often a refused start ended the application
  TFormMain main;
  TFormOdtworzDaneZKopii restore;
  TFormTworzKopie create;
  TFormSzukajPlikow search;
  TFormOprogramie about;
};

inline kwdemo::DescriptorRecipe Archive(int n, const std::string& nazwa, int year, int month = 6,
                                      int day = 15) {
  kwdemo::DescriptorRecipe d;
  d.id = kwdemo::DemoId(n);
  d.nazwa = nazwa;
  d.plik = "C:\\Dane\\Rodzina.kw";
  d.liczbaOsob = 100 + n;
  d.year = year;
  d.month = month;
  d.day = day;
  return d;
}
