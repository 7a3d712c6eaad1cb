/*
 * Tests the registry reader's computer-name lookup and its value queries over the INI-backed
 * hives. Before each test, XDG_CONFIG_HOME is moved to a new temporary directory, so every test
 * starts with empty hives. With nothing stored, the computer name is the host name. A stored value
 * written in export notation is read according to its type: a dword becomes signed decimal text,
 * and other types give an empty name. Query roots are passed as decimal text of the predefined key
 * numbers.
 */
#include "platform/base/Error.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryReader.h"

#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tracelet;
namespace reader = tracelet::registryreader;

namespace {

const QString kKey = QLatin1String(reader::kComputerNameKey);
const QString kValue = QLatin1String(reader::kComputerNameValue);
// The root is passed as the decimal text of kLocalMachine.
const QString kMachineRoot = QString::number(reader::kLocalMachine);

} // namespace

class TestRegistryReader : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // emplace replaces the previous directory, so values from an earlier test are gone.
        dir_.emplace();
        QVERIFY(dir_->isValid());
        qputenv("XDG_CONFIG_HOME", dir_->path().toLocal8Bit());
    }

    void theComputerNameIsTheHostName()
    {
        QProcess hostname;
        hostname.start(QStringLiteral("hostname"), {});
        QVERIFY(hostname.waitForFinished(5000));
        // With nothing stored, the name must equal both the hostname command's output and Qt's
        // host name.
        QCOMPARE(reader::GetComputerName(), QString::fromLocal8Bit(hostname.readAllStandardOutput()).trimmed());
        QCOMPARE(reader::GetComputerName(), QSysInfo::machineHostName());
    }

    void theConfigurationCanNameTheComputer_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("computerName");
        QTest::newRow("text") << "BUILD-PC" << "BUILD-PC";
        // dword:0000000c is 12. ffffffff, read as a signed 32-bit number, is -1.
        QTest::newRow("number") << "dword:0000000c" << "12";
        QTest::newRow("negative number") << "dword:ffffffff" << "-1";
        // Expandable text, binary data and an empty value all give an empty name.
        QTest::newRow("expandable text") << "hex(2):41,00,00,00" << "";
        QTest::newRow("binary") << "hex:01,02" << "";
        QTest::newRow("empty") << "" << "";
    }

    void theConfigurationCanNameTheComputer()
    {
        QFETCH(QString, stored);
        QFETCH(QString, computerName);
        registry::write(registry::Hive::LocalMachine, kKey, kValue, stored);
        QCOMPARE(reader::GetComputerName(), computerName);
    }

    void valuesComeWithTheirTypes()
    {
        registry::write(registry::Hive::CurrentUser, QStringLiteral("Software\\Test"), QStringLiteral("Count"),
                        QStringLiteral("dword:0000002a"));
        registry::write(registry::Hive::CurrentUser, QStringLiteral("Software\\Test"), QStringLiteral("Name"),
                        QStringLiteral("Brackwell"));
        const QString userRoot = QString::number(reader::kCurrentUser);
        // Key and value names match without regard to case. A dword comes back as qint32, and 0x2a
        // is 42.
        const QVariant count = reader::QueryValue(QStringLiteral("software\\test"), QStringLiteral("count"), userRoot);
        QCOMPARE(count.metaType(), QMetaType::fromType<qint32>());
        QCOMPARE(count.toInt(), 42);
        QCOMPARE(reader::QueryValue(QStringLiteral("Software\\Test"), QStringLiteral("Name"), userRoot).toString(),
                 QStringLiteral("Brackwell"));
    }

    void resultCodesTellWhatWasMissing()
    {
        registry::write(registry::Hive::LocalMachine, QStringLiteral("SOFTWARE\\Kept"), QStringLiteral("Blob"),
                        QStringLiteral("hex:00"));
        // Set beforehand so the test can show that none of the failing queries writes to it.
        QVariant value = QStringLiteral("untouched");
        // A missing value gives kFileNotFound, a binary value gives kUnhandledType, and a key that
        // does not exist gives kInvalidHandle.
        QCOMPARE(reader::QueryValueEx(reader::openKey(reader::kLocalMachine, QStringLiteral("SOFTWARE\\Kept")),
                                      QStringLiteral("Missing"), value),
                 reader::kFileNotFound);
        QCOMPARE(reader::QueryValueEx(reader::openKey(reader::kLocalMachine, QStringLiteral("SOFTWARE\\Kept")),
                                      QStringLiteral("Blob"), value),
                 reader::kUnhandledType);
        QCOMPARE(reader::QueryValueEx(reader::openKey(reader::kLocalMachine, QStringLiteral("SOFTWARE\\Absent")),
                                      QStringLiteral("Blob"), value),
                 reader::kInvalidHandle);
        QCOMPARE(value.toString(), QStringLiteral("untouched"));
    }

    void aRootThatIsNoPredefinedKeyReadsNothing()
    {
        registry::write(registry::Hive::LocalMachine, kKey, kValue, QStringLiteral("BUILD-PC"));
        // "0" is a number but names no predefined key, so the query returns an invalid QVariant
        // rather than throwing.
        QVERIFY(!reader::QueryValue(kKey, kValue, QStringLiteral("0")).isValid());
        QCOMPARE(reader::QueryValue(kKey, kValue, kMachineRoot).toString(), QStringLiteral("BUILD-PC"));
        try {
            // A root that is not a number raises an Error of kind TypeMismatch.
            reader::QueryValue(kKey, kValue, QStringLiteral("HKLM"));
            QFAIL("a root that is no number was taken");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), QStringLiteral("TypeMismatch"));
        }
    }

private:
    std::optional<QTemporaryDir> dir_;
};

QTEST_GUILESS_MAIN(TestRegistryReader)
#include "tst_registryreader.moc"
