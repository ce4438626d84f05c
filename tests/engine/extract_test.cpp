// Finding and extracting: masks, the fast path, the password loop, overwrite rules,
// verification, the names that must not leave the target folder, and declared sizes.
#include "archive_fixture.h"

namespace engine::testing {
namespace {

// Adds a tree-building helper and a collector for the member failures reported during extraction.
class ExtractTest : public ZipFixture {
 protected:
  // Archive with a.txt, sub/a.txt, a folder member sub/ and doc.
  void MakeTree(const std::string& password = {}) {
    Write("src\\a.txt", Text(4000, 1));
    Write("src\\sub\\a.txt", Text(5000, 2));
    Write("src\\doc", "doc");
    auto z = NewArchive("t.zip", password);
    z->Options.StorePath = spRelativePath;
    z->Options.Recurse = true;
    z->BaseDir = Win("src");
    z->AddFiles(Win("src\\*.*"));
    z->CloseArchive();
  }
  // One call of OnProcessFileFailure: the member name and its NativeError.
  struct Failure {
    std::string name;
    int native;
  };
  std::vector<Failure> failures_;
  // Records each failure and answers with action. The default fxaIgnore lets the run go on to the
  // next member. Tests that never call Collect install no failure handler.
  void Collect(TZipArchiver& z, TZAAction action = fxaIgnore) {
    z.OnProcessFileFailure = [this, action](TZABaseArchiver*, const std::string& name,
                                            TZAProcessOperation, int native, int,
                                            const std::string&, TZAAction& a) {
      failures_.push_back({name, native});
      a = action;
    };
  }
};

TEST_F(ExtractTest, MasksWithAndWithoutRecursion) {
  MakeTree();
  auto z = OpenRead("t.zip");
  auto found = [&](const std::string& mask) {
    std::vector<std::string> out;
    TZAArchiveItem item;
    // FindFirst starts the search with mask and FindNext continues it, each filling item until no
    // member is left.
    for (bool f = z->FindFirst(mask, item); f; f = z->FindNext(item)) {
      out.push_back(item.StoredPath + item.FileName);
    }
    return out;
  };
  // Without Recurse, *.txt matches only the top-level a.txt, not sub\a.txt.
  EXPECT_EQ(found("*.txt"), std::vector<std::string>{"a.txt"});
  // A mask with a folder part matches case-insensitively, accepts either separator, and reports
  // StoredPath with a backslash.
  EXPECT_EQ(found("SUB/A.TXT"), std::vector<std::string>{"sub\\a.txt"});
  z->Options.Recurse = true;
  EXPECT_EQ(found("*.txt"), (std::vector<std::string>{"a.txt", "sub\\a.txt"}));
  // A mask ending in a dot matches a name that has no extension, so doc. finds doc.
  EXPECT_EQ(found("doc."), std::vector<std::string>{"doc"});
  TZAArchiveItem item;
  ASSERT_TRUE(z->FindFirst("a.txt", item));
  EXPECT_EQ(item.UncompressedSize, 4000);
  EXPECT_GT(item.CompressionRate, 50.0);
  EXPECT_EQ(item.ExternalAttributes & kFaDirectory, 0u);
}

TEST_F(ExtractTest, FastPathIsCaseInsensitiveAndRestoresData) {
  MakeTree();
  auto z = OpenRead("t.zip");
  z->BaseDir = Win("out");
  // An exact name in another case still finds the member, and only that member is written.
  z->ExtractFiles("SUB\\A.TXT");
  EXPECT_EQ(Read("out\\sub\\a.txt"), Text(5000, 2));
  EXPECT_FALSE(Exists("out\\a.txt"));
  z->Options.Recurse = true;
  z->BaseDir = Win("all");
  z->ExtractFiles("*.*");
  EXPECT_EQ(Read("all\\a.txt"), Text(4000, 1));
  EXPECT_EQ(Read("all\\doc"), "doc");
  // The folder member sub/ becomes a real directory.
  EXPECT_TRUE(std::filesystem::is_directory(Host("all\\sub")));
}

TEST_F(ExtractTest, PasswordLoopAsksThenSkipsSilently) {
  MakeTree("tajne");
  auto z = OpenRead("t.zip");
  Collect(*z);
  z->BaseDir = Win("out");
  std::vector<std::string> asked;
  // The first answer is wrong, so the engine asks again for the same member. The second answer is
  // right, and any later request is skipped. The name given here is the stored form with forward
  // slashes.
  z->OnPassword = [&](TZABaseArchiver*, const std::string& name, std::string& pw, bool& skip) {
    asked.push_back(name);
    if (asked.size() == 1) {
      pw = "zle";
    } else if (asked.size() == 2) {
      pw = "tajne";
    } else {
      skip = true;
    }
  };
  z->ExtractFiles("sub\\a.txt");
  EXPECT_EQ(asked, (std::vector<std::string>{"sub/a.txt", "sub/a.txt"}));
  EXPECT_EQ(Read("out\\sub\\a.txt"), Text(5000, 2));
  z->ExtractFiles("a.txt");  // the supplied password stays in force
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(Read("out\\a.txt"), Text(4000, 1));
  // A wrong password replaces the working one, so doc prompts again, and the handler's skip leaves
  // no file. A skip is not reported as a failure.
  z->SetPassword("wrong");
  z->ExtractFiles("doc");
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_FALSE(Exists("out\\doc"));
  EXPECT_TRUE(failures_.empty());
}

TEST_F(ExtractTest, WrongPasswordWithoutHandlerOrPromptSkips) {
  MakeTree("tajne");
  auto z = OpenRead("t.zip");
  z->BaseDir = Win("out");
  // With no password and no OnPassword handler, the encrypted member is skipped quietly, with no
  // exception.
  z->ExtractFiles("doc");
  EXPECT_FALSE(Exists("out\\doc"));
}

TEST_F(ExtractTest, OverwriteRulesAndHandlerPath) {
  MakeTree();
  Write("out\\doc", "mine");
  auto z = OpenRead("t.zip");
  z->BaseDir = Win("out");
  z->Options.OverwriteMode = omNever;
  // omNever leaves the existing out\doc untouched, and omAlways then replaces it.
  z->ExtractFiles("doc");
  EXPECT_EQ(Read("out\\doc"), "mine");
  z->Options.OverwriteMode = omAlways;
  z->ExtractFiles("doc");
  EXPECT_EQ(Read("out\\doc"), "doc");
  // A path set by the handler is trusted, BaseDir is not used.
  z->OnExtractFile = [](TZABaseArchiver*, std::string& name, std::uint32_t&, const std::string&) {
    name = "T:\\elsewhere\\y.jpg";
  };
  z->ExtractFiles("doc");
  EXPECT_EQ(Read("elsewhere\\y.jpg"), "doc");
}

TEST_F(ExtractTest, CorruptDataFailsWithCodeEightAndLeavesNoFile) {
  Write("a.txt", Text(20000));
  auto w = NewArchive("c.zip");
  // Mode 0 stores the data, so offset 30 + 5 + 100 (fixed local header, the name a.txt, then 100
  // bytes in) is a byte of the data itself.
  w->SetCompressionMode(0);
  w->AddFiles(Win("a.txt"));
  w->CloseArchive();
  std::string b = Read("c.zip");
  b[30 + 5 + 100] ^= 0x55;  // a byte of the stored data
  Write("c.zip", b);
  auto z = OpenRead("c.zip");
  Collect(*z);
  z->BaseDir = Win("out");
  z->ExtractFiles("a.txt");
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].native, kZaMemberDamaged);
  EXPECT_FALSE(Exists("out\\a.txt"));
  failures_.clear();
  // With ExtractCorruptedFiles the damaged member is written out whole, all 20000 bytes, and no
  // failure is reported.
  z->ExtractCorruptedFiles = true;
  z->ExtractFiles("a.txt");
  EXPECT_TRUE(failures_.empty());
  EXPECT_EQ(Read("out\\a.txt").size(), 20000u);
}

