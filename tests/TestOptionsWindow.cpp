// The Options window on fake browsers: what it keeps in config.ini and for the session, what
// it refuses, and what of it reaches the browsers and the thumbnails.

#include "MainWindowFixture.h"

#include "capture/SettingsFile.h"
#include "common/UUtils.h"
#include "urllist/JobId.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <sys/stat.h>

namespace {

QObject* Control(QDialog* dialog, const QString& name)
{
    QObject* control = dialog->findChild<QObject*>(name);
    if (!control) qWarning("no control %s", qPrintable(name));
    return control;
}

// A check box reads "1" or "0", a list its item's caption.
QString ControlText(QDialog* dialog, const QString& name)
{
    QObject* control = Control(dialog, name);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
    if (auto* lines = qobject_cast<QPlainTextEdit*>(control)) return lines->toPlainText();
    if (auto* box = qobject_cast<QCheckBox*>(control))
        return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (auto* list = qobject_cast<QComboBox*>(control)) return list->currentText();
    return QStringLiteral("<no control>");
}

// Each entry is "control=value".
void Type(QDialog* dialog, const QStringList& entries)
{
    for (const QString& entry : entries) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        QObject* control = Control(dialog, entry.left(equals));
        const QString value = entry.mid(equals + 1);
        if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setText(value);
        if (auto* lines = qobject_cast<QPlainTextEdit*>(control)) lines->setPlainText(value);
        if (auto* box = qobject_cast<QCheckBox*>(control)) box->setChecked(value == QLatin1String("1"));
        if (auto* list = qobject_cast<QComboBox*>(control)) list->setCurrentIndex(list->findText(value));
    }
}

void Click(QDialog* dialog, const char* name)
{
    if (auto* button = dialog->findChild<QPushButton*>(QLatin1String(name)))
        button->click();
    else
        qWarning("no button %s", name);
}

// Opens the Options from the window and lets `act` work on them; still open after that, they
// are cancelled. False when they never opened.
bool WithOptions(MainWindowFixture& f, const std::function<void(QDialog*)>& act)
{
    bool opened = false;
    WhenModalOpens([&](QDialog* dialog) {
        opened = true;
        act(dialog);
        if (dialog->isVisible()) dialog->reject();
    });
    f.Find<QPushButton>("btnOptions")->click();
    return opened;
}

QByteArray ConfigText(const MainWindowFixture& f)
{
    QFile file(f.ProgramFolder.filePath(QStringLiteral("config.ini")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// 1200 CSS pixels of a page 800 wide, in blocks that JPEG quality changes visibly.
QImage TallView()
{
    QImage view(800, 1200, QImage::Format_RGB32);
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
            view.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256));
    return view;
}

QStringList Texts(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list << QString::fromUtf8(text);
    return list;
}

// Records its navigations among the other steps, so that their order shows.
struct RecordingBrowser : FakeWebBrowser
{
    void Navigate(const QByteArray& url) override
    {
        Steps << QStringLiteral("navigate");
        FakeWebBrowser::Navigate(url);
    }
};

} // namespace

class TestOptionsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void savesAndLoads_data();
    void savesAndLoads();
    void unreadableKeysGiveDefaults_data();
    void unreadableKeysGiveDefaults();
    void refusesBadValues_data();
    void refusesBadValues();
    void browseFillsTheFileFields();
    void withoutCaptureKeysTheBrowsersAreLeftAlone();
    void optionsReachTheBrowsersAndTheFile();
    void pagesAtOnceTakeTheOptions();
    void startupReadsTheWindowsConfig_data();
    void startupReadsTheWindowsConfig();
    void engineOptionsFromTheFile_data();
    void engineOptionsFromTheFile();
    void firstOwnFileHoldsBothSections_data();
    void firstOwnFileHoldsBothSections();

private:
    QString Expand(QString text) const { return text.replace(QLatin1String("%DIR%"), m_dir.path()); }
    QStringList Expand(QStringList texts) const
    {
        for (QString& text : texts)
            text = Expand(text);
        return texts;
    }
    void WriteFile(const QString& name, const QByteArray& bytes);

    QTemporaryDir m_dir;
};

