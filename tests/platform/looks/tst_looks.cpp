/*
 * Checks the looks helpers that turn stored settings into what is drawn: numbers into colours,
 * stored font records into fonts, and setting text into truth values and numbers. Colour tests
 * resolve system colours against a made-up palette. Font tests read and write the six font
 * settings through the settings store. Text tests pin parsing, rounding and range errors. Each
 * raised error is caught by runtimeErrorOf and compared as its number, with 0 meaning none was
 * raised, and each test runs against its own empty configuration directory set up by init.
 */
#include "platform/base/RuntimeGuard.h"
#include "platform/looks/Colours.h"
#include "platform/looks/Fonts.h"
#include "platform/looks/StoredText.h"
#include "platform/registry/SettingsStore.h"
#include "tests/fixtures/RuntimeErrors.h"

#include <QFontInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
using namespace tracelet;

namespace {

// A palette whose roles are told apart by their colours.
QPalette testPalette()
{
    // Each colour's blue part equals the low index of the stored number expected to pick that
    // role: Button's 15 matches -2147483633, which is 0x8000000F. So a row that resolves to the
    // wrong role shows a wrong colour.
    QPalette palette;
    palette.setColor(QPalette::Button, QColor(1, 1, 15));
    palette.setColor(QPalette::Base, QColor(2, 2, 5));
    palette.setColor(QPalette::Window, QColor(3, 3, 30));
    // Only the disabled text colour is set, so the row expecting (4, 4, 17) must be looked up in
    // that colour group.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(4, 4, 17));
    return palette;
}

const QString kApp = u"Tracelet2000"_s;
const QString kSection = u"Config"_s;

} // namespace

class TestLooks : public QObject {
    Q_OBJECT

private:
    // Held in an optional so each init can replace the directory; emplace destroys the previous
    // one, removing its files, before making a new one.
    std::optional<QTemporaryDir> config_;

private slots:
    void init()
    {
        config_.emplace();
        // Settings are written under XDG_CONFIG_HOME, so pointing it at the fresh directory keeps
        // each test from seeing what another saved.
        qputenv("XDG_CONFIG_HOME", config_->path().toLocal8Bit());
    }

    void aStoredNumberShowsItsColour_data()
    {
        QTest::addColumn<qint32>("stored");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<qint32>("error");
        QTest::newRow("black") << 0 << QColor(0, 0, 0) << 0;
        QTest::newRow("red is the low byte") << 0xFF << QColor(255, 0, 0) << 0;
        QTest::newRow("blue is the high byte") << 0xFF0000 << QColor(0, 0, 255) << 0;
        // Red is the low byte and blue the third, so 0x123456 shows as red 0x56, green 0x34, blue
        // 0x12.
        QTest::newRow("mixed") << 0x123456 << QColor(0x56, 0x34, 0x12) << 0;
        // Numbers with the top bit set name palette roles by their low bits. An index with no
        // role, or any set bit between the top bit and the index, gives error 380 and an invalid
        // colour.
        QTest::newRow("button face") << qint32(-2147483633) << QColor(1, 1, 15) << 0;
        QTest::newRow("window background") << qint32(0x80000005) << QColor(2, 2, 5) << 0;
        QTest::newRow("gray text") << qint32(0x80000011) << QColor(4, 4, 17) << 0;
        QTest::newRow("menu bar") << qint32(0x8000001E) << QColor(3, 3, 30) << 0;
        QTest::newRow("no system colour 25") << qint32(0x80000019) << QColor() << 380;
        QTest::newRow("no system colour 99") << qint32(0x80000063) << QColor() << 380;
        QTest::newRow("stray high bits") << qint32(0xFF00000F) << QColor() << 380;
    }

    void aStoredNumberShowsItsColour()
    {
        QFETCH(qint32, stored);
        QFETCH(QColor, colour);
        QFETCH(qint32, error);
        QColor shown;
        // The colour is assigned inside the lambda so the row can also check that it stays invalid
        // when the call raises an error.
        QCOMPARE(testing::runtimeErrorOf([&] { shown = looks::colour(stored, testPalette()); }), error);
        QCOMPARE(shown, colour);
        // isSystemColour must agree with the sign for every row, even the stray-high-bits row that
        // fails to resolve.
        QCOMPARE(looks::isSystemColour(stored), stored < 0);
    }

    void aChosenColourStoresAsItsNumber()
    {
        // Storing packs red, green and blue into bytes 0, 1 and 2, so (1, 2, 3) becomes 0x030201,
        // and colour() with no palette reads it back unchanged.
        QCOMPARE(looks::storedColour(QColor(1, 2, 3)), 0x030201);
        const QColor chosen(200, 100, 50);
        QCOMPARE(looks::colour(looks::storedColour(chosen)), chosen);
        QCOMPARE(looks::kButtonFace, qint32(-2147483633));
    }