TEST_F(ExtractTest, AesAuthenticationCodeGuardsTheData) {
  Write("a.txt", Text(20000));
  auto w = NewArchive("c.zip", "pw");
  w->AddFiles(Win("a.txt"));
  w->CloseArchive();
  auto r = OpenRead("c.zip");
  // The packed size is read from the directory, then the reader is released before the file is
  // rewritten.
  const std::uint64_t packed = r->Directory()->Current.Item(0).CompressedSize64;
  r.reset();
  std::string b = Read("c.zip");
  // Local header 30, name 5 and the 11-byte AES extra field come before the packed data. The last
  // 10 bytes of that data are the authentication code, so packed - 3 falls inside it.
  b[30 + 5 + 11 + packed - 3] ^= 1;  // inside the stored code
  Write("c.zip", b);
  auto z = OpenRead("c.zip");
  z->SetPassword("pw");
  Collect(*z);
  // TestFiles returns the number of members that passed, here 0.
  EXPECT_EQ(z->TestFiles(), 0);
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].native, kZaMemberDamaged);
}

// A member that fails or is skipped never costs the user the file it would replace, and
// leaves no work file behind.
TEST_F(ExtractTest, ExistingFileSurvivesAFailedMember) {
  Write("a.txt", Text(20000));
  auto w = NewArchive("c.zip", "pw");
  w->SetCompressionMode(0);
  w->AddFiles(Win("a.txt"));
  w->CloseArchive();
  std::string damaged = Read("c.zip");
  damaged[30 + 5 + 11 + 10 + 100] ^= 0x55;  // a byte of the encrypted data
  Write("damaged.zip", damaged);
  struct Case {
    const char* what;
    const char* archive;
    const char* password;
    bool cancel;
  };
  // Each case stops the member in its own way: a wrong password, where OnPassword then skips; data
  // that fails its check; or a cancel from the progress handler.
  const Case cases[] = {{"wrong password", "c.zip", "zle", false},
                        {"damaged data", "damaged.zip", "pw", false},
                        {"cancel", "c.zip", "pw", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // out is cleared for each case, so the count of entries in the folder afterwards means
    // something.
    std::filesystem::remove_all(Host("out"));
    Write("out\\a.txt", "dane uzytkownika");
    auto z = OpenRead(c.archive);
    z->SetPassword(c.password);
    z->OnPassword = [](TZABaseArchiver*, const std::string&, std::string&, bool& skip) {
      skip = true;
    };
    if (c.cancel) {
      z->OnFileProgress = [](TZABaseArchiver*, const std::string&, double, TZAProcessOperation,
                             TZAProgressPhase phase, bool& cancel) {
        // Cancels at the first processing phase, after the member has begun but before it is
        // complete.
        cancel = phase == ppProcess;
      };
    }
    Collect(*z);
    z->Options.OverwriteMode = omAlways;
    z->BaseDir = Win("out");
    z->ExtractFiles("a.txt");
    EXPECT_EQ(Read("out\\a.txt"), "dane uzytkownika");
    // Only the user's file is in out, so no work file from the stopped member is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("out")),
                            std::filesystem::directory_iterator()),
              1);
  }
  // With the right password the same extraction does replace the file. This shows that the earlier
  // cases kept it only because the member failed.
  auto z = OpenRead("c.zip");
  z->SetPassword("pw");
  z->Options.OverwriteMode = omAlways;
  z->BaseDir = Win("out");
  z->ExtractFiles("a.txt");
  EXPECT_TRUE(Read("out\\a.txt") == Text(20000));
}