void TestOptionsWindow::WriteFile(const QString& name, const QByteArray& bytes)
{
    QFile file(m_dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

void TestOptionsWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    WriteFile(QStringLiteral("style.css"), "body{background:#00ff00}");
    WriteFile(QStringLiteral("script.js"), "document.title='x'");
    WriteFile(QStringLiteral("cookies.txt"),
              "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\tone\n");
    WriteFile(QStringLiteral("not-cookies.txt"), "session=one\n");
}

void TestOptionsWindow::savesAndLoads_data()
{
    QTest::addColumn<QByteArray>("before");  // config.ini at the start
    QTest::addColumn<QStringList>("typed");  // "control=value"
    QTest::addColumn<QString>("control");    // the one read back
    QTest::addColumn<QString>("shown");      // what it shows when opened again in the session
    QTest::addColumn<QString>("reloaded");   // what it shows in a window started afresh
    QTest::addColumn<QStringList>("lines");  // in config.ini
    QTest::addColumn<QStringList>("absent"); // not in config.ini
    QTest::addColumn<bool>("ownerOnly");     // config.ini readable by its owner alone

    // Headers, user names and where the cookies are may be private: config.ini is then mode 600.
    const auto row = [](const char* name, const char* before, std::initializer_list<const char*> typed,
                        const char* shown, const char* reloaded, std::initializer_list<const char*> lines,
                        std::initializer_list<const char*> absent = {}, bool ownerOnly = false) {
        const QString last = QString::fromUtf8(*(typed.end() - 1));
        QTest::newRow(name) << QByteArray(before) << Texts(typed) << last.left(last.indexOf(QLatin1Char('=')))
                            << QString::fromUtf8(shown) << QString::fromUtf8(reloaded) << Texts(lines) << Texts(absent)
                            << ownerOnly;
    };
    row("wait", "", {"edtWaitMs=2500"}, "2500", "2500", {"[Capture]", "WaitMs=2500"});
    row("wait-for", "", {"edtWaitFor=window.ready === true"}, "window.ready === true", "window.ready === true",
        {"WaitFor=window.ready === true"});
    row("wait-for-selector", "", {"edtWaitForSelector=#main .ready"}, "#main .ready", "#main .ready",
        {"WaitForSelector=#main .ready"});
    row("full-page", "", {"chkFullPage=1"}, "1", "1", {"FullPage=1"});
    row("max-height", "", {"edtMaxHeight=3000"}, "3000", "3000", {"MaxHeight=3000"});
    row("scale", "", {"edtScale=1.5"}, "1.5", "1.5", {"Scale=1.5"});
    row("scale-every-digit", "", {"edtScale=1.2345678"}, "1.2345678", "1.2345678", {"Scale=1.2345678"});
    row("color-scheme", "", {"cbxColorScheme=Dark"}, "Dark", "Dark", {"ColorScheme=dark"});
    row("reduced-motion", "", {"chkReducedMotion=1"}, "1", "1", {"ReducedMotion=1"});
    row("hidden-elements", "", {"memHide=#cookie\n\n.ad, .promo\n"}, "#cookie\n.ad, .promo", "#cookie\n.ad, .promo",
        {"Hide1=#cookie", "Hide2=.ad, .promo"}, {"Hide3"});
    row("hidden-elements-fewer", "[Capture]\nHide1=.a\nHide2=.b\nHide3=.c\n", {"memHide=.z"}, ".z", ".z", {"Hide1=.z"},
        {"Hide2", "Hide3"});
    // A line the load never read must not come into effect once those before it change.
    row("hidden-elements-after-a-gap", "[Capture]\nHide1=.a\nHide5=.e\n", {"memHide=.x\n.y\n.z"}, ".x\n.y\n.z",
        ".x\n.y\n.z", {"Hide1=.x", "Hide2=.y", "Hide3=.z"}, {"Hide5", "=.e"});
    row("headers-written-twice", "[Capture]\nHeader1=oops\nHeader1=X-Debug: 1\n", {"memHeaders=X-A: 1"}, "X-A: 1",
        "X-A: 1", {"Header1=X-A: 1"}, {"X-Debug", "oops"}, true);
    row("style-sheet", "", {"edtStyleSheetFile=%DIR%/style.css"}, "%DIR%/style.css", "%DIR%/style.css",
        {"StyleSheetFile=%DIR%/style.css"});
    row("script", "", {"edtScriptFile=%DIR%/script.js"}, "%DIR%/script.js", "%DIR%/script.js",
        {"ScriptFile=%DIR%/script.js"});
    row("quality", "", {"edtQuality=55"}, "55", "55", {"Quality=55"});
    row("user-agent", "", {"edtUserAgent=ThumbrixProbe/1 (test; x=y)"}, "ThumbrixProbe/1 (test; x=y)",
        "ThumbrixProbe/1 (test; x=y)", {"UserAgent=ThumbrixProbe/1 (test; x=y)"});
    row("headers", "", {"memHeaders=X-Probe: yes\nX-Time: 10:30"}, "X-Probe: yes\nX-Time: 10:30",
        "X-Probe: yes\nX-Time: 10:30", {"Header1=X-Probe: yes", "Header2=X-Time: 10:30"}, {}, true);
    // Logins in headers last for the session, as passwords do.
    row("login-headers", "", {"memHeaders=X-Probe: yes\nAuthorization: Bearer tok-9\ncookie: sid=tok-9"},
        "X-Probe: yes\nAuthorization: Bearer tok-9\ncookie: sid=tok-9", "X-Probe: yes", {"Header1=X-Probe: yes"},
        {"tok-9", "Header2"}, true);
    row("cookies", "", {"edtCookiesFile=%DIR%/cookies.txt"}, "%DIR%/cookies.txt", "%DIR%/cookies.txt",
        {"CookiesFile=%DIR%/cookies.txt"}, {}, true);
    row("user", "", {"edtUser=ann"}, "ann", "ann", {"User=ann"}, {}, true);
    // The session keeps the password; the file and the next start do not.
    row("password", "", {"edtUser=ann", "edtPassword=se:cret"}, "se:cret", "", {"User=ann"}, {"se:cret", "Password"},
        true);
    row("proxy", "", {"edtProxy=socks5://127.0.0.1:1080"}, "socks5://127.0.0.1:1080", "socks5://127.0.0.1:1080",
        {"Proxy=socks5://127.0.0.1:1080"});
    // The address is shown without the password, which its own field masks.
    row("proxy-password", "", {"edtProxy=http://bob:pw-9@127.0.0.1:3128"}, "http://bob@127.0.0.1:3128",
        "http://bob@127.0.0.1:3128", {"Proxy=http://bob@127.0.0.1:3128"}, {"pw-9"}, true);
    row("proxy-password-field", "", {"edtProxy=http://bob:pw-9@127.0.0.1:3128", "edtProxyPassword=se:cret"}, "pw-9", "",
        {"Proxy=http://bob@127.0.0.1:3128"}, {"pw-9", "se:c"}, true);
    row("proxy-password-typed-apart", "", {"edtProxy=http://bob@127.0.0.1:3128", "edtProxyPassword=se:c@ret"},
        "se:c@ret", "", {"Proxy=http://bob@127.0.0.1:3128"}, {"c@ret", "se%3A"}, true);
    row("ignore-certificate-errors", "", {"chkIgnoreCertificateErrors=1"}, "1", "1", {"IgnoreCertificateErrors=1"});
}

void TestOptionsWindow::savesAndLoads()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, typed);
    QFETCH(QString, control);
    QFETCH(QString, shown);
    QFETCH(QString, reloaded);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, absent);
    QFETCH(bool, ownerOnly);

    MainWindowFixture f;
    if (!before.isEmpty()) f.WriteConfig(before);
    f.Open();
    QVERIFY(WithOptions(f, [&](QDialog* dialog) {
        Type(dialog, Expand(typed));
        Click(dialog, "btnOk");
        QVERIFY(!dialog->isVisible());
    }));
    QCOMPARE(f.Dialogs.MessageTexts(), QStringList());
    // Written at OK, not at the window's close.
    const QByteArray text = ConfigText(f);
    for (const QString& line : Expand(lines))
        QVERIFY2(text.contains(line.toUtf8() + '\n'),
                 qPrintable(line + QStringLiteral(" in:\n") + QString::fromUtf8(text)));
    for (const QString& part : absent)
        QVERIFY2(!text.contains(part.toUtf8()), qPrintable(part + QStringLiteral(" in:\n") + QString::fromUtf8(text)));
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(f.ProgramFolder.filePath(QStringLiteral("config.ini"))).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, ownerOnly ? mode_t(0600 & ~mask) : mode_t(0666 & ~mask));

    QString inSession;
    QVERIFY(WithOptions(f, [&](QDialog* dialog) { inSession = ControlText(dialog, control); }));
    QCOMPARE(inSession, Expand(shown));

    MainWindowFixture again;
    again.WriteConfig(text);
    again.Open();
    QString afresh;
    QVERIFY(WithOptions(again, [&](QDialog* dialog) { afresh = ControlText(dialog, control); }));
    QCOMPARE(afresh, Expand(reloaded));
}

