// Which values thumbrix-batch takes at the edges of each range, and which it refuses.

#include "batch/BatchOptions.h"

#include <QTemporaryDir>
#include <QTest>

class TestBatchOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void bounds_data();
    void bounds();
    void proxyPasswordNotRepeated_data();
    void proxyPasswordNotRepeated();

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
    for (const auto& row : rows)
        QTest::addRow("%s %s", row.option, row.value)
            << QString::fromLatin1(row.option) << QString::fromLatin1(row.value) << row.taken;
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
}

void TestBatchOptions::proxyPasswordNotRepeated_data()
{
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("shown");

    QTest::newRow("ftp") << QStringLiteral("ftp://bob:pw-9@127.0.0.1:21") << QStringLiteral("ftp://bob@127.0.0.1:21");
    QTest::newRow("with-path") << QStringLiteral("http://bob:pw-9@127.0.0.1:3128/x")
                               << QStringLiteral("http://bob@127.0.0.1:3128/x");
    QTest::newRow("no-scheme") << QStringLiteral("bob:pw-9@127.0.0.1:3128") << QStringLiteral("bob@127.0.0.1:3128");
    QTest::newRow("no-password") << QStringLiteral("ftp://bob@127.0.0.1:21")
                                 << QStringLiteral("ftp://bob@127.0.0.1:21");
}

void TestBatchOptions::proxyPasswordNotRepeated()
{
    QFETCH(QString, proxy);
    QFETCH(QString, shown);
    TBatchOptions options;
    QString message;
    QCOMPARE(ParseBatchOptions({QStringLiteral("thumbrix-batch"), QStringLiteral("--out"), m_dir.path(),
                                QStringLiteral("--proxy"), proxy, m_list},
                               &options, &message),
             ParseResult::Invalid);
    QVERIFY2(message.contains(QLatin1Char('"') + shown + QLatin1Char('"')), qPrintable(message));
    QVERIFY2(!message.contains(QLatin1String("pw-9")), qPrintable(message));
}

QTEST_GUILESS_MAIN(TestBatchOptions)
#include "TestBatchOptions.moc"