    void aWindowsFaceShowsInItsFreeTwin_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("MS Sans Serif") << u"MS Sans Serif"_s << u"Liberation Sans"_s;
        QTest::newRow("Arial") << u"Arial"_s << u"Liberation Sans"_s;
        QTest::newRow("Times New Roman") << u"Times New Roman"_s << u"Liberation Serif"_s;
        QTest::newRow("Courier") << u"Courier"_s << u"Liberation Mono"_s;
        QTest::newRow("Courier New") << u"Courier New"_s << u"Liberation Mono"_s;
        QTest::newRow("a free face") << u"Liberation Serif"_s << u"Liberation Serif"_s;
    }

    void aWindowsFaceShowsInItsFreeTwin()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        // The record fields run name, size, bold, italic, strikethru, underline, as the flags
        // checked below show.
        const QFont font = looks::font({name, 8.5f, true, false, true, false});
        // family() keeps the stored name so it saves back unchanged, while QFontInfo reports the
        // face actually matched, which shownFamily must predict.
        QCOMPARE(font.family(), name);
        QCOMPARE(QFontInfo(font).family(), shown);
        QCOMPARE(looks::shownFamily(name), shown);
        // 8.5 must come back exactly, not rounded to whole points.
        QCOMPARE(looks::pointSize(font), 8.5f);
        QVERIFY(font.bold() && !font.italic() && font.strikeOut() && !font.underline());
        QCOMPARE(looks::storedFont(font).name, name);
    }

    void theSizeForAutosizeComesInPoints()
    {
        QFont pixels;
        pixels.setPixelSize(16);
        // A pixel-sized font is reported in points at three quarters of its pixels, so 16 pixels
        // give 12.
        QCOMPARE(looks::pointSize(pixels), 12.0f);
        // A size of 0 is refused with error 380.
        QCOMPARE(testing::runtimeErrorOf([] { looks::font({u"Arial"_s, 0, false, false, false, false}); }), 380);
    }

    void theSixSettingsMakeTheFont()
    {
        const looks::StoredFont defaults{u"MS Sans Serif"_s, 8.5f};
        // With nothing saved yet, name and size come from the defaults and the four style flags
        // read as false.
        looks::StoredFont stored = looks::readFont(kApp, kSection, defaults);
        QCOMPARE(stored.name, u"MS Sans Serif"_s);
        QCOMPARE(stored.size, 8.5f);
        QVERIFY(!stored.bold && !stored.italic && !stored.strikethru && !stored.underline);

        looks::saveFont(kApp, kSection, {u"Courier"_s, 8.25f, false, true, false, true});
        // Sizes are saved as their shortest text and flags as True or False, under keys such as
        // FontSize and FontItalic.
        QCOMPARE(settings::get(kApp, kSection, u"FontSize"_s), u"8.25"_s);
        QCOMPARE(settings::get(kApp, kSection, u"FontItalic"_s), u"True"_s);
        stored = looks::readFont(kApp, kSection, defaults);
        QCOMPARE(stored.name, u"Courier"_s);
        QCOMPARE(stored.size, 8.25f);
        QVERIFY(stored.italic && stored.underline && !stored.bold);

        settings::save(kApp, kSection, u"FontBold"_s, u"yes"_s);
        // A flag whose text is no truth value makes the whole read fail with error 13, the same
        // error toBoolean gives for yes. The read does not fall back to the default.
        QCOMPARE(testing::runtimeErrorOf([&] { looks::readFont(kApp, kSection, defaults); }), 13);
    }

    void storedTextReadsAsTruthValuesAndNumbers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<qint32>("error");
        QTest::newRow("True") << u"bool"_s << u"True"_s << QVariant(true) << 0;
        // Blanks around the text and letter case are ignored.
        QTest::newRow("false, blanks, case") << u"bool"_s << u" fALSE "_s << QVariant(false) << 0;
        // Any number reads as a truth value by whether it is zero.
        QTest::newRow("a number is true") << u"bool"_s << u"-1"_s << QVariant(true) << 0;
        QTest::newRow("zero is false") << u"bool"_s << u"0"_s << QVariant(false) << 0;
        QTest::newRow("no truth value") << u"bool"_s << u"yes"_s << QVariant() << 13;
        QTest::newRow("empty") << u"bool"_s << u""_s << QVariant() << 13;
        QTest::newRow("a fraction stays") << u"single"_s << u"8.25"_s << QVariant(8.25f) << 0;
        QTest::newRow("exponent") << u"single"_s << u"1e2"_s << QVariant(100.0f) << 0;
        QTest::newRow("no number") << u"single"_s << u"big"_s << QVariant() << 13;
        // 1e39 parses but is beyond the largest single, about 3.4e38, so it gives error 6 rather
        // than 13.
        QTest::newRow("beyond a single") << u"single"_s << u"1e39"_s << QVariant() << 6;
        // Conversion to long rounds halves to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
        QTest::newRow("half to even down") << u"long"_s << u"2.5"_s << QVariant(2) << 0;
        QTest::newRow("half to even up") << u"long"_s << u"3.5"_s << QVariant(4) << 0;
        QTest::newRow("negative") << u"long"_s << u" -7 "_s << QVariant(-7) << 0;
        // 2147483648 is one past the largest 32-bit value, so it overflows with error 6.
        QTest::newRow("beyond 32 bits") << u"long"_s << u"2147483648"_s << QVariant() << 6;
        QTest::newRow("no whole number") << u"long"_s << u"abc"_s << QVariant() << 13;
    }

    void storedTextReadsAsTruthValuesAndNumbers()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QVariant, value);
        QFETCH(qint32, error);
        QVariant read;
        QCOMPARE(testing::runtimeErrorOf([&] {
                     if (kind == u"bool"_s)
                         read = looks::toBoolean(text);
                     else if (kind == u"single"_s)
                         read = looks::toSingle(text);
                     else
                         read = looks::toLong(text);
                 }),
                 error);
        // Rows that raise an error expect read to stay an invalid QVariant, so no partial value
        // may be assigned.
        QCOMPARE(read, value);
    }

    void storedTextIsWrittenAsItIsRead()
    {
        for (float size : {8.5f, 10.0f, 8.25f, 9.75f, 8.1f}) {
            // Each size must round-trip exactly through its text, including 8.1, which has no
            // exact binary form, so singleText must write enough digits.
            QCOMPARE(looks::toSingle(looks::singleText(size)), size);
        }
        // Whole values are written without a fraction.
        QCOMPARE(looks::singleText(10.0f), u"10"_s);
        QCOMPARE(looks::booleanText(false), u"False"_s);
    }
};

QTEST_MAIN(TestLooks)
#include "tst_looks.moc"