void TestOptionsWindow::unreadableKeysGiveDefaults_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("shown");
    const auto row = [](const char* name, const char* config, const char* control, const char* shown) {
        QTest::newRow(name) << QByteArray(config) << QString::fromUtf8(control) << QString::fromUtf8(shown);
    };

    row("wait-negative", "WaitMs=-5", "edtWaitMs", "0");
    row("wait-word", "WaitMs=soon", "edtWaitMs", "0");
    row("wait-hexadecimal", "WaitMs=0x10", "edtWaitMs", "16");
    row("wait-for-blank", "WaitFor= ", "edtWaitFor", "");
    row("max-height-zero", "MaxHeight=0", "edtMaxHeight", "16384");
    row("scale-five", "Scale=5", "edtScale", "1");
    row("scale-word", "Scale=big", "edtScale", "1");
    row("color-scheme-blue", "ColorScheme=blue", "cbxColorScheme", "Engine default");
    row("full-page-maybe", "FullPage=maybe", "chkFullPage", "0");
    row("quality-101", "Quality=101", "edtQuality", "90");
    row("quality-zero", "Quality=0", "edtQuality", "90");
    row("hide-rule-left-out", "Hide1=a{color:red}\nHide2=.ok", "memHide", ".ok");
    row("hide-ends-at-a-gap", "Hide1=.a\nHide3=.c", "memHide", ".a");
    row("header-bad-left-out", "Header1=X Probe: yes\nHeader2=X-A: 1", "memHeaders", "X-A: 1");
    // A login put in the file by hand is not read, as a password would not be.
    row("header-login-not-read", "Header1=Authorization: Basic YTpi\nHeader2=X-A: 1\nHeader3=Cookie: a=b", "memHeaders",
        "X-A: 1");
    row("user-agent-blank", "UserAgent=", "edtUserAgent", "");
    row("user-with-colon", "User=a:b", "edtUser", "");
    row("proxy-ftp", "Proxy=ftp://127.0.0.1:21", "edtProxy", "");
    // A password put in the file by hand is not read.
    row("password-key", "User=ann\nPassword=se:cret", "edtPassword", "");
}

