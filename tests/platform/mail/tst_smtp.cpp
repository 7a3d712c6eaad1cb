/*
 * Tests mail sending end to end against an SmtpSink fixture on loopback, which records what
 * arrives and can reject recipients or require a user and password. The tests pin how subjects are
 * cleaned so they cannot add headers, and which recipient texts count as one address. They also
 * pin which mail error number each refusal or failure gives and how sign-on depends on the
 * security setting. Further tests cover how the account is read from the settings, the environment
 * and a password file, and how availability is read from win.ini. Every test starts from a fresh
 * configuration directory with the password variable cleared, set up by init.
 */
#include "platform/base/Error.h"
#include "platform/mail/MailAccount.h"
#include "platform/mail/Smtp.h"
#include "platform/registry/SettingsStore.h"
#include "tests/fixtures/SmtpSink.h"
#include "tests/platform/mail/SilentMailServer.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tracelet;
using testing::SmtpSink;

namespace {

// Security Try is also the default of a loaded account. Against the sink, which offers no TLS, it
// still sends as long as no user is set.
mail::Account accountFor(const SmtpSink& sink)
{
    mail::Account account;
    account.host = QStringLiteral("127.0.0.1");
    account.port = sink.port();
    account.sender = QStringLiteral("tracelet@example.org");
    account.security = mail::Security::Try;
    return account;
}

mail::Message message(const QString& subject = QStringLiteral("Hello"),
                      const QString& body = QStringLiteral("line one\r\nline two\r\n"))
{
    // Fields are recipient, subject and body; the default body already ends its lines in CR LF.
    return mail::Message{QStringLiteral("alice@example.org"), subject, body};
}

void writeFile(const QString& path, const QByteArray& text, QFile::Permissions permissions)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    // Permissions are set after the write and close, because loadAccount checks them and refuses a
    // password file others may read.
    QVERIFY(file.setPermissions(permissions));
}

} // namespace

class TestSmtp : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> config_;

