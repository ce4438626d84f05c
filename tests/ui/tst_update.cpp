// The update check, the download and the restart through the main window against a service
// on the loopback address, started by each test (the attacks themselves are played in
// tests/update against the same steps without a window); help and the local user guide.
#include <QAction>
#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <chrono>
#include <cmath>

#include "app/update/update_manifest.h"
#include "platform/date_time.h"
#include "platform/ini_file.h"
#include "tests/support/update_signer.h"
#include "tests/support/fake_stick.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each message constant is matched as a prefix of the first recorded message, so a failure row
// could never pass by showing this text, which is the one meaning that no newer version exists.
const QString kNoUpdate =
    QStringLiteral("Aktualizacja nie jest wymagana. Używasz najnowszej wersji programu.");
const QString kQuestion = QStringLiteral(
    "Dostępna jest nowa wersja programu: 1.0.3.0 (używana wersja: 1.0.2.0).\n\nCzy chcesz "
    "dokonać aktualizacji programu teraz?");
// Every failure row of checkAnswers expects its single message to start with this.
const QString kCannotCheck =
    QStringLiteral("Nie można teraz sprawdzić, czy jest nowa wersja programu.");
// After an accepted update, this is expected to be the only message recorded.
const QString kDownloaded = QStringLiteral(
    "Pobrana została nowa wersja programu. Nastąpi zamknięcie i ponowne uruchomienie "
    "programu.");
// LocalService routes by exact byte match, so a check request whose path differs in any byte falls
// to the 404 route and is still recorded, and the request comparisons then fail.
const QByteArray kCheckPath = "/akt.php?akc=check&id=QZ&ver=1.0.2.0";

// A file that cannot be opened reads as the marker "<missing>", so an absent file never compares
// equal to an empty one.
QByteArray ReadFile(const fs::path& path) {
  QFile file(QString::fromStdString(path.string()));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A minimal HTTP/1.1 server on 127.0.0.1: each path answers with a fixed status and body, or
// accepts the connection and never answers.
class LocalService : public QObject {
 public:
  // A route's reply. With silent set, the request is recorded but nothing is written, which lets
  // tests run into the client's idle and total limits.
  struct Response {
    int status = 200;
    QByteArray body;
    bool silent = false;
  };

  LocalService() {
    // Port 0 lets the system pick a free port, and Address reads it back. A failure to bind aborts
    // the whole run, not just one test.
    if (!server_.listen(QHostAddress::LocalHost, 0)) qFatal("no loopback port");
    connect(&server_, &QTcpServer::newConnection, this, &LocalService::Accept);
  }
  QString Address() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
  }
  // Assigning replaces any earlier route for the same path, which refusedDownloads relies on to
  // override the download route that Offer set.
  void Serve(const QByteArray& path, const Response& response) { routes_[path] = response; }

  // Paths in arrival order, one per complete request header. Unknown and silent paths are
  // included.
  QList<QByteArray> requests;

 private:
  void Accept() {
    // Loops because a single newConnection signal may leave several connections pending.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Answer(socket); });
    }
  }
  void Answer(QTcpSocket* socket) {
    // Buffered per socket because a header can arrive over several reads. Entries are never
    // removed, which only matters for the life of one test.
    QByteArray& pending = received_[socket];
    pending += socket->readAll();
    // Waits for the blank line that ends the headers. Any request body is ignored.
    if (!pending.contains("\r\n\r\n")) return;
    // The path is the second space-separated token of the request line; "GET /pliki/ArchiwumKW
    // HTTP/1.1" gives "/pliki/ArchiwumKW". A line with no space yields an empty path.
    const QByteArray path = pending.split(' ').value(1);
    requests.append(path);
    const Response response = routes_.value(path, Response{404, "brak", false});
    // Leaves the socket open and unanswered, so only the client's timeout ends the exchange.
    if (response.silent) return;
    // Content-Length together with Connection: close tells the client where the body ends. The
    // reason phrase "X" is arbitrary.
    socket->write("HTTP/1.1 " + QByteArray::number(response.status) + " X\r\nContent-Length: " +
                  QByteArray::number(response.body.size()) +
                  "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n" +
                  response.body);
    // disconnectFromHost closes the socket only after the written data has been sent.
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  QMap<QByteArray, Response> routes_;
  QMap<QTcpSocket*, QByteArray> received_;
};

