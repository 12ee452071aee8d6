// --proxy and the Options window's Proxy.
#include "FuzzCheck.h"
#include "capture/CaptureChoices.h"
#include "capture/CaptureOptions.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

const QString kPassword = QStringLiteral("Pw7secretQ");

// Whatever becomes of the address, the password is shown nowhere.
void CheckPasswordHidden(const QString& text)
{
    const QString option = QStringLiteral("--proxy");
    QByteArray server;
    QString user;
    QString password;
    QString message;
    const bool ok = CaptureField::Proxy(option, text, &server, &user, &password, &message);
    if (ok) {
        FUZZ_REQUIRE(!QString::fromLatin1(server).contains(kPassword, Qt::CaseInsensitive),
                     "the proxy's server holds no password");
        FUZZ_REQUIRE(!user.contains(kPassword), "the proxy's user is not its password");
    } else {
        FUZZ_REQUIRE(!message.contains(kPassword, Qt::CaseInsensitive),
                     "a refused proxy is not printed with its password");
    }
    FUZZ_REQUIRE(!ProxyWithoutPassword(text).contains(kPassword, Qt::CaseInsensitive),
                 "the proxy kept or shown holds no password");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(Fuzz::Bytes(data, size));
    QByteArray server;
    QString user;
    QString password;
    if (ParseProxyUrl(text, &server, &user, &password)) {
        FUZZ_REQUIRE(!Fuzz::HasControl(user) && !Fuzz::HasControl(password),
                     "a proxy's user and password hold no control character");
        const QUrl given(text);
        const QUrl taken(QString::fromLatin1(server));
        FUZZ_REQUIRE(taken.isValid(), "the proxy's server is an address");
        FUZZ_REQUIRE(taken.userInfo().isEmpty() && !server.contains('@'), "the proxy's server holds no credentials");
        FUZZ_REQUIRE(taken.host() == given.host() && taken.port() == given.port(),
                     "the proxy's server has the host and port given");
        QByteArray again;
        QString againUser;
        QString againPassword;
        FUZZ_REQUIRE(ParseProxyUrl(QString::fromLatin1(server), &again, &againUser, &againPassword) && again == server,
                     "the proxy's server reads back as itself");
    }
    // The same address with a password after the user: "scheme://user:PASSWORD@rest", the
    // scheme optional, the user up to the input's first "@".
    static const QRegularExpression userPart(QStringLiteral("^(?:[A-Za-z][A-Za-z0-9+.-]*:)?//[^/?#@]*$"));
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at >= 0 && userPart.match(text.left(at)).hasMatch())
        CheckPasswordHidden(text.left(at) + QLatin1Char(':') + kPassword + text.mid(at));
    return 0;
}