private slots:
    void init()
    {
        // The new directory is made before the assignment releases the old one, so the two paths
        // always differ.
        config_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", config_->path().toLocal8Bit());
        // Cleared so a password set by the account test, or by the shell, does not carry into
        // later tests.
        qunsetenv("TRACELET_MAIL_PASSWORD");
        // win.ini is looked for in this application folder, which must exist before writeFile can
        // create the file there.
        QDir().mkpath(config_->path() + QStringLiteral("/Tracelet2000"));
    }

    void aMessageArrivesWithItsSubjectAndBodyLines()
    {
        SmtpSink sink;
        VERIFY_STARTED(sink);
        // 200 x's followed by an = and a trailing blank, to check that long lines and = signs
        // arrive unchanged in the body lines.
        const QString longLine = QString(200, u'x') + QStringLiteral(" = end ");
        // The empty line and the line starting with a dot must arrive as sent, so the dot is not
        // taken as the end of the data.
        const mail::Result result = mail::send(
            message(QStringLiteral("Tracelet2000 Event Notification for event:Saved"),
                    QStringLiteral("first\r\n  a = b\r\n") + longLine + QStringLiteral("\r\n\r\n.dot line\r\n")),
            accountFor(sink));
        QCOMPARE(result.error, 0);
        QCOMPARE(sink.messages().size(), 1);
        const testing::ReceivedMail mail = sink.messages().first();
        QCOMPARE(mail.mailFrom, QStringLiteral("tracelet@example.org"));
        QCOMPARE(mail.recipients, QStringList{QStringLiteral("alice@example.org")});
        QCOMPARE(mail.subject, QStringLiteral("Tracelet2000 Event Notification for event:Saved"));
        QCOMPARE(mail.bodyLines(),
                 (QStringList{QStringLiteral("first"), QStringLiteral("  a = b"), longLine, QString(), QStringLiteral(".dot line")}));
        QCOMPARE(mail.header(QStringLiteral("To")), QStringList{QStringLiteral("alice@example.org")});
        QVERIFY(mail.raw.contains("\r\n\r\n")); // lines end in CR LF on the wire
    }

    void headerTextCannotAddHeadersOrRecipients_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("expected");
        // Each CR and each LF becomes one blank, so CR LF leaves two blanks and the would-be
        // header stays inside the subject.
        QTest::newRow("CR LF and a header") << QStringLiteral("X\r\nBcc: mallory@example.org")
                                           << QStringLiteral("X  Bcc: mallory@example.org");
        QTest::newRow("bare LF") << QStringLiteral("X\nTo: mallory@example.org") << QStringLiteral("X To: mallory@example.org");
        // Non-ASCII letters must arrive unchanged in the subject.
        QTest::newRow("not ASCII") << QStringLiteral("Grüße ☃ \r\nCc: m@example.org") << QStringLiteral("Grüße ☃   Cc: m@example.org");
        // Text that looks like an encoded word must read back as the same literal text, not as
        // what it encodes.
        QTest::newRow("encoded-word look-alike") << QStringLiteral("=?UTF-8?B?QmNjOiBt?=") << QStringLiteral("=?UTF-8?B?QmNjOiBt?=");
        // A 3000-character subject must arrive whole yet spread over several lines, since no raw
        // line may pass the limit checked below.
        QTest::newRow("very long") << QString(3000, u'e') << QString(3000, u'e');
    }

    void headerTextCannotAddHeadersOrRecipients()
    {
        QFETCH(QString, subject);
        QFETCH(QString, expected);
        SmtpSink sink;
        VERIFY_STARTED(sink);
        QCOMPARE(mail::send(message(subject), accountFor(sink)).error, 0);
        // value(0) gives an empty mail if nothing arrived, so the comparisons fail instead of
        // crashing.
        const testing::ReceivedMail mail = sink.messages().value(0);
        QCOMPARE(mail.recipients, QStringList{QStringLiteral("alice@example.org")});
        QCOMPARE(mail.subject, expected);
        QVERIFY(mail.header(QStringLiteral("Bcc")).isEmpty());
        QVERIFY(mail.header(QStringLiteral("Cc")).isEmpty());
        QCOMPARE(mail.header(QStringLiteral("To")).size(), 1);
        // Splitting at LF leaves each line's CR on it, so 999 is 998 characters plus CR, the SMTP
        // line limit without its LF.
        for (const QByteArray& line : mail.raw.split('\n'))
            QVERIFY2(line.size() <= 999, "no line longer than SMTP allows");
    }

    void theRecipientMustBeOneAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("single");
        QTest::newRow("plain") << QStringLiteral("bob@example.org") << true;
        // Blanks and tabs around one address are allowed, but a trailing line end is not, as the
        // rows below show.
        QTest::newRow("blanks around") << QStringLiteral("  bob@example.org\t") << true;
        QTest::newRow("local host") << QStringLiteral("bob@localhost") << true;
        QTest::newRow("two by comma") << QStringLiteral("bob@example.org, eve@example.org") << false;
        QTest::newRow("two by semicolon") << QStringLiteral("bob@example.org;eve@example.org") << false;
        // A recipient that could close the address and start a second RCPT command is refused.
        QTest::newRow("CR LF command") << QStringLiteral("bob@example.org>\r\nRCPT TO:<eve@example.org") << false;
        QTest::newRow("trailing LF") << QStringLiteral("bob@example.org\n") << false;
        QTest::newRow("trailing CR LF") << QStringLiteral("bob@example.org\r\n") << false;
        // Only a bare address counts; a display name with angle brackets is refused.
        QTest::newRow("display name") << QStringLiteral("Bob <bob@example.org>") << false;
        QTest::newRow("no domain") << QStringLiteral("bob@") << false;
        QTest::newRow("no at") << QStringLiteral("bob.example.org") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void theRecipientMustBeOneAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, single);
        QCOMPARE(mail::isSingleAddress(address), single);
    }

    void refusalsAndFailuresGiveMailErrorNumbers()
    {
        SmtpSink sink({.reject = {QStringLiteral("nobody@example.org")}});
        VERIFY_STARTED(sink);
        mail::Message toNobody = message();
        toNobody.to = QStringLiteral("nobody@example.org");
        mail::Result result = mail::send(toNobody, accountFor(sink));
        QCOMPARE(result.error, mail::errors::UnknownRecipient);
        // A refused recipient is not a sign-on failure.
        QVERIFY(!result.signOnFailed);

        mail::Message toTwo = message();
        toTwo.to = QStringLiteral("bob@example.org, eve@example.org");
        // Two addresses are refused; the empty message list below shows that none of the three
        // sends so far delivered anything.
        QCOMPARE(mail::send(toTwo, accountFor(sink)).error, mail::errors::InvalidRecipients);
        mail::Account noSender = accountFor(sink);
        noSender.sender = QStringLiteral("me@example.org\r\nX: y");
        // A sender holding a line break is refused as having no originator.
        QCOMPARE(mail::send(message(), noSender).error, mail::errors::NoOriginator);
        QVERIFY(sink.messages().isEmpty());

        // Listening and then closing yields a port that was just free and now has no listener, so
        // connecting is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        mail::Account nobodyListens = accountFor(sink);
        nobodyListens.port = closed.serverPort();
        closed.close();
        QCOMPARE(mail::send(message(), nobodyListens).error, mail::errors::NetworkFailure);
    }

    // A server that takes the connection and never answers ends the transfer
    // at the time limit, as a network failure; how long that takes is
    // bench_timelimits'.
    void aSilentServerEndsAtTheTimeLimit()
    {
        const testing::SilentMailServer silent;
        const mail::Result result = mail::send(message(), silent.account());
        // The detail text, not just the number, must say the wait timed out; it is printed if the
        // check fails.
        QCOMPARE(result.error, mail::errors::NetworkFailure);
        QVERIFY2(result.detail.contains(QStringLiteral("timed out")), qPrintable(result.detail));
    }

    void aSignOnUsesTheUserAndThePassword()
    {
        const QString secret = QStringLiteral("s3cret-pa55");
        // The sink accepts only this user and password pair, given as user:password.
        SmtpSink sink({.credentials = QStringLiteral("mailer:") + secret});
        VERIFY_STARTED(sink);
        mail::Account account = accountFor(sink);
        account.user = QStringLiteral("mailer");
        account.password = secret;
        // The test server offers no TLS: "Try" refuses to sign on in the clear...
        const mail::Result clear = mail::send(message(), account);
        // The credentials are right here; the refusal comes from the missing TLS, yet it is still
        // reported as a sign-on failure.
        QVERIFY(clear.signOnFailed);
        QCOMPARE(sink.messages().size(), 0);
        // ...and only "None" says that the clear is wanted.
        account.security = mail::Security::None;
        QCOMPARE(mail::send(message(), account).error, 0);
        QCOMPARE(sink.messages().size(), 1);

        // A wrong password is refused by the sink; the count staying at 1 shows nothing more was
        // delivered.
        account.password = QStringLiteral("wrong");
        const mail::Result refused = mail::send(message(), account);
        QVERIFY(refused.signOnFailed);
        QCOMPARE(refused.error, mail::errors::LoginFailure);
        // The failure detail must not echo the password that was sent.
        QVERIFY(!refused.detail.contains(QStringLiteral("wrong")));
        QCOMPARE(sink.messages().size(), 1);
    }

    void theAccountComesFromTheSettingsAndThePasswordFile()
    {
        const QString app = QStringLiteral("Brackwell"), section = QStringLiteral("Mail");
        // With no settings saved, the account falls back to localhost port 25 with Security Try
        // and a sender starting with tracelet@.
        mail::Account account = mail::loadAccount();
        QCOMPARE(account.host, QStringLiteral("localhost"));
        QCOMPARE(account.port, 25);
        QCOMPARE(account.security, mail::Security::Try);
        QVERIFY(account.sender.startsWith(QStringLiteral("tracelet@")));

        // Server holds host and port together, and Security's StartTLS maps to StartTls; this
        // application name and section are where loadAccount reads.
        settings::save(app, section, QStringLiteral("Server"), QStringLiteral("mail.example.org:587"));
        settings::save(app, section, QStringLiteral("Sender"), QStringLiteral("logs@example.org"));
        settings::save(app, section, QStringLiteral("Security"), QStringLiteral("StartTLS"));
        settings::save(app, section, QStringLiteral("User"), QStringLiteral("mailer"));
        // With no password file yet, the password is taken from TRACELET_MAIL_PASSWORD.
        qputenv("TRACELET_MAIL_PASSWORD", "from-environment");
        account = mail::loadAccount();
        QCOMPARE(account.host, QStringLiteral("mail.example.org"));
        QCOMPARE(account.port, 587);
        QCOMPARE(account.sender, QStringLiteral("logs@example.org"));
        QCOMPARE(account.security, mail::Security::StartTls);
        QCOMPARE(account.user, QStringLiteral("mailer"));
        QCOMPARE(account.password, QStringLiteral("from-environment"));

        // A password file readable only by its owner takes precedence over the environment
        // variable, and its trailing line end is dropped.
        writeFile(mail::passwordFilePath(), "from-file\n", QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(mail::loadAccount().password, QStringLiteral("from-file"));

        // Adding group read makes the same file unusable: loadAccount throws an Error of kind
        // MailSettings whose message leaves out the password.
        writeFile(mail::passwordFilePath(), "from-file\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        try {
            mail::loadAccount();
            QFAIL("a password file others may read was used");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), QStringLiteral("MailSettings"));
            QVERIFY(!e.message().contains(QStringLiteral("from-file")));
        }

        // With the Server value holding a path and query, loadAccount must still throw Error.
        settings::save(app, section, QStringLiteral("Server"), QStringLiteral("evil.org/path?x=@y"));
        QVERIFY_THROWS_EXCEPTION(Error, mail::loadAccount());
    }

    void mailIsAvailableWhenWinIniSaysSo_data()
    {
        QTest::addColumn<QByteArray>("winIni");
        QTest::addColumn<bool>("available");
        // Without the file, or without its MAIL section, mail counts as unavailable.
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("no section") << QByteArray("[windows]\nload=\n") << false;
        QTest::newRow("MAPI=1") << QByteArray("[MAIL]\nMAPI=1\n") << true;
        // Section and key names match in any letter case.
        QTest::newRow("mapi=1 any case") << QByteArray("[mail]\nmapi=1\n") << true;
        // Only MAPI=1 turns mail on; 0 leaves it off.
        QTest::newRow("MAPI=0") << QByteArray("[MAIL]\nMAPI=0\n") << false;
    }

    void mailIsAvailableWhenWinIniSaysSo()
    {
        QFETCH(QByteArray, winIni);
        QFETCH(bool, available);
        // The no-file row writes nothing and relies on init having made a fresh directory.
        if (!winIni.isEmpty())
            writeFile(config_->path() + QStringLiteral("/Tracelet2000/win.ini"), winIni,
                      QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(mail::available(), available);
    }
};

QTEST_GUILESS_MAIN(TestSmtp)
#include "tst_smtp.moc"