// A port on the loopback address that nothing listens on.
QString UnreachableAddress() {
  // Binds a free port only to learn its number, then closes it, so a connection to it is refused
  // rather than left hanging.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// Records each yes/no/cancel question as "title|text" and returns the preset answer. The default
// kCancel means tests that never set it decline any offer.
class UpdateDialogs : public RecordingDialogs {
 public:
  kwui::MessageAnswer AskYesNoCancel(QWidget*, const QString& title,
                                     const QString& text) override {
    questions.append(title + QLatin1Char('|') + text);
    return answer;
  }
  QStringList questions;
  kwui::MessageAnswer answer = kwui::MessageAnswer::kCancel;
};

// The program (a stand-in that reports when started) on a stick, the windows, a service and
// the maker's key pair.
struct Rig {
  // The program file and the config naming the service must exist before Windows is built and
  // activated. The key and the limit adjustment are installed afterwards on the activated main
  // window.
  explicit Rig(const QString& serviceAddress = QString()) {
    fs::copy_file(KW_STANDIN_OLD, stick.Folder() / "ArchiwumKW.exe");
    // An empty address means the Rig's own LocalService; the unreachable row passes a closed port
    // instead.
    stick.WriteConfig("[Aktualizacja]\r\nAdres=" +
                      (serviceAddress.isEmpty() ? service.Address() : serviceAddress)
                          .toStdString() +
                      "\r\n");
    windows = std::make_unique<Windows>(stick);
    if (!windows->main.FormActivate()) qFatal("the program refused to start");
    windows->main.SetUpdateKey(maker.PublicKey());
    // The lambda reads limit on each use, so a test may shorten limit after construction. With 5s,
    // idle is 5s and total 20s; with 300ms, idle is 300ms and total 1.2s.
    windows->main.SetUpdateAdjustment([this](kw::update::UpdateSettings& s) {
      s.checkLimits.idle = s.downloadLimits.idle = limit;
      s.checkLimits.total = s.downloadLimits.total = 4 * limit;
    });
  }
  // The reply offering version 1.0.3.0 with the manifest of `described`, signed by `signer`;
  // `served` is the file.
  void Offer(const QByteArray& described, const kw::test::UpdateSigner& signer,
             const QByteArray& served) {
    // The manifest's size and SHA-256 describe `described`, while the file actually served is
    // `served`; refusedDownloads makes the two differ on purpose.
    kw::update::ReleaseManifest m;
    m.product = "ArchiwumKW";
    m.channel = "stabilny";
    m.version = "1.0.3.0";
    m.architecture = std::string(kw::update::ThisArchitecture());
    m.kind = "program";
    m.size = static_cast<std::uint64_t>(described.size());
    const QByteArray digest = QCryptographicHash::hash(described, QCryptographicHash::Sha256);
    // Copies the 32 digest bytes into the manifest's hash field.
    std::copy(digest.begin(), digest.end(), reinterpret_cast<char*>(m.sha256.data()));
    // An expiry in 2999 keeps the manifest from ever counting as expired during the tests.
    m.expiresYear = 2999;
    m.expiresMonth = m.expiresDay = 1;
    const std::string text = kw::update::ManifestText(m);
    // The reply lines carry the offered version, a download address on this same service, the
    // manifest text in Base64, and the signer's signature over that exact text.
    service.Serve(kCheckPath,
                  {200,
                   "OK:1.0.3.0\r\nPLIK:" + service.Address().toUtf8() +
                       "/pliki/ArchiwumKW\r\nMANI:" + QByteArray::fromStdString(text).toBase64() +
                       "\r\nPODP:" + QByteArray::fromStdString(signer.Sign(text)) + "\r\n",
                   false});
    service.Serve("/pliki/ArchiwumKW", {200, served, false});
  }
  void Check() {
    QAction* action =
        windows->main.findChild<QAction*>(QStringLiteral("Sprawdczyjestnowawersjaprogramu1"));
    QVERIFY(action);
    action->trigger();
  }
  // Reads the Sprawdz key of the Aktualizacja section from the stick's config.ini and returns an
  // empty string when it is absent.
  std::string Sprawdz() const {
    return platform::IniFile("E:\\config.ini", stick.Fs()).ReadString("Aktualizacja", "Sprawdz",
                                                                       "");
  }
  fs::path File(const char* name) const { return stick.Folder() / name; }

  // Mutable so that the const members File and Sprawdz can reach the stick.
  mutable FakeStick stick{FakeStick::Bus::kUsb};
  UpdateDialogs dialogs;
  LocalService service;
  kw::test::UpdateSigner maker;
  std::unique_ptr<Windows> windows;
  std::chrono::milliseconds limit = 5s;
};

QByteArray NewRelease() { return ReadFile(KW_STANDIN_NEW); }


}  // namespace