void TestOptionsWindow::unreadableKeysGiveDefaults()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, control);
    QFETCH(QString, shown);
    MainWindowFixture f;
    f.WriteConfig("[capture]\n" + config + "\n");
    f.Open();
    QString text;
    QVERIFY(WithOptions(f, [&](QDialog* dialog) { text = ControlText(dialog, control); }));
    QCOMPARE(text, shown);
    QVERIFY(f.Dialogs.Messages.isEmpty());
    QVERIFY(f.Dialogs.Errors.isEmpty());
}

void TestOptionsWindow::refusesBadValues_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("message");
    const auto row = [](const char* name, std::initializer_list<const char*> typed, const char* message) {
        QTest::newRow(name) << Texts(typed) << QString::fromUtf8(message);
    };

    row("wait-negative", {"edtWaitMs=-1"},
        "Fixed wait (ms) must be a whole number of milliseconds from 0 to 600000, not "
        "\"-1\".");
    row("wait-empty", {"edtWaitMs="},
        "Fixed wait (ms) must be a whole number of milliseconds from 0 to 600000, not \"\".");
    row("wait-for-blank", {"edtWaitFor=  "}, "Wait for expression needs a JavaScript expression.");
    row("wait-for-selector-blank", {"edtWaitForSelector= "}, "Wait for selector needs a CSS selector.");
    row("wait-for-selector-open-bracket", {"edtWaitForSelector=div[title"},
        "Wait for selector must be a CSS selector, not \"div[title\".");
    row("max-height-zero", {"edtMaxHeight=0"},
        "Max height (px) must be a whole number of pixels from 1 to 16384, not \"0\".");
    row("hide-rule", {"memHide=.ok\na{color:red}"}, "Hidden elements must be a CSS selector, not \"a{color:red}\".");
    row("style-sheet-missing", {"edtStyleSheetFile=%DIR%/none.css"}, "Style sheet file \"%DIR%/none.css\": ");
    row("script-missing", {"edtScriptFile=%DIR%/none.js"}, "Script file \"%DIR%/none.js\": ");
    row("quality-101", {"edtQuality=101"}, "Quality must be a whole number from 1 to 100, not \"101\".");
    row("user-agent-blank", {"edtUserAgent= "}, "User agent must be one line of text, not \" \".");
    row("header-no-colon", {"memHeaders=X-Probe yes"},
        "Headers must be \"Name: value\", the name before the colon an HTTP token (the text given is not repeated).");
    row("hide-comment", {"memHide=.ok\n.a /* x"}, "Hidden elements must be a CSS selector, not \".a /* x\".");
    row("cookies-not-netscape", {"edtCookiesFile=%DIR%/not-cookies.txt"},
        "Cookies file \"%DIR%/not-cookies.txt\": line 1 is not a cookie of a Netscape cookies.txt file");
    row("password-without-user", {"edtPassword=se:cret"}, "User is needed with a password.");
    row("user-with-colon", {"edtUser=a:b", "edtPassword=c"}, "User must be a name without a colon, not \"a:b\".");
    row("password-with-line-break", {"edtUser=bob", "edtPassword=pw-9\nX-Extra: 1"},
        "Password must be one line without control characters (the password is not repeated).");
    row("scale-five", {"edtScale=5"}, "Scale must be a number from 1 to 4, not \"5\".");
    // The proxy's password is not repeated back.
    row("proxy-ftp", {"edtProxy=ftp://bob:pw-9@127.0.0.1:21"},
        "Proxy must be an http://, https:// or socks5:// address of a host, not "
        "\"ftp://bob@127.0.0.1:21\".");
    row("proxy-socks5-credentials", {"edtProxy=socks5://bob:pw-9@127.0.0.1:1080"},
        "Proxy: a socks5:// proxy cannot be given a user and password, as the engine cannot offer them to it; use an "
        "http:// or https:// proxy, or one that needs none, not \"socks5://bob@127.0.0.1:1080\".");
    row("proxy-password-without-user", {"edtProxy=http://127.0.0.1:3128", "edtProxyPassword=pw-9"},
        "Proxy password is given, but the proxy's address names no user@ for it.");
}