// Links in the target folder lead nowhere: a linked folder, a dangling link and a link to
// an existing file outside are all left alone.
TEST_F(ExtractTest, SymbolicLinksInTheTargetAreNeverFollowed) {
  const char* names[] = {"link/evil.txt", "dangling.txt", "tofile.txt", "deep/link/x.txt"};
  auto w = NewArchive("links.zip");
  int n = 0;
  // Each added file x0 to x3 takes the next name from names, made read-only and with backslashes.
  // With SetAttributes, that read-only bit would reach the link's target if the link were
  // followed.
  w->OnStoreFile = [&](TZABaseArchiver*, std::string& name, int& attr, std::string&,
                       const std::string&) {
    name = names[n++];
    attr = kFaReadOnly;
    std::replace(name.begin(), name.end(), '/', '\\');
  };
  for (int i = 0; i < 4; ++i) {
    Write("x" + std::to_string(i), "z archiwum");
    w->AddFiles(Win("x" + std::to_string(i)));
  }
  w->CloseArchive();
  Write("outside\\keep.txt", "poza celem");
  std::filesystem::create_directories(Host("target\\deep"));
  std::filesystem::create_directory_symlink(Host("outside"), Host("target\\link"));
  std::filesystem::create_directory_symlink(Host("outside"), Host("target\\deep\\link"));
  std::filesystem::create_symlink(Host("outside\\created.txt"), Host("target\\dangling.txt"));
  std::filesystem::create_symlink(Host("outside\\keep.txt"), Host("target\\tofile.txt"));
  // The links were made directly on disk, so the fixture's file-system cache is cleared before the
  // engine looks at the target.
  fs_->InvalidateCache();
  auto z = OpenRead("links.zip");
  z->Options.OverwriteMode = omNever;  // a link counts as an existing file: it stays
  z->BaseDir = Win("target");
  z->ExtractFiles("tofile.txt");
  EXPECT_TRUE(std::filesystem::is_symlink(Host("target\\tofile.txt")));
  Collect(*z);
  z->Options.Recurse = true;
  z->Options.OverwriteMode = omAlways;
  z->Options.SetAttributes = true;
  z->BaseDir = Win("target");
  z->ExtractFiles("*.*");
  // The members under the two folder links must not reach outside.
  EXPECT_FALSE(Exists("outside\\evil.txt"));
  EXPECT_FALSE(Exists("outside\\x.txt"));
  EXPECT_FALSE(Exists("outside\\created.txt"));
  EXPECT_EQ(Read("outside\\keep.txt"), "poza celem");
  const auto perms = std::filesystem::status(Host("outside\\keep.txt")).permissions();
  // keep.txt is still writable, so the read-only attribute of tofile.txt was set on the new file
  // and not through the old link.
  EXPECT_NE(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);
  // The links to files were replaced by the members; the folder links refused them.
  EXPECT_FALSE(std::filesystem::is_symlink(Host("target\\dangling.txt")));
  EXPECT_EQ(Read("target\\tofile.txt"), "z archiwum");
  // The two failures are link/evil.txt and deep/link/x.txt, whose folders are links.
  ASSERT_EQ(failures_.size(), 2u);
  EXPECT_EQ(failures_[0].native, kZaCannotCreateFolder);
  EXPECT_EQ(failures_[1].native, kZaCannotCreateFolder);
}