class TestUpdate : public QObject {
  Q_OBJECT

 private slots:
  // In each row, `how` selects the setup and `reply` is the raw body of the check reply.
  void checkAnswers_data() {
    QTest::addColumn<QString>("how");  // "reply", "signed", "status 500", "unreachable", "silent"
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("shown");  // the question, kNoUpdate or kCannotCheck
    // A second reply line, so the rows that omit it test replies that are one line short.
    const QByteArray second = "PLIK:http://h/ArchiwumKW\r\n";
    QTest::newRow("signed offer of a higher version") << "signed" << QByteArray() << kQuestion;
    QTest::newRow("same version") << "reply" << "OK:1.0.2.0\r\n" + second << kNoUpdate;
    QTest::newRow("older version is never offered")
        << "reply" << "OK:1.0.1.9\r\n" + second << kNoUpdate;
    QTest::newRow("nothing released") << "reply" << QByteArray("BRAK\r\n") << kNoUpdate;
    QTest::newRow("offer without a manifest")
        << "reply" << "OK:1.0.3.0\r\n" + second << kCannotCheck;
    QTest::newRow("one line") << "reply" << QByteArray("OK:1.0.3.0\r\n") << kCannotCheck;
    QTest::newRow("lower-case ok") << "reply" << "ok:1.0.3.0\r\n" + second << kCannotCheck;
    QTest::newRow("OK: alone") << "reply" << "OK:\r\n" + second << kCannotCheck;
    // Pads a valid reply with 70 KiB of 'x'; the expected outcome is cannot-check.
    QTest::newRow("reply too long to be one")
        << "reply" << "OK:1.0.3.0\r\n" + second + QByteArray(70 * 1024, 'x') << kCannotCheck;
    QTest::newRow("HTTP error status") << "status 500" << "OK:1.0.3.0\r\n" + second << kCannotCheck;
    QTest::newRow("unreachable server") << "unreachable" << QByteArray() << kCannotCheck;
    QTest::newRow("server never answers") << "silent" << QByteArray() << kCannotCheck;
  }

  void checkAnswers() {
    QFETCH(QString, how);
    QFETCH(QByteArray, reply);
    QFETCH(QString, shown);
    Rig rig(how == QLatin1String("unreachable") ? UnreachableAddress() : QString());
    // Every row routes the check path. Only the "status 500" row gets that status and only
    // "silent" withholds a reply; the empty reply of the "signed" row is replaced by Offer.
    rig.service.Serve(kCheckPath, {how == QLatin1String("status 500") ? 500 : 200, reply,
                                   how == QLatin1String("silent")});
    if (how == QLatin1String("signed")) rig.Offer(NewRelease(), rig.maker, NewRelease());
    // Shortened after construction, which still applies through the adjustment lambda, so the
    // silent row ends in about a second.
    if (how == QLatin1String("silent")) rig.limit = 300ms;
    // The day number is taken before the check, as the whole part of platform::Now().
    const auto today = static_cast<int>(std::floor(platform::Now()));

    rig.Check();

    // In the unreachable row nothing reaches this service, so its request list is not checked.
    if (how != QLatin1String("unreachable")) QCOMPARE(rig.service.requests, {kCheckPath});
    if (shown == kQuestion) {
      QCOMPARE(rig.dialogs.questions, QStringList{QStringLiteral("Uwaga|") + kQuestion});
      QCOMPARE(rig.dialogs.messages, QStringList());
      QCOMPARE(rig.windows->main.UpdateUrl, rig.service.Address().toStdString() + "/pliki/ArchiwumKW");
      const int sprawdz = std::stoi(rig.Sprawdz());
      QVERIFY(sprawdz == today + 7 || sprawdz == today + 8);  // the test may cross midnight
    } else {
      // A failure is never told as "you have the newest version".
      QCOMPARE(rig.dialogs.messages.size(), 1);
      QVERIFY2(rig.dialogs.messages[0].startsWith(shown), qPrintable(rig.dialogs.messages[0]));
      QCOMPARE(rig.dialogs.questions, QStringList());
      // A failed check must leave no next-check day behind.
      QCOMPARE(rig.Sprawdz(), std::string());
    }
    // Declined or not offered: nothing downloaded, nothing moved.
    QVERIFY(!fs::exists(rig.File("ArchiwumKW.update")));
    QCOMPARE(ReadFile(rig.File("ArchiwumKW.exe")), ReadFile(KW_STANDIN_OLD));
  }