void TestOptionsWindow::refusesBadValues()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, message);
    MainWindowFixture f;
    f.Open();
    QString before;
    QVERIFY(WithOptions(
        f, [&](QDialog* dialog) { before = ControlText(dialog, typed.first().section(QLatin1Char('='), 0, 0)); }));

    bool stayedOpen = false;
    QVERIFY(WithOptions(f, [&](QDialog* dialog) {
        Type(dialog, Expand(typed));
        Click(dialog, "btnOk");
        stayedOpen = dialog->isVisible();
    }));
    QVERIFY(stayedOpen);
    QCOMPARE(f.Dialogs.MessageTexts().size(), 1);
    // A file's message ends in the system's reason.
    QVERIFY2(message.endsWith(QLatin1String(": ")) ? f.Dialogs.MessageTexts().first().startsWith(Expand(message))
                                                   : f.Dialogs.MessageTexts().first() == Expand(message),
             qPrintable(f.Dialogs.MessageTexts().first()));
    QCOMPARE(f.Dialogs.Messages.first().kind, TMsgDlgType::Warning);
    QVERIFY(!f.Dialogs.MessageTexts().first().contains(QLatin1String("pw-9")));

    // Cancelled after the refusal: nothing was kept, in the file or for the session.
    QVERIFY(!QFile::exists(f.ProgramFolder.filePath(QStringLiteral("config.ini"))));
    QString after;
    QVERIFY(WithOptions(
        f, [&](QDialog* dialog) { after = ControlText(dialog, typed.first().section(QLatin1Char('='), 0, 0)); }));
    QCOMPARE(after, before);
}

void TestOptionsWindow::browseFillsTheFileFields()
{
    MainWindowFixture f;
    f.Open();
    QVERIFY(WithOptions(f, [&](QDialog* dialog) {
        for (const char* field : {"StyleSheetFile", "ScriptFile", "CookiesFile"}) {
            const QString edit = QStringLiteral("edt") + QLatin1String(field);
            Type(dialog, {edit + QStringLiteral("=/before")});
            f.Dialogs.FileAnswers << QString(); // cancelled
            Click(dialog, qPrintable(QStringLiteral("btn") + QLatin1String(field)));
            QCOMPARE(ControlText(dialog, edit), QStringLiteral("/before"));
            f.Dialogs.FileAnswers << QStringLiteral("/chosen/") + QLatin1String(field);
            Click(dialog, qPrintable(QStringLiteral("btn") + QLatin1String(field)));
            QCOMPARE(ControlText(dialog, edit), QStringLiteral("/chosen/") + QLatin1String(field));
        }
    }));
    QCOMPARE(f.Dialogs.DialogTitles,
             (QStringList{QStringLiteral("Style sheet file"), QStringLiteral("Style sheet file"),
                          QStringLiteral("Script file"), QStringLiteral("Script file"), QStringLiteral("Cookies file"),
                          QStringLiteral("Cookies file")}));
}

void TestOptionsWindow::withoutCaptureKeysTheBrowsersAreLeftAlone()
{
    MainWindowFixture f;
    f.WriteConfig("[Settings]\nThumbX=200\n");
    TfrmMain& window = f.Open();
    QTemporaryDir out;
    f.Find<QLineEdit>("edtFolder")->setText(out.path());
    f.Capture.View = QImage(800, 600, QImage::Format_RGB32);
    window.Jobs().AddUrl("http://a.invalid/", 0);
    window.btnSelectAllClick();
    window.btnStartClick();
    window.Timer2Timer();
    QCOMPARE(window.Jobs().Model()->At(0).Status, JobStatus::Success);
    QVERIFY(f.Capture.Options.isEmpty());
    QVERIFY(f.Browsing.Options.isEmpty());
    // Options opened and left as they were change nothing either.
    QVERIFY(WithOptions(f, [](QDialog* dialog) { Click(dialog, "btnOk"); }));
    window.btnStartClick();
    QVERIFY(f.Capture.Options.isEmpty());
    QVERIFY(f.Browsing.Options.isEmpty());
}

