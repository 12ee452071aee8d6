// Which values thumbrix-batch takes at the edges of each range, and which it refuses.

#include "batch/BatchOptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestBatchOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void bounds_data();
    void bounds();
    void refusedTextNotRepeated_data();
    void refusedTextNotRepeated();
    void cookiesFile_data();
    void cookiesFile();

private:
    QTemporaryDir m_dir;
    QString m_list;
};

void TestBatchOptions::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_list = m_dir.filePath(QStringLiteral("list.txt"));
    QFile list(m_list);
    QVERIFY(list.open(QIODevice::WriteOnly));
}

void TestBatchOptions::bounds_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("taken");

    const struct
    {
        const char* option;
        const char* value;
        bool taken;
    } rows[] = {
        {"--retries", "0", true},         {"--retries", "10", true},     {"--retries", "-1", false},
        {"--retries", "11", false},       {"--jobs", "1", true},         {"--jobs", "32", true},
        {"--jobs", "0", false},           {"--jobs", "33", false},       {"--settle-max", "0", true},
        {"--settle-max", "120000", true}, {"--settle-max", "-1", false}, {"--settle-max", "120001", false},
        {"--timeout", "0.001", true},     {"--timeout", "86400", true},  {"--timeout", "0", false},
        {"--timeout", "86401", false},
    };
    // What the parsers behind the options refuse.
    const struct
    {
        const char* option;
        const char* value;
        bool taken;
    } parsed[] = {
        {"--scale", "1", true},
        {"--scale", "4", true},
        {"--scale", "4.5", false},
        {"--scale", " 2", false},
        {"--scale", "2\t", false},
        {"--proxy", "https://127.0.0.1:3128", true},
        {"--proxy", "http://[::1]:8080", true},
        {"--proxy", "socks5://127.0.0.1:1080", true},
        {"--proxy", "http://127.0.0.1:0", false},
        // Each --hide selector is a rule of its own: one that is not a selector, or leaves a
        // comment, string or bracket open, would take the rules after it along.
        {"--hide", "#cookie, .ad", true},
        {"--hide", "div > p.note:not(.keep, [hidden])", true},
        {"--hide", "a[href^=\"http\" i] + span ~ em", true},
        {"--hide", "ul li:nth-child(2n + 1 of .row)::before", true},
        {"--hide", "svg|rect, *|*, :has(> img), .\\31 23", true},
        {"--hide", "a/*", false},
        {"--hide", "a /* b */", false},
        {"--hide", "div[title", false},
        {"--hide", "p:not(.x", false},
        {"--hide", "a[title=\"x]", false},
        {"--hide", "a\\", false},
        {"--hide", "@import \"x.css\"", false},
        {"--hide", "a; b", false},
        {"--hide", "a <!-- b", false},
        {"--hide", "li:nth-child(x)", false},
        {"--hide", "a,", false},
        {"--hide", "div >", false},
        {"--hide", "#1a", false},
        {"--hide", "a:url(x)", false},
        // Refused at once, not after the whole time-out of every row.
        {"--wait-for-selector", "#main .ready", true},
        {"--wait-for-selector", "div[data-state=\"done\"] > img", true},
        {"--wait-for-selector", "div[title", false},
        {"--wait-for-selector", "a{color:red}", false},
        {"--wait-for-selector", "#1a", false},
    };
    for (const auto& row : rows)
        QTest::addRow("%s %s", row.option, row.value)
            << QString::fromLatin1(row.option) << QString::fromLatin1(row.value) << row.taken;
    for (const auto& row : parsed)
        QTest::addRow("%s %s", row.option, row.value)
            << QString::fromLatin1(row.option) << QString::fromLatin1(row.value) << row.taken;
    // Nested past any real use: refused, not a stack overflow.
    const QString nested =
        QStringLiteral(":not(").repeated(100000) + QStringLiteral("a") + QStringLiteral(")").repeated(100000);
    QTest::newRow("--hide nested 100000 deep") << QStringLiteral("--hide") << nested << false;
    QTest::newRow("--hide nested 32 deep")
        << QStringLiteral("--hide")
        << QStringLiteral(":is(").repeated(32) + QStringLiteral("a") + QStringLiteral(")").repeated(32) << true;
}