  void withoutAKeyUpdatesAreTurnedOff() {
    Rig rig;
    // With no key set, the check must end before any request is sent.
    rig.windows->main.SetUpdateKey(std::nullopt);
    rig.Offer(NewRelease(), rig.maker, NewRelease());
    rig.Check();
    QCOMPARE(rig.service.requests, QList<QByteArray>());
    QCOMPARE(rig.dialogs.questions, QStringList());
    QCOMPARE(rig.dialogs.messages.size(), 1);
    QVERIFY2(rig.dialogs.messages[0].startsWith(QStringLiteral("Aktualizacje są wyłączone")),
             qPrintable(rig.dialogs.messages[0]));
  }

  void refusedDownloads_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("detail");
    QTest::newRow("tampered download") << "tampered" << "Aktualizacja została odrzucona.";
    QTest::newRow("not an executable") << "text" << "nie jest programem";
    QTest::newRow("download not found") << "404" << "kod 404";
    QTest::newRow("download never answers") << "silent" << "nie odpowiada";
    QTest::newRow("release that crashes") << "crash" << "nie uruchomiła się poprawnie";
  }

  void refusedDownloads() {
    QFETCH(QString, how);
    QFETCH(QString, detail);
    Rig rig;
    rig.dialogs.answer = kwui::MessageAnswer::kYes;
    QByteArray release = NewRelease();
    QByteArray served = release;
    // Only the served copy has its middle byte overwritten, so it no longer matches the hash that
    // the manifest gives for the release.
    if (how == QLatin1String("tampered")) served[served.size() / 2] = '\x5a';
    // Manifest and file agree here, so the hash check passes and the refusal has to come from the
    // content itself.
    if (how == QLatin1String("text")) release = served = "#!/bin/sh\necho hello\n";
    if (how == QLatin1String("crash")) release = served = ReadFile(KW_STANDIN_CRASH);
    rig.Offer(release, rig.maker, served);
    // Replaces the download route from Offer, while the check reply still offers the release.
    if (how == QLatin1String("404")) rig.service.Serve("/pliki/ArchiwumKW", {404, "brak", false});
    if (how == QLatin1String("silent")) {
      // With limit set to 500ms, the idle limit is 500ms and the total limit 2s.
      rig.service.Serve("/pliki/ArchiwumKW", {200, release, true});
      rig.limit = 500ms;
    }

    rig.Check();

    QCOMPARE(rig.dialogs.questions.size(), 1);
    // Two requests: the check and the download attempt.
    QCOMPARE(rig.service.requests.size(), 2);
    QCOMPARE(rig.dialogs.messages.size(), 1);
    QVERIFY2(rig.dialogs.messages[0].contains(detail), qPrintable(rig.dialogs.messages[0]));
    QCOMPARE(rig.dialogs.exceptions, QStringList());
    QVERIFY(!fs::exists(rig.File("ArchiwumKW.update")));
    QVERIFY(!fs::exists(rig.File("ArchiwumKW.trial")));
    QCOMPARE(ReadFile(rig.File("ArchiwumKW.exe")), ReadFile(KW_STANDIN_OLD));
    // A refused download must not end the running program.
    QCOMPARE(rig.windows->terminated, 0);
  }

  // The portable stick's launcher stands for the program; a downloaded program in its place
  // would leave the stick with nothing that starts.
  void aProgramStartedByItsLauncherIsNotReplaced() {
    Rig rig;
    rig.dialogs.answer = kwui::MessageAnswer::kYes;
    // The program file is overwritten with a launcher script before the offer is made.
    const QByteArray launcher = "#!/bin/sh\nexec /lib64/ld-linux-x86-64.so.2 \"$0.bin\"\n";
    QFile script(QString::fromStdString(rig.File("ArchiwumKW.exe").string()));
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write(launcher);
    script.close();
    rig.Offer(NewRelease(), rig.maker, NewRelease());

    rig.Check();

    // Only the check is requested; no download is attempted.
    QCOMPARE(rig.service.requests, QList<QByteArray>{kCheckPath});
    QCOMPARE(rig.dialogs.questions, QStringList());  // nothing is offered that cannot be done
    QCOMPARE(rig.dialogs.messages.size(), 1);
    QVERIFY2(rig.dialogs.messages[0].contains(QStringLiteral("1.0.3.0")),
             qPrintable(rig.dialogs.messages[0]));
    QVERIFY2(rig.dialogs.messages[0].contains(QStringLiteral("skryptem startowym")),
             qPrintable(rig.dialogs.messages[0]));
    QCOMPARE(ReadFile(rig.File("ArchiwumKW.exe")), launcher);
    QVERIFY(!fs::exists(rig.File("ArchiwumKW.update")));
    QVERIFY(!fs::exists(rig.File("ArchiwumKW.old")));
    QCOMPARE(rig.windows->terminated, 0);
  }

  void acceptedUpdateReplacesTheProgramAndRestartsIt() {
    Rig rig;
    rig.dialogs.answer = kwui::MessageAnswer::kYes;
    const QByteArray release = NewRelease();
    rig.Offer(release, rig.maker, release);

    rig.Check();

    QCOMPARE(rig.dialogs.questions.size(), 1);
    QCOMPARE(rig.dialogs.messages, QStringList{kDownloaded});
    QCOMPARE(rig.service.requests, (QList<QByteArray>{kCheckPath, "/pliki/ArchiwumKW"}));
    QCOMPARE(ReadFile(rig.File("ArchiwumKW.exe")), release);
    // The installed file must carry the owner-execute bit so that it can be started.
    QVERIFY((fs::status(rig.File("ArchiwumKW.exe")).permissions() & fs::perms::owner_exec) !=
            fs::perms::none);
    // The previous program stays as ArchiwumKW.old until the new version's first activation, and
    // the .trial file marks that version as untried.
    QCOMPARE(ReadFile(rig.File("ArchiwumKW.old")), ReadFile(KW_STANDIN_OLD));
    QVERIFY(!fs::exists(rig.File("ArchiwumKW.update")));
    QVERIFY(fs::exists(rig.File("ArchiwumKW.trial")));
    QCOMPARE(rig.windows->terminated, 1);

    // The settings were saved before the restart; the service address stays as written.
    const platform::IniFile ini("E:\\config.ini", rig.stick.Fs());
    // Expects the value that the main window writes when it saves its settings before restarting.
    QCOMPARE(ini.ReadString("Ogolne", "GrupowanieKolumna", ""), std::string("300"));
    QCOMPARE(ini.ReadString("Aktualizacja", "Adres", ""), rig.service.Address().toStdString());
    QVERIFY(!rig.Sprawdz().empty());

    // The new program, not the old one, was started.
    const fs::path started = rig.File("started.txt");
    // The started program writes started.txt; the test polls for up to 30 seconds until the file
    // exists and is not empty.
    QTRY_VERIFY_WITH_TIMEOUT(fs::exists(started) && fs::file_size(started) > 0, 30000);
    QCOMPARE(ReadFile(started), QByteArray("new\n"));

    // Its first activation confirms the trial and removes the previous version.
    Windows next(rig.stick);
    QVERIFY(next.main.FormActivate());
    QVERIFY(!fs::exists(rig.File("ArchiwumKW.old")));
    QVERIFY(!fs::exists(rig.File("ArchiwumKW.trial")));
    QVERIFY(fs::exists(rig.File("ArchiwumKW.exe")));
  }

  void helpOpensTheLocalGuideElseTheSite() {
    Rig rig;
    QAction* help = rig.windows->main.findChild<QAction*>(QStringLiteral("Pomoc1"));
    QVERIFY(help);
    help->trigger();
    // With no local guide, help opens a single https address.
    QCOMPARE(rig.dialogs.opened.size(), 1);
    const QString online = rig.dialogs.opened.value(0);
    QVERIFY2(online.startsWith(QLatin1String("https://")) &&
                 online.endsWith(QLatin1String("/opisy/pliki/dokumentacja/archiwumKW.pdf")),
             qPrintable(online));

    // An empty file is enough, since the second trigger is expected to open the local guide's path
    // instead.
    const fs::path guide = rig.File("ArchiwumKW-pomoc.html");
    QFile file(QString::fromStdString(guide.string()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    help->trigger();
    QCOMPARE(rig.dialogs.opened.value(1), QString::fromStdString(guide.string()));
  }
};

QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