void TestOptionsWindow::optionsReachTheBrowsersAndTheFile()
{
    MainWindowFixture f;
    const QString css = m_dir.filePath(QStringLiteral("run.css"));
    WriteFile(QStringLiteral("run.css"), "body{color:red}");
    f.WriteConfig("[Capture]\nUserAgent=FromFile/1\nHeader1=X-A: 1\nQuality=5\nFullPage=1\nWaitMs=700\n"
                  "StyleSheetFile=" +
                  QFile::encodeName(css) + "\nIgnoreCertificateErrors=1\n");
    RecordingBrowser capture;
    TfrmMain& window = f.Open(&capture);
    // The browsing tab takes who the capture says it is at once, and nothing of what it does to pages.
    QCOMPARE(f.Browsing.Options.size(), 1);
    QCOMPARE(f.Browsing.Options.last().UserAgent, QByteArray("FromFile/1"));
    QCOMPARE(f.Browsing.Options.last().Headers, (QList<QPair<QByteArray, QByteArray>>{{"X-A", "1"}}));
    QVERIFY(f.Browsing.Options.last().StyleSheet.isEmpty());
    QVERIFY(!f.Browsing.Options.last().IgnoreCertificateErrors);
    QVERIFY(capture.Options.isEmpty());

    QTemporaryDir out;
    f.Find<QLineEdit>("edtFolder")->setText(out.path());
    capture.View = TallView();
    window.Jobs().AddUrl("http://a.invalid/", 0);
    window.btnSelectAllClick();
    capture.Steps.clear();
    window.btnStartClick();
    // The options go in before the row's page is loaded.
    QCOMPARE(capture.Steps, (QStringList{QStringLiteral("options"), QStringLiteral("navigate")}));
    QCOMPARE(capture.Options.size(), 1);
    const TCaptureOptions& given = capture.Options.last();
    QCOMPARE(given.UserAgent, QByteArray("FromFile/1"));
    QCOMPARE(given.WaitMs, 700);
    QVERIFY(given.FullPage);
    QCOMPARE(given.StyleSheet, QByteArray("body{color:red}"));
    QVERIFY(given.IgnoreCertificateErrors);
    QVERIFY(given.Settle && given.HideConsent);
    window.Timer2Timer();
    QCOMPARE(window.Jobs().Model()->At(0).Status, JobStatus::Success);

    // The whole page at quality 5, as the capture itself writes it.
    const QString written =
        out.filePath(QString::fromLatin1(MakeJobId("http://a.invalid/", 0)) + QStringLiteral(".jpg"));
    QFile file(written);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(QImage::fromData(bytes).size(), QSize(200, 300));
    QString error;
    const QByteArray expected = out.filePath(QStringLiteral("expected.jpg")).toUtf8();
    QVERIFY(CapturePageToFile(capture, {800, 600, 200, 150, 1, true}, expected, &error, 5));
    QFile expectedFile(QString::fromUtf8(expected));
    QVERIFY(expectedFile.open(QIODevice::ReadOnly));
    QCOMPARE(bytes, expectedFile.readAll());

    // Start again with nothing changed: no fresh page.
    window.btnStartClick();
    QCOMPARE(capture.Options.size(), 1);
    QCOMPARE(f.Browsing.Options.size(), 1);

    // A change cancelled goes nowhere; one accepted goes to the browsing tab at once, and to
    // the capture at the next Start.
    QVERIFY(WithOptions(f, [](QDialog* dialog) { Type(dialog, {QStringLiteral("edtUserAgent=Cancelled/1")}); }));
    window.btnStartClick();
    QCOMPARE(capture.Options.size(), 1);
    QVERIFY(WithOptions(f, [](QDialog* dialog) {
        Type(dialog, {QStringLiteral("edtUserAgent=Typed/2"), QStringLiteral("edtUser=ann"),
                      QStringLiteral("edtPassword=se:cret"), QStringLiteral("edtProxy=http://bob@127.0.0.1:3128"),
                      QStringLiteral("edtProxyPassword=pw:9@x")});
        Click(dialog, "btnOk");
    }));
    QCOMPARE(f.Browsing.Options.size(), 2);
    QCOMPARE(f.Browsing.Options.last().UserAgent, QByteArray("Typed/2"));
    // A browsing person is not made to hand the site's password to whoever asks.
    QVERIFY(!f.Browsing.Options.last().HasCredentials);
    QCOMPARE(capture.Options.size(), 1);
    window.btnStartClick();
    QCOMPARE(capture.Options.size(), 2);
    QCOMPARE(capture.Options.last().UserAgent, QByteArray("Typed/2"));
    QVERIFY(capture.Options.last().HasCredentials);
    QCOMPARE(capture.Options.last().Password, QStringLiteral("se:cret"));
    QCOMPARE(capture.Options.last().ProxyUser, QStringLiteral("bob"));
    QCOMPARE(capture.Options.last().ProxyPassword, QStringLiteral("pw:9@x"));

    // The style sheet is read at each Start: gone, the run does not begin.
    QVERIFY(QFile::remove(css));
    capture.Navigated.clear();
    window.btnStopClick();
    window.btnStartClick();
    QCOMPARE(f.Dialogs.MessageTexts().size(), 1);
    QVERIFY2(f.Dialogs.MessageTexts().first().startsWith(QStringLiteral("Style sheet file \"%1\": ").arg(css)),
             qPrintable(f.Dialogs.MessageTexts().first()));
    QVERIFY(capture.Navigated.isEmpty());
    QVERIFY(!window.Driver().IsRunning());
}

