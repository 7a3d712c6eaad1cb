// The viewer's settings: the Registry class, and each section's readers with
// their defaults on an empty store and on junk.
#include "TLViewer/Registry.h"
#include "TLViewer/ViewerSettings.h"
#include "platform/registry/SettingsStore.h"

#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace tracelet;
using namespace tracelet::viewer;

// Each test starts from an empty store: init gives it a new temporary directory, so nothing
// written by one test is read by the next.
class TestViewerSettings : public QObject {
    Q_OBJECT

    std::optional<QTemporaryDir> config_;

    // Writes raw text with no typed writer in between, so tests can plant junk, differently cased
    // values or values the typed writers would never produce.
    static void store(const QString& section, const QString& key, const QString& value)
    {
        settings::save(kViewerApp, section, key, value);
    }

private slots:
    void init()
    {
        config_.emplace();
        // The new directory becomes XDG_CONFIG_HOME before any test body runs;
        // emptyStoreGivesTheDefaults depends on finding nothing written earlier.
        qputenv("XDG_CONFIG_HOME", config_->path().toLocal8Bit());
    }

    // Registry holds one address (app, section, key) plus a setting: RegSave writes the setting to
    // the address and RegGet replaces the setting with what is stored there.
    void registryReadsAndWritesOneAddress()
    {
        Registry registry;
        QVERIFY(registry.Appname().isEmpty() && registry.Section().isEmpty() && registry.Key().isEmpty()
                && registry.Setting().isEmpty());
        registry.setAppname(kViewerApp);
        registry.setSection(section::Filter);
        registry.setKey(filter::MaxEvents);
        // A number is accepted and stored as its text, as the next check reads back "250".
        registry.setSetting(qint64(250));
        registry.RegSave();
        QCOMPARE(settings::get(kViewerApp, section::Filter, filter::MaxEvents), u"250"_qs);

        // The address stays; a new key read from the same section.
        registry.setKey(filter::Severity);
        registry.setSetting(u"stale"_qs);
        registry.RegGet();
        // RegGet must overwrite the setting even when the key is absent, so "stale" cannot survive
        // the read.
        QCOMPARE(registry.Setting(), QString()); // absent key: empty, not the previous value

        // No cache: another writer is seen at the next read.
        store(section::Filter, filter::Severity, u"filter"_qs);
        registry.RegGet();
        QCOMPARE(registry.Setting(), u"filter"_qs);
        QCOMPARE(registry.Section(), section::Filter);
    }

    void emptyStoreGivesTheDefaults()
    {
        // Defaults on an empty store are Courier at 10 points with every style off, auto size and
        // column dividers on, every filter term off, 100 events and every column hidden.
        const QFont font = viewerQFont(readViewerFont());
        QCOMPARE(font.family(), u"Courier"_qs);
        QCOMPARE(font.pointSizeF(), 10.0);
        QVERIFY(!font.bold() && !font.italic() && !font.strikeOut() && !font.underline());
        QVERIFY(readAutoSize());
        QVERIFY(readColumnDividers());
        for (const QString& key : filter::kTermKeys)
            QVERIFY2(!filterIsOn(key), qPrintable(key));
        QCOMPARE(readMaxEvents(), 100);
        for (const QString& key : column::kKeys)
            QVERIFY2(!columnIsShown(key), qPrintable(key));
    }

    void configRoundTripsAndJunkReadsAsDefault()
    {
        // Fields in order: name, size, bold, italic, strikethru, underline. 8.25 is exact in
        // binary, so the float and double comparisons below can be exact.
        looks::StoredFont font{u"Liberation Mono"_qs, 8.25f, true, false, true, false};
        writeViewerFont(font);
        const looks::StoredFont read = readViewerFont();
        QCOMPARE(read.name, font.name);
        QCOMPARE(read.size, 8.25f);
        QVERIFY(read.bold && !read.italic && read.strikethru && !read.underline);
        QCOMPARE(viewerQFont(read).pointSizeF(), 8.25);
        // Booleans are written as "True".
        QCOMPARE(settings::get(kViewerApp, section::Config, config::FontBold), u"True"_qs);

        store(section::Config, config::FontSize, u"big"_qs);
        store(section::Config, config::FontBold, u"maybe"_qs);
        store(section::Config, config::AutoSize, u"False"_qs);
        store(section::Config, config::ColumnDividers, u"junk"_qs);
        // Unparsable text reads as each reader's own default: size "big" gives 10, bold "maybe"
        // gives false and dividers "junk" give true, while a valid "False" turns auto size off.
        QCOMPARE(readViewerFont().size, 10.0f);
        QVERIFY(!readViewerFont().bold);
        QVERIFY(!readAutoSize());
        QVERIFY(readColumnDividers());
    }

    void switchesAreComparedExactly()
    {
        // Switch values are compared with case: "Filter" leaves the switch off and "filter" turns
        // it on; likewise "Show" is off and "show" is on.
        store(section::Filter, filter::Severity, u"Filter"_qs);
        store(section::FilterValues, filter::Severity, u"High"_qs);
        QVERIFY(!filterIsOn(filter::Severity));
        QCOMPARE(filterValue(filter::Severity), QString()); // value ignored while the switch is off
        store(section::Filter, filter::Severity, u"filter"_qs);
        QCOMPARE(filterValue(filter::Severity), u"High"_qs);

        store(section::Column, column::Flag, u"Show"_qs);
        store(section::Column, column::User, u"show"_qs);
        QVERIFY(!columnIsShown(column::Flag));
        QVERIFY(columnIsShown(column::User));
    }

    void maxEventsText_data()
    {
        // Text is trimmed and rounded half to even ("2.5" gives 2 and "3.5" gives 4). Values above
        // the 32-bit range clamp to 2147483647, values below it give 0, and text that is not a
        // finite number gives the default 100.
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint32>("limit");
        QTest::newRow("absent") << QString() << 100;
        QTest::newRow("empty") << u""_qs << 100;
        QTest::newRow("abc") << u"abc"_qs << 100;
        QTest::newRow("number") << u"250"_qs << 250;
        QTest::newRow("spaces") << u" 7 "_qs << 7;
        QTest::newRow("2.5 to even") << u"2.5"_qs << 2;
        QTest::newRow("3.5 to even") << u"3.5"_qs << 4;
        QTest::newRow("zero: all") << u"0"_qs << 0;
        QTest::newRow("negative: all") << u"-5"_qs << -5;
        QTest::newRow("beyond 32 bits") << u"99999999999"_qs << 2147483647;
        QTest::newRow("below 32 bits: all") << u"-99999999999"_qs << 0;
        QTest::newRow("infinity") << u"inf"_qs << 100;
    }

    void maxEventsText()
    {
        QFETCH(QString, text);
        QFETCH(qint32, limit);
        QCOMPARE(maxEventsFromText(text), limit);
        // Each row is checked twice, parsed directly and read through the store; the null row
        // stores nothing, so the key stays absent.
        if (!text.isNull())
            store(section::Filter, filter::MaxEvents, text);
        QCOMPARE(readMaxEvents(), limit);
    }
};

QTEST_MAIN(TestViewerSettings)
#include "tst_viewersettings.moc"