// Member names that would put a file outside the target folder.
TEST_F(ExtractTest, NamesFromTheArchiveNeverLeaveTheTargetFolder) {
  Write("x", "payload");
  const char* evil[] = {"../escape.txt", "sub/../../escape2.txt", "/abs.txt",
                        "C:/drive.txt",  "\\\\server\\share\\u.txt", "ok/fine.txt"};
  auto w = NewArchive("evil.zip");
  w->OnStoreFile = [&](TZABaseArchiver*, std::string& name, int&, std::string&, const std::string&) {
    // The static counter carries over from call to call, so the six added files take the six names
    // in order.
    static int n = 0;
    name = evil[n++];
    std::replace(name.begin(), name.end(), '/', '\\');
  };
  for (int i = 0; i < 6; ++i) {
    w->Options.OverwriteMode = omAlways;
    Write("x" + std::to_string(i), "payload");
    w->AddFiles(Win("x" + std::to_string(i)));
  }
  w->CloseArchive();
  // Names as another tool would write them (the engine's own queue would reduce them).
  auto z = OpenRead("evil.zip");
  std::vector<std::string> stored;
  // Keeps the names as they were read back, to print them if the count fails.
  for (int i = 0; i < z->Directory()->Current.Count(); ++i) stored.push_back(z->Directory()->Current.Item(i).Name);
  Collect(*z);
  z->Options.Recurse = true;
  z->BaseDir = Win("target\\in");
  z->ExtractFiles("*.*");
  EXPECT_FALSE(Exists("target\\escape.txt"));
  EXPECT_FALSE(Exists("escape2.txt"));
  EXPECT_FALSE(Exists("target\\escape2.txt"));
  EXPECT_TRUE(Exists("target\\in\\ok\\fine.txt"));
  int refused = 0;
  // Every stored name except ok/fine.txt must be refused with kZaCannotCreateFile.
  for (const auto& f : failures_) refused += f.native == kZaCannotCreateFile;
  EXPECT_EQ(refused, static_cast<int>(stored.size()) - 1) << ::testing::PrintToString(stored);
}

