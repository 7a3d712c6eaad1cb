/*
 * Tests IniFile, the settings store and the registry hives. XDG_CONFIG_HOME points at a temporary
 * directory, so all their files are written there. Values are written through one IniFile and read
 * through fresh ones, which shows they come from the file. The tests check that names match
 * without regard to case, that INI syntax characters, percent signs, surrounding spaces, line
 * breaks and Unicode round-trip, and that text written by another writer is reread.
 */
#include "platform/registry/IniFile.h"
#include "platform/registry/Registry.h"
#include "platform/registry/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tracelet;

class TestIniFile : public QObject {
    Q_OBJECT

private slots:
    // The temporary directory lives as long as the test object, so files from earlier tests are
    // removed here.
    void init()
    {
        QVERIFY(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
        QFile::remove(path());
        QDir(dir_.filePath(QStringLiteral("Tracelet2000"))).removeRecursively();
    }

    void namesAndValuesRoundTrip_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "Pause" << "Project1" << "True";
        // These rows are names and values that an INI reader could mistake for syntax: path
        // separators, section brackets, =, ; and #, percent escapes, the name General, surrounding
        // spaces, and line breaks.
        QTest::newRow("slashes") << "a/b\\c" << "x/y\\z" << "C:\\temp/x";
        QTest::newRow("General") << "General" << "General" << "General";
        QTest::newRow("ini syntax") << "[s]x" << "k=v;#[" << "=v; not a comment";
        QTest::newRow("percent") << "100%" << "%41" << "%20";
        QTest::newRow("edges and lines") << " s " << " k " << " two\r\nlines ";
        QTest::newRow("empty value") << "s" << "k" << "";
        QTest::newRow("unicode") << QString::fromUtf8("Größe") << QString::fromUtf8("日本\u3000") << QString::fromUtf8("\u3000é");
    }

    void namesAndValuesRoundTrip()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        IniFile(path()).setValue(section, key, value);
        // Writing another section must not disturb the first, and the section must list only its
        // own single entry.
        IniFile(path()).setValue(QStringLiteral("other"), QStringLiteral("k"), QStringLiteral("v"));
        QCOMPARE(IniFile(path()).value(section, key), std::optional<QString>(value));
        QCOMPARE(IniFile(path()).entries(section).size(), 1);
    }

    void namesMatchWithoutRegardToCase()
    {
        IniFile ini(path());
        ini.setValue(QStringLiteral("Pause"), QStringLiteral("MyProject"), QStringLiteral("True"));
        // Writing a name again in different case replaces the first entry rather than adding a
        // second.
        ini.setValue(QStringLiteral("PAUSE"), QStringLiteral("myproject"), QStringLiteral("False"));
        QCOMPARE(ini.value(QStringLiteral("pause"), QStringLiteral("MYPROJECT")), std::optional<QString>(QStringLiteral("False")));
        QCOMPARE(ini.entries(QStringLiteral("Pause")).size(), 1);
        ini.remove(QStringLiteral("pause"), QStringLiteral("MyProject"));
        QCOMPARE(ini.value(QStringLiteral("Pause"), QStringLiteral("MyProject")), std::nullopt);
    }

    // Another process replaces the file: the next read sees its text, even
    // within the same second and with the same size.
    void readsSeeAnotherWriter()
    {
        IniFile ini(path());
        ini.setValue(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("1"));
        QCOMPARE(ini.value(QStringLiteral("s"), QStringLiteral("k")), std::optional<QString>(QStringLiteral("1")));
        // Writes a new file and renames it over the old one. "1" and "2" have the same length, so
        // the file's size and its time to the second are both unchanged, yet the read must return
        // 2.
        QFile other(path() + QStringLiteral(".new"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("[s]\nk=2\n\n");
        other.close();
        QVERIFY(QFile::remove(path()));
        QVERIFY(QFile::rename(other.fileName(), path()));
        QCOMPARE(ini.value(QStringLiteral("s"), QStringLiteral("k")), std::optional<QString>(QStringLiteral("2")));
    }

    void settingsStoreKeepsNamesApart()
    {
        settings::save(QStringLiteral("TL2KDataMarshall"), QStringLiteral("Pause"), QStringLiteral("a\\b"), QStringLiteral("True"));
        // "Pause"/"a\\b" and "Pause\\a"/"b" are different entries, even though joining either pair
        // with a backslash gives the same text.
        settings::save(QStringLiteral("TL2KDataMarshall"), QStringLiteral("Pause\\a"), QStringLiteral("b"), QStringLiteral("False"));
        QCOMPARE(settings::get(QStringLiteral("tl2kdatamarshall"), QStringLiteral("PAUSE"), QStringLiteral("A\\B")), QStringLiteral("True"));
        QCOMPARE(settings::get(QStringLiteral("TL2KDataMarshall"), QStringLiteral("Pause\\a"), QStringLiteral("b")), QStringLiteral("False"));
        // A missing key returns the default passed in.
        QCOMPARE(settings::get(QStringLiteral("TL2KDataMarshall"), QStringLiteral("Pause"), QStringLiteral("missing"), QStringLiteral("dflt")),
                 QStringLiteral("dflt"));
        settings::remove(QStringLiteral("TL2KDataMarshall"), QStringLiteral("Pause"), QStringLiteral("a\\b"));
        // Removing the only entry in "Pause" leaves it empty; the entry under "Pause\\a" is not
        // part of it.
        QVERIFY(settings::all(QStringLiteral("TL2KDataMarshall"), QStringLiteral("Pause")).isEmpty());
    }

    void registryHivesAndWinIniLiveInTheConfigurationDirectory()
    {
        // Writing to the LocalMachine hive creates HKEY_LOCAL_MACHINE.ini in the Tracelet2000
        // folder.
        registry::write(registry::Hive::LocalMachine, QStringLiteral("SOFTWARE\\ODBC\\ODBC.INI\\X"), QStringLiteral("DBQ"), QStringLiteral("/x.db"));
        QVERIFY(QFile::exists(dir_.filePath(QStringLiteral("Tracelet2000/HKEY_LOCAL_MACHINE.ini"))));
        QFile win(dir_.filePath(QStringLiteral("Tracelet2000/win.ini")));
        QVERIFY(win.open(QIODevice::WriteOnly));
        win.write("[MAIL]\r\nMAPI=1\r\n");
        win.close();
        // readWinIni finds [MAIL] and MAPI with lower-case names, in a file written with CRLF line
        // ends.
        QCOMPARE(registry::readWinIni(QStringLiteral("mail"), QStringLiteral("mapi")), std::optional<QString>(QStringLiteral("1")));
    }

private:
    QString path() const { return dir_.filePath(QStringLiteral("test.ini")); }
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