// Above one page at once, each view the run makes gets the options, and its thumbnails the quality.
void TestOptionsWindow::pagesAtOnceTakeTheOptions()
{
    MainWindowFixture f;
    QList<FakeWebBrowser*> made;
    QImage view(800, 600, QImage::Format_RGB32);
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
            view.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256));
    f.NewCaptureBrowser = [&made, view] {
        auto browser = std::make_unique<FakeWebBrowser>();
        browser->View = view;
        made << browser.get();
        return browser;
    };
    f.WriteConfig("[Settings]\nPagesAtOnce=2\n[Capture]\nUserAgent=Lane/1\nQuality=5\n");
    TfrmMain& window = f.Open();
    QTemporaryDir out;
    f.Find<QLineEdit>("edtFolder")->setText(out.path());
    window.Jobs().AddUrl("http://a.invalid/", 0);
    window.Jobs().AddUrl("http://b.invalid/", 0);
    window.btnSelectAllClick();
    window.btnStartClick();
    QTRY_COMPARE(made.size(), 2);
    for (FakeWebBrowser* browser : std::as_const(made)) {
        QCOMPARE(browser->Options.size(), 1);
        QCOMPARE(browser->Options.first().UserAgent, QByteArray("Lane/1"));
        QTRY_COMPARE(browser->Navigated.size(), 1);
        Q_EMIT browser->DocumentComplete();
    }
    QTRY_COMPARE(window.Jobs().Model()->At(1).Status, JobStatus::Success);
    QString error;
    const QByteArray expected = QFile::encodeName(out.filePath(QStringLiteral("expected.jpg")));
    QVERIFY(CapturePageToFile(*made.first(), {800, 600, 200, 150}, expected, &error, 5));
    const auto bytes = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray written =
        bytes(out.filePath(QString::fromLatin1(MakeJobId("http://a.invalid/", 0)) + QStringLiteral(".jpg")));
    QVERIFY(!written.isEmpty());
    QCOMPARE(written, bytes(QFile::decodeName(expected)));

    // New options, new views: those made before would still say the old agent.
    f.Find<QCheckBox>("chkSkip")->click();
    QVERIFY(WithOptions(f, [](QDialog* dialog) {
        Type(dialog, {QStringLiteral("edtUserAgent=Lane/2")});
        Click(dialog, "btnOk");
    }));
    window.btnStartClick();
    QTRY_COMPARE(made.size(), 4);
    QCOMPARE(made.last()->Options.last().UserAgent, QByteArray("Lane/2"));
}

void TestOptionsWindow::startupReadsTheWindowsConfig_data()
{
    QTest::addColumn<bool>("perUser");
    QTest::addColumn<bool>("brand");
    QTest::addColumn<QByteArray>("brandConfig");   // the brand's own, per user
    QTest::addColumn<QByteArray>("sharedConfig");  // per user, every brand's before
    QTest::addColumn<QByteArray>("programConfig"); // beside the program
    QTest::addColumn<double>("scale");

    const QByteArray two = "[Capture]\nScale=2\n";
    const QByteArray three = "[Capture]\nScale=3\n";
    const QByteArray four = "[Capture]\nScale=4\n";
    QTest::newRow("portable") << false << true << two << three << four << 4.0;
    QTest::newRow("brand's-own") << true << true << two << three << four << 2.0;
    QTest::newRow("brand-reads-shared-until-own") << true << true << QByteArray() << three << four << 3.0;
    QTest::newRow("brand-then-program-folder") << true << true << QByteArray() << QByteArray() << four << 4.0;
    QTest::newRow("no-brand-reads-shared") << true << false << two << three << four << 3.0;
    QTest::newRow("own-file-without-capture-keys")
        << true << true << QByteArray("[Settings]\nThumbX=300\n") << three << four << 1.0;
}