// A member whose data inflates to more than its declared size fails and leaves no file.
TEST_F(ExtractTest, DeclaredSizeIsALimit) {
  // 100000 equal bytes compress to far fewer, so the inflated data is much larger than the patched
  // size.
  Write("a.txt", std::string(100000, 'a'));
  auto w = NewArchive("bomb.zip");
  w->AddFiles(Win("a.txt"));
  w->CloseArchive();
  std::string b = Read("bomb.zip");
  // The end record's field at offset 16 is the directory offset, and offset 24 of the central
  // header is the uncompressed size.
  const std::size_t central = U32(b, b.size() - 22 + 16);
  b[central + 24] = 10;  // declared uncompressed size: 10 bytes
  b[central + 25] = b[central + 26] = b[central + 27] = 0;
  Write("bomb.zip", b);
  auto z = OpenRead("bomb.zip");
  Collect(*z);
  // Even with ExtractCorruptedFiles the oversized member fails, so the declared size stays a
  // limit.
  z->ExtractCorruptedFiles = true;
  z->BaseDir = Win("out");
  z->ExtractFiles("a.txt");
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].native, kZaMemberDamaged);
  EXPECT_FALSE(Exists("out\\a.txt"));
}

TEST_F(ExtractTest, ExtractInsideAnUpdateIsRefused) {
  MakeTree();
  TZipArchiver z;
  z.FileName = Win("t.zip");
  z.OpenArchive();
  z.BeginUpdate();
  try {
    z.ExtractFiles("doc");
    // Reached only if ExtractFiles did not throw.
    FAIL();
  } catch (const EZAException& e) {
    EXPECT_EQ(e.NativeError, kZaExtractInUpdate);
  }
  // Ends the update opened by BeginUpdate, so the archiver is not left mid-update.
  z.CancelUpdate();
}

}  // namespace
}  // namespace engine::testing

namespace engine::testing {
namespace {

TEST_F(ExtractTest, EventOrderOfOneMember) {
  MakeTree("pw");
  auto z = OpenRead("t.zip");
  z->BaseDir = Win("out");
  std::vector<std::string> log;
  z->OnOverallProgress = [&](TZABaseArchiver*, double, TZAProcessOperation op, TZAProgressPhase ph,
                             bool&) {
    EXPECT_EQ(op, poExtract);
    // Only phases other than ppProcess are logged, by their numeric value, so the log keeps its
    // order without the repeated progress calls.
    if (ph != ppProcess) log.push_back("overall" + std::to_string(ph));
  };
  z->OnConfirmProcessFile = [&](TZABaseArchiver*, const std::string& name, TZAProcessOperation,
                                bool&) { log.push_back("confirm " + name); };
  z->OnFileProgress = [&](TZABaseArchiver*, const std::string& name, double, TZAProcessOperation,
                          TZAProgressPhase ph, bool&) {
    if (ph != ppProcess) log.push_back("file" + std::to_string(ph) + " " + name);
  };
  z->OnExtractFile = [&](TZABaseArchiver*, std::string& name, std::uint32_t&, const std::string&) {
    log.push_back("extract " + name);
  };
  z->OnPassword = [&](TZABaseArchiver*, const std::string& name, std::string& pw, bool&) {
    log.push_back("password " + name);
    pw = "pw";
  };
  z->ExtractFiles("sub\\a.txt");
  // OnExtractFile runs before OnPassword, so the target name is settled before the password is
  // asked. The password request alone uses the stored name with a forward slash.
  EXPECT_EQ(log, (std::vector<std::string>{"overall0", "confirm sub\\a.txt", "file0 sub\\a.txt",
                                           "extract sub\\a.txt", "password sub/a.txt",
                                           "file2 sub\\a.txt", "overall2"}));
}

}  // namespace
}  // namespace engine::testing