void TestBatchOptions::bounds()
{
    QFETCH(QString, option);
    QFETCH(QString, value);
    QFETCH(bool, taken);
    TBatchOptions options;
    QString message;
    const ParseResult result = ParseBatchOptions(
        {QStringLiteral("thumbrix-batch"), QStringLiteral("--out"), m_dir.path(), option, value, m_list}, &options,
        &message);
    QCOMPARE(result, taken ? ParseResult::Run : ParseResult::Invalid);
    if (!taken) QVERIFY2(message.contains(option), qPrintable(message));
    if (!taken) QVERIFY2(message.contains(QLatin1Char('"') + value + QLatin1Char('"')), qPrintable(message));
    if (!taken) return;
    const double number = value.toDouble();
    if (option == QLatin1String("--retries")) QCOMPARE(options.Settings.Retries, int(number));
    if (option == QLatin1String("--jobs")) QCOMPARE(options.Jobs, int(number));
    if (option == QLatin1String("--settle-max")) {
        QCOMPARE(options.Capture.SettleMaxMs, int(number));
        QCOMPARE(options.Capture.Settle, number > 0);
    }
    if (option == QLatin1String("--timeout")) QCOMPARE(options.Settings.TimeoutMs, qMax(1, int(number * 1000)));
    if (option == QLatin1String("--scale")) QCOMPARE(options.Engine.Scale, number);
    if (option == QLatin1String("--proxy")) QCOMPARE(options.Engine.ProxyServer, value.toLatin1());
    if (option == QLatin1String("--hide")) QCOMPARE(options.Capture.HideSelectors, QStringList{value});
    if (option == QLatin1String("--wait-for-selector")) QCOMPARE(options.Capture.WaitForSelector, value);
}

void TestBatchOptions::refusedTextNotRepeated_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");  // in the message
    QTest::addColumn<QString>("secret"); // never in it

    const auto with = [](const char* before, const char* after) {
        return QString::fromUtf8(before) + QChar(0) + QString::fromUtf8(after);
    };
    const auto row = [](const char* name, const char* option, const QString& value, const char* shown,
                        const QString& secret = QStringLiteral("pw-9")) {
        QTest::newRow(name) << QString::fromLatin1(option) << value << QString::fromUtf8(shown) << secret;
    };
    const auto S = [](const char* text) { return QString::fromUtf8(text); };
    row("proxy-ftp", "--proxy", S("ftp://bob:pw-9@127.0.0.1:21"), "\"ftp://bob@127.0.0.1:21\"");
    row("proxy-with-path", "--proxy", S("http://bob:pw-9@127.0.0.1:3128/x"), "\"http://bob@127.0.0.1:3128/x\"");
    row("proxy-no-scheme", "--proxy", S("bob:pw-9@127.0.0.1:3128"), "\"bob@127.0.0.1:3128\"");
    row("proxy-no-password", "--proxy", S("ftp://bob@127.0.0.1:21"), "\"ftp://bob@127.0.0.1:21\"");
    // A "://" and an "@" after the password must not hide where it ends.
    row("proxy-later-scheme", "--proxy", S("//bob:pw-9@127.0.0.1/http://x@y"), "--proxy must be");
    // The engine cannot offer a SOCKS5 proxy credentials: every page would fail.
    row("proxy-socks5-credentials", "--proxy", S("socks5://bob:pw-9@127.0.0.1:1080"),
        "--proxy: a socks5:// proxy cannot be given a user and password");
    row("proxy-socks5-user", "--proxy", S("socks5://bob@127.0.0.1:1080"),
        "--proxy: a socks5:// proxy cannot be given a user and password");
    row("proxy-nul-in-password", "--proxy", S("http://bob:pw-9%00@127.0.0.1:3128"), "\"http://bob@127.0.0.1:3128\"");
    // A header's value may be a token: only its name is said.
    row("header-no-colon", "--header", S("Authorization Bearer tok-9"), "--header must be \"Name: value\"", S("tok-9"));
    row("header-lone-cr", "--header", S("X-A: 1\rX-B: tok-9"), "--header \"X-A\" must have a value", S("tok-9"));
    row("header-trailing-lf", "--header", S("X-A: tok-9\n"), "--header \"X-A\"", S("tok-9"));
    row("header-nul", "--header", with("X-A: a", "tok-9"), "--header \"X-A\"", S("tok-9"));
    row("header-escapes", "--header", S("X-A: a\x7ftok-9\x1b"), "--header \"X-A\"", S("tok-9"));
    row("user-agent-nul", "--user-agent", with("UA/1", "x"), "--user-agent must be one line of text",
        QString(QChar(0)));
    row("user-agent-escape", "--user-agent", S("UA/1\x1b[2J"), "--user-agent must be one line of text", S("\x1b"));
    row("auth-nul", "--auth", with("ann:pw-9", "x"), "--auth must be USER:PASSWORD");
}

