// A window as a pipeline's face: a question shows exactly the answers it offers, the first
// the default, and Escape gives the answer a cancel means; the pressed button comes back as
// the answer it stands for.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "app/dialog_face.h"
#include "tests/support/fake_stick.h"

namespace {

struct Button {
  const char* name;
  kw::Answer answer;
  kwui::MessageAnswer shown;
  const char* text;  // as the box labels it, without the accelerator mark
};

constexpr Button kButtons[] = {
    {"ok", kw::Answer::kOk, kwui::MessageAnswer::kOk, "OK"},
    {"yes", kw::Answer::kYes, kwui::MessageAnswer::kYes, "Tak"},
    {"no", kw::Answer::kNo, kwui::MessageAnswer::kNo, "Nie"},
    {"cancel", kw::Answer::kCancel, kwui::MessageAnswer::kCancel, "Anuluj"},
    {"retry", kw::Answer::kRetry, kwui::MessageAnswer::kRetry, "Ponów próbę"},
    {"ignore", kw::Answer::kIgnore, kwui::MessageAnswer::kIgnore, "Ignoruj"},
    {"abort", kw::Answer::kAbort, kwui::MessageAnswer::kAbort, "Przerwij"},
};

const Button& Named(const QString& name) {
  for (const Button& b : kButtons) {
    if (name == QLatin1String(b.name)) return b;
  }
  qFatal("no button %s", qPrintable(name));
}

std::vector<const Button*> List(const QString& names) {
  std::vector<const Button*> list;
  for (const QString& name : names.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    list.push_back(&Named(name));
  }
  return list;
}

// Records the question and presses the button it is told to.
class PressingDialogs : public RecordingDialogs {
 public:
  kwui::MessageAnswer AskQuestion(QWidget*, const kwui::MessageQuestion& question) override {
    asked = question;
    return press ? *press : question.escape;
  }
  void ShowNotice(QWidget*, const QString& text, kwui::MessageIcon icon) override {
    notices.append(text);
    icons.push_back(icon);
  }
  kwui::MessageQuestion asked;
  std::optional<kwui::MessageAnswer> press;  // none: Escape
  QStringList notices;
  std::vector<kwui::MessageIcon> icons;
};

// Runs `inspect` on the next message box once it is shown.
void OnNextBox(std::function<void(QMessageBox&)> inspect) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, inspect] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    inspect(*box);
  });
  timer->start(10);
}

}  // namespace

class TestDialogFace : public QObject {
  Q_OBJECT

 private slots:
  void askShowsTheOfferedAnswers_data() {
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("buttons");  // shown, in order; the first the default
    QTest::addColumn<QString>("escape");
    QTest::newRow("yes no cancel") << "yes,no,cancel" << "yes,no,cancel" << "cancel";
    QTest::newRow("yes no") << "yes,no" << "yes,no" << "no";
    QTest::newRow("no first") << "no,yes" << "no,yes" << "no";
    QTest::newRow("ok") << "ok" << "ok" << "ok";
    QTest::newRow("ok cancel") << "ok,cancel" << "ok,cancel" << "cancel";
    QTest::newRow("retry cancel") << "retry,cancel" << "retry,cancel" << "cancel";
    QTest::newRow("abort retry ignore") << "abort,retry,ignore" << "abort,retry,ignore"
                                        << "abort";
    QTest::newRow("retry ignore") << "retry,ignore" << "retry,ignore" << "ignore";
    QTest::newRow("twice offered") << "yes,no,yes" << "yes,no" << "no";
    QTest::newRow("nothing offered") << "" << "ok" << "ok";
  }

  void askShowsTheOfferedAnswers() {
    QFETCH(QString, offered);
    QFETCH(QString, buttons);
    QFETCH(QString, escape);
    kw::Question question;
    question.caption = "Uwaga";
    question.text = "Czy na pewno?";
    for (const Button* b : List(offered)) question.answers.push_back(b->answer);
    const std::vector<const Button*> shown = List(buttons);
    const Button& onEscape = Named(escape);

    {
      PressingDialogs dialogs;
      kwui::DialogFace face(nullptr);
      QCOMPARE(face.Ask(question), onEscape.answer);
      std::vector<kwui::MessageAnswer> expected;
      for (const Button* b : shown) expected.push_back(b->shown);
      QVERIFY(dialogs.asked.buttons == expected);
      QVERIFY(dialogs.asked.escape == onEscape.shown);
      QCOMPARE(dialogs.asked.title, QStringLiteral("Uwaga"));
      QCOMPARE(dialogs.asked.text, QStringLiteral("Czy na pewno?"));
      // Each button gives the answer it stands for; a button never offered, the escape.
      for (const Button* b : shown) {
        dialogs.press = b->shown;
        QCOMPARE(face.Ask(question), b->answer);
      }
      for (const Button& b : kButtons) {
        if (std::find(shown.begin(), shown.end(), &b) != shown.end()) continue;
        dialogs.press = b.shown;
        QCOMPARE(face.Ask(question), onEscape.answer);
        break;
      }
    }

    // The program's own box: exactly these buttons in Polish, the first the default, and
    // Escape closes it with the cancel's answer.
    QStringList texts;
    QString defaultText;
    OnNextBox([&](QMessageBox& box) {
      for (QAbstractButton* b : box.buttons()) texts.append(b->text().remove(QLatin1Char('&')));
      if (box.defaultButton()) defaultText = box.defaultButton()->text().remove(QLatin1Char('&'));
      QTest::keyClick(&box, Qt::Key_Escape);
    });
    kwui::DialogFace face(nullptr);
    QCOMPARE(face.Ask(question), onEscape.answer);
    QStringList expectedTexts;
    for (const Button* b : shown) expectedTexts.append(QString::fromUtf8(b->text));
    texts.sort();
    expectedTexts.sort();
    QCOMPARE(texts, expectedTexts);
    QCOMPARE(defaultText, QString::fromUtf8(shown.front()->text));
  }

  // A question without a caption has the application's title; questions and notices have
  // the icon of their kind, none for information.
  void titleAndIconFollowTheKind() {
    kw::Question question;
    question.answers = {kw::Answer::kYes, kw::Answer::kNo};
    QCOMPARE(kwui::QuestionBox(question).title, kwui::ApplicationTitle());
    QVERIFY(kwui::QuestionBox(question).icon == kwui::MessageIcon::kNone);
    question.kind = kw::NoticeKind::kWarning;
    QVERIFY(kwui::QuestionBox(question).icon == kwui::MessageIcon::kWarning);
    question.kind = kw::NoticeKind::kError;
    QVERIFY(kwui::QuestionBox(question).icon == kwui::MessageIcon::kCritical);

    PressingDialogs dialogs;
    kwui::DialogFace face(nullptr);
    face.Notify("a", kw::NoticeKind::kInformation);
    face.Notify("b", kw::NoticeKind::kWarning);
    face.Notify("c", kw::NoticeKind::kError);
    QCOMPARE(dialogs.notices, (QStringList{"a", "b", "c"}));
    QVERIFY(dialogs.icons == (std::vector<kwui::MessageIcon>{kwui::MessageIcon::kNone,
                                                              kwui::MessageIcon::kWarning,
                                                              kwui::MessageIcon::kCritical}));
  }
};

QTEST_MAIN(TestDialogFace)
#include "tst_dialogface.moc"