// main reads the engine's options before there is a window: from the file the window reads.
void TestOptionsWindow::startupReadsTheWindowsConfig()
{
    QFETCH(bool, perUser);
    QFETCH(bool, brand);
    QFETCH(QByteArray, brandConfig);
    QFETCH(QByteArray, sharedConfig);
    QFETCH(QByteArray, programConfig);
    QFETCH(double, scale);

    MainWindowFixture f;
    QTemporaryDir home;
    if (perUser) f.UserFolders = {home.filePath(QStringLiteral("config")), home.filePath(QStringLiteral("cache")), {}};
    const auto write = [](const QString& folder, const QByteArray& text) {
        if (text.isEmpty()) return;
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/config.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    };
    write(home.filePath(QStringLiteral("config/brand-PC")), brandConfig);
    write(home.filePath(QStringLiteral("config")), sharedConfig);
    write(f.ProgramFolder.path(), programConfig);
    if (brand) {
        QString error;
        QVERIFY2(EncryptBytesToFile("<%%ApplicationName%%>P<%%/ApplicationName%%>\r\n"
                                    "<%%BranderCode%%>PC<%%/BranderCode%%>\r\n",
                                    f.ProgramFolder.filePath(QStringLiteral("dbsettings.dat")), &error),
                 qPrintable(error));
    }

    const TEngineOptions engine = StartupEngineOptions(f.ProgramFolder.path(), f.UserFolders);
    QCOMPARE(engine.Scale, scale);
    QCOMPARE(f.Open().CaptureChoices().Scale, scale);
    QVERIFY(f.Dialogs.Errors.isEmpty());
}

void TestOptionsWindow::engineOptionsFromTheFile_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("reducedMotion");
    QTest::addColumn<QByteArray>("proxy");

    QTest::newRow("none") << QByteArray() << 1.0 << QString() << false << QByteArray();
    QTest::newRow("all") << QByteArray("Scale=2.5\nColorScheme=dark\nReducedMotion=1\n"
                                       "Proxy=http://bob:pw@[::1]:3128\nUserAgent=x\n")
                         << 2.5 << QStringLiteral("dark") << true << QByteArray("http://[::1]:3128");
    QTest::newRow("light") << QByteArray("ColorScheme=light\n") << 1.0 << QStringLiteral("light") << false
                           << QByteArray();
    QTest::newRow("socks5-with-user") << QByteArray("Proxy=socks5://bob@127.0.0.1:1080\n") << 1.0 << QString() << false
                                      << QByteArray();
    QTest::newRow("unusable") << QByteArray("Scale=9\nColorScheme=blue\nReducedMotion=x\nProxy=ftp://h:1\n") << 1.0
                              << QString() << false << QByteArray();
}

void TestOptionsWindow::engineOptionsFromTheFile()
{
    QFETCH(QByteArray, config);
    QFETCH(double, scale);
    QFETCH(QString, scheme);
    QFETCH(bool, reducedMotion);
    QFETCH(QByteArray, proxy);
    MainWindowFixture f;
    f.WriteConfig("[Capture]\n" + config);
    const TEngineOptions engine = StartupEngineOptions(f.ProgramFolder.path(), f.UserFolders);
    QCOMPARE(engine.Scale, scale);
    QCOMPARE(engine.ColorScheme, scheme);
    QCOMPARE(engine.ReducedMotion, reducedMotion);
    QCOMPARE(engine.ProxyServer, proxy);
}

void TestOptionsWindow::firstOwnFileHoldsBothSections_data()
{
    QTest::addColumn<bool>("close"); // closed as usual; else the program ends after Options OK without a close
    QTest::newRow("options-ok") << false;
    QTest::newRow("close") << true;
}

// An installed copy whose user has no config.ini yet: the first one written holds the panel's
// values and the Options' alike, or the next start reads one part at its defaults.
void TestOptionsWindow::firstOwnFileHoldsBothSections()
{
    QFETCH(bool, close);
    QTemporaryDir home;
    const TUserFolders folders{home.filePath(QStringLiteral("config")), home.filePath(QStringLiteral("cache")), {}};
    MainWindowFixture f;
    f.UserFolders = folders;
    f.WriteConfig("[Settings]\nBrowserX=1024\n[Capture]\nScale=2\n");
    f.Open();
    if (close)
        f.Window->close();
    else
        QVERIFY(WithOptions(f, [](QDialog* dialog) {
            Type(dialog, {QStringLiteral("edtUserAgent=Typed/1")});
            Click(dialog, "btnOk");
        }));
    f.Window.reset();
    QVERIFY(QFile::exists(home.filePath(QStringLiteral("config/config.ini"))));

    MainWindowFixture again; // its program folder has no config.ini
    again.UserFolders = folders;
    again.Open();
    QCOMPARE(again.Find<QSpinBox>("speBrowserX")->value(), 1024);
    QCOMPARE(again.Window->CaptureChoices().Scale, 2.0);
    QCOMPARE(again.Window->CaptureChoices().UserAgent, close ? QString() : QStringLiteral("Typed/1"));
    QVERIFY(f.Dialogs.Errors.isEmpty());
}

QTEST_MAIN(TestOptionsWindow)
#include "TestOptionsWindow.moc"