void TestBatchOptions::refusedTextNotRepeated()
{
    QFETCH(QString, option);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QFETCH(QString, secret);
    TBatchOptions options;
    QString message;
    QCOMPARE(ParseBatchOptions(
                 {QStringLiteral("thumbrix-batch"), QStringLiteral("--out"), m_dir.path(), option, value, m_list},
                 &options, &message),
             ParseResult::Invalid);
    QVERIFY2(message.contains(shown), qPrintable(message));
    QVERIFY2(!message.contains(secret), qPrintable(message));
}

void TestBatchOptions::cookiesFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("cookies"); // "domain path name=value"
    QTest::addColumn<QString>("error");       // empty: the file is taken

    const QByteArray head = "# Netscape HTTP Cookie File\n";
    const QByteArray two = "example.com\tFALSE\t/\tFALSE\t0\ta\tone\n"
                           "#HttpOnly_.example.com\tTRUE\t/p\tTRUE\t4102444800\tb\ttwo\n";
    const QStringList both{QStringLiteral("example.com / a=one"), QStringLiteral("example.com /p b=two")};
    const auto bad = [&head](const char* name, const QByteArray& line, const char* error) {
        QTest::newRow(name) << head + line + '\n' << QStringList{} << QString::fromUtf8(error);
    };
    QTest::newRow("lf") << head + two << both << QString();
    QTest::newRow("crlf") << QByteArray(head + two).replace("\n", "\r\n") << both << QString();
    bad("domain-dot-alone", ".\tTRUE\t/\tFALSE\t0\ta\tone", "line 2: its domain is not a host name");
    bad("domain-empty", "\tFALSE\t/\tFALSE\t0\ta\tone", "line 2 is not a cookie");
    bad("domain-with-path", "evil.example/.example.com\tFALSE\t/\tFALSE\t0\ta\tone",
        "line 2: its domain is not a host name");
    bad("value-with-attribute", "example.com\tFALSE\t/\tFALSE\t0\ta\tone; Domain=other.example",
        "line 2: its value holds");
    bad("value-with-cr", "example.com\tFALSE\t/\tFALSE\t0\ta\to\rne", "line 2: its value holds");
    bad("value-with-nul", QByteArray("example.com\tFALSE\t/\tFALSE\t0\ta\to") + '\0' + "ne", "line 2: its value holds");
    bad("name-with-equals", "example.com\tFALSE\t/\tFALSE\t0\ta=b\tone", "line 2: its name holds");
    bad("name-with-semicolon", "example.com\tFALSE\t/\tFALSE\t0\ta;b\tone", "line 2: its name holds");
    bad("path-with-semicolon", "example.com\tFALSE\t/;Secure\tFALSE\t0\ta\tone", "line 2: its path holds");
}

void TestBatchOptions::cookiesFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, cookies);
    QFETCH(QString, error);
    const QString path = m_dir.filePath(QStringLiteral("cookies.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), text.size());
    file.close();
    TBatchOptions options;
    QString message;
    const ParseResult result = ParseBatchOptions({QStringLiteral("thumbrix-batch"), QStringLiteral("--out"),
                                                  m_dir.path(), QStringLiteral("--cookies"), path, m_list},
                                                 &options, &message);
    QCOMPARE(result, error.isEmpty() ? ParseResult::Run : ParseResult::Invalid);
    QVERIFY2(message.contains(error), qPrintable(message));
    QStringList read;
    for (const TCookie& c : std::as_const(options.Capture.Cookies))
        read << QString::fromUtf8(c.Domain + ' ' + c.Path + ' ' + c.Name + '=' + c.Value);
    QCOMPARE(read, cookies);
}

QTEST_GUILESS_MAIN(TestBatchOptions)
#include "TestBatchOptions.moc"
