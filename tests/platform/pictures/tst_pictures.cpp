/*
 * Tests the picture catalogue. It checks how an icon number held in a QVariant maps to a category
 * picture key, and the order of the editors' ImageList. It checks that every picture and command
 * picture is 16x16 and differs from all the others by enough pixels. It also checks that key
 * lookup ignores case, and that an unknown key raises the Element not found run-time error, which
 * guard::run reports against the numbered step that failed. The two helpers compare images pixel
 * by pixel.
 */
#include "platform/base/RuntimeGuard.h"
#include "platform/pictures/CategoryPictures.h"
#include "platform/pictures/ImageList.h"
#include "platform/pictures/Pictures.h"
#include "tests/fixtures/RuntimeErrors.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace tracelet;
using pictures::ImageList;

namespace {

// Pixels in which two pictures differ plainly to the eye.
int differingPixels(const QImage& a, const QImage& b)
{
    // Sums the absolute differences over red, green, blue and alpha, and counts a pixel when the
    // sum exceeds 96. For example, opaque black against opaque (40,40,40) sums to 120 and counts,
    // while against (30,30,30) it sums to 90 and does not. The loop runs over a's size and reads b
    // at the same coordinates, so b must be at least as large; the tests only pass 16x16 images.
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            const int distance = qAbs(p.red() - q.red()) + qAbs(p.green() - q.green()) + qAbs(p.blue() - q.blue())
                + qAbs(p.alpha() - q.alpha());
            count += distance > 96 ? 1 : 0;
        }
    }
    return count;
}

// True only when every pixel is fully transparent.
bool isEmpty(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() != 0)
                return false;
    return true;
}

} // namespace

class TestPictures : public QObject {
    Q_OBJECT

private slots:
    void theIconNumberPicksThePicture_data()
    {
        QTest::addColumn<QVariant>("icon");
        QTest::addColumn<QString>("key");
        // Numbers 2 to 60 name the letter keys in order: a to z, then aa to zz, then aaa onward.
        // So 27 is z, 28 is aa, 53 is zz, 54 is aaa, and 60 is ggg, the seventh after 54 counting
        // 54 itself.
        QTest::newRow("1 is Other") << QVariant(1) << u"Other"_s;
        QTest::newRow("2 the first category picture") << QVariant(2) << u"a"_s;
        QTest::newRow("27") << QVariant(27) << u"z"_s;
        QTest::newRow("28") << QVariant(28) << u"aa"_s;
        QTest::newRow("53") << QVariant(53) << u"zz"_s;
        QTest::newRow("54") << QVariant(54) << u"aaa"_s;
        QTest::newRow("60 the last") << QVariant(60) << u"ggg"_s;
        // Anything outside 1..60, or that is not a whole number, falls back to Other. This
        // includes a fraction, a bool, a null or empty QVariant, and text that is not a number.
        // Whole numbers of other types count, as do reals and padded text: short 3 gives b, 4.0
        // gives c, and " 5 " gives d.
        QTest::newRow("0") << QVariant(0) << u"Other"_s;
        QTest::newRow("negative") << QVariant(-5) << u"Other"_s;
        QTest::newRow("61") << QVariant(61) << u"Other"_s;
        QTest::newRow("huge") << QVariant(qint64(1) << 40) << u"Other"_s;
        QTest::newRow("huge unsigned") << QVariant(quint64(-1)) << u"Other"_s;
        QTest::newRow("null") << QVariant(QMetaType::fromType<int>()) << u"Other"_s;
        QTest::newRow("nothing") << QVariant() << u"Other"_s;
        QTest::newRow("16-bit") << QVariant::fromValue<short>(3) << u"b"_s;
        QTest::newRow("whole real") << QVariant(4.0) << u"c"_s;
        QTest::newRow("fraction") << QVariant(4.5) << u"Other"_s;
        QTest::newRow("text") << QVariant(u" 5 "_s) << u"d"_s;
        QTest::newRow("text no number") << QVariant(u"five"_s) << u"Other"_s;
        QTest::newRow("truth value") << QVariant(true) << u"Other"_s;
    }

    void theIconNumberPicksThePicture()
    {
        QFETCH(QVariant, icon);
        QFETCH(QString, key);
        QCOMPARE(pictures::categoryPictureKey(icon), key);
    }

    // The tree view list is 1-based and holds 76 keys: 16 editor pictures, then Other at 17, then
    // the 59 category pictures at 18..76. Index ignores case, so "GGG" finds 76.
    void theEditorsListHoldsOtherThenTheCategoryPictures()
    {
        const ImageList& list = ImageList::treeview();
        QCOMPARE(list.Count(), 76);
        QCOMPARE(list.Index(u"Other"_s), 17);
        QCOMPARE(list.Key(1), u"EventEnabled"_s);
        QCOMPARE(list.Key(16), u"Module"_s);
        QCOMPARE(list.Key(18), u"a"_s);
        QCOMPARE(list.Key(43), u"z"_s);
        QCOMPARE(list.Key(44), u"aa"_s);
        QCOMPARE(list.Key(69), u"zz"_s);
        QCOMPARE(list.Key(70), u"aaa"_s);
        QCOMPARE(list.Key(76), u"ggg"_s);
        QCOMPARE(list.Index(u"GGG"_s), 76);
        // The list and the icon rule agree on every number.
        for (qint64 n = pictures::kFirstIcon; n <= pictures::kLastIcon; ++n)
            QCOMPARE(list.Key(list.Index(ImageList::kOther) + qint32(n) - 1), pictures::categoryPictureKey(n));
    }

    void everyPictureIsDrawnAndTellsItselfApart()
    {
        // Keys that name one picture twice: the tree's and the grid's words for one thing.
        const QList<QStringList> same{{u"Low"_s, u"Low Severity"_s},
                                      {u"Moderate"_s, u"Moderate Severity"_s},
                                      {u"High"_s, u"High Severity"_s},
                                      {u"Flagged"_s, u"Flag"_s}};
        // True when both keys appear in one pair of `same`. Such keys must be pixel-identical;
        // every other pair must differ in at least 6 pixels.
        const auto alike = [&](const QString& a, const QString& b) {
            return std::any_of(same.begin(), same.end(), [&](const QStringList& pair) {
                return pair.contains(a) && pair.contains(b);
            });
        };
        const QStringList& keys = pictures::keys();
        // The 59 matches the category pictures for icon numbers 2 to 60.
        QCOMPARE(keys.size(), 29 + 59);
        QList<QImage> images;
        for (const QString& key : keys) {
            const QImage image = pictures::image(key);
            QCOMPARE(image.size(), QSize(16, 16));
            QCOMPARE(pictures::pixmap(key).size(), QSize(16, 16));
            // Blank is the only picture that may be, and must be, fully transparent.
            QCOMPARE(isEmpty(image), key == u"Blank"_s);
            images << image;
        }
        for (int i = 0; i < keys.size(); ++i) {
            for (int j = i + 1; j < keys.size(); ++j) {
                const int differing = differingPixels(images[i], images[j]);
                if (alike(keys[i], keys[j]))
                    QVERIFY2(differing == 0, qPrintable(keys[i] + u" / "_s + keys[j]));
                else
                    QVERIFY2(differing >= 6, qPrintable(keys[i] + u" / "_s + keys[j] + u": "_s
                                                         + QString::number(differing)));
            }
        }
    }

    // A toolbar button's picture means its command: no two commands, and no
    // command and grid or editor picture, look alike.
    void everyCommandHasAPictureOfItsOwn()
    {
        const QStringList& commands = pictures::commandKeys();
        // Each of these toolbar commands must have a picture.
        for (const char* command : {"Resume", "Pause", "Maintain Events", "Close", "Page Setup", "Print Preview",
                                    "Print", "Export", "Configure", "Delete", "Filter", "Print Report",
                                    "Report Preview", "First Page", "Previous Page", "Next Page", "Last Page",
                                    "Zoom In", "Zoom Out", "Fit Width"})
            QVERIFY2(commands.contains(QLatin1String(command)), command);
        QList<QImage> set;
        for (const QString& key : pictures::keys())
            set << pictures::image(key);
        for (int i = 0; i < commands.size(); ++i) {
            const QImage image = pictures::commandImage(commands[i]);
            QCOMPARE(image.size(), QSize(16, 16));
            // Command lookup ignores case, and command names are not picture keys.
            QCOMPARE(pictures::commandPixmap(commands[i].toUpper()).size(), QSize(16, 16));
            QVERIFY(!pictures::contains(commands[i]));
            for (int j = i + 1; j < commands.size(); ++j)
                QVERIFY2(differingPixels(image, pictures::commandImage(commands[j])) >= 12,
                         qPrintable(commands[i] + u" / "_s + commands[j]));
            for (int k = 0; k < set.size(); ++k)
                QVERIFY2(differingPixels(image, set[k]) >= 12,
                         qPrintable(commands[i] + u" / "_s + pictures::keys()[k]));
        }
        // Commands and pictures are looked up separately: a picture key does not work as a
        // command, and a command name does not work as a picture.
        QCOMPARE(testing::runtimeErrorOf([] { pictures::commandIcon(u"Plus"_s); }), pictures::kElementNotFound);
        QCOMPARE(testing::runtimeErrorOf([] { pictures::icon(u"Print"_s); }), pictures::kElementNotFound);
    }

    void keysMatchWithoutRegardToCase()
    {
        QVERIFY(pictures::contains(u"low severity"_s));
        QCOMPARE(pictures::image(u"HIGH SEVERITY"_s), pictures::image(u"High Severity"_s));
        // An icon looked up by a lower-case key is found.
        QVERIFY(!pictures::icon(u"plus"_s).isNull());
    }

    void anUnknownKeyIsARunTimeErrorTheGuardReports()
    {
        QList<guard::ErrorInfo> reported;
        bool wentOn = false;
        // Returning Ignore makes guard::run record the error and carry on with the next numbered
        // step.
        const guard::Reporter report = [&](const QString&, const QString&, const guard::ErrorInfo& error) {
            reported << error;
            return qint32(guard::Ignore);
        };
        guard::run(report, u"docAddIn"_s, u"SetupGrid"_s, [&](guard::Procedure& p) {
            // Each of steps 1 to 4 fails with a key that does not exist. Key(0) and Key(77) fall
            // outside the list's 1..76 range.
            p(1, [] { pictures::icon(u"Severity"_s); });
            p(2, [] { ImageList::treeview().Index(u"Nothing"_s); });
            p(3, [] { ImageList::treeview().Key(0); });
            p(4, [] { ImageList::treeview().Key(77); });
            p(5, [&] { wentOn = true; });
        });
        // Step 5 ran, so every failure was reported and then skipped.
        QVERIFY(wentOn);
        QCOMPARE(reported.size(), 4);
        for (int i = 0; i < reported.size(); ++i) {
            // Each report carries 35601 and "Element not found", and its line is the number of the
            // step that failed.
            QCOMPARE(reported[i].number, 35601);
            QCOMPARE(reported[i].description, u"Element not found"_s);
            QCOMPARE(reported[i].line, i + 1);
        }
    }

    void aListKeyWithoutAPictureHasANullIcon()
    {
        // An ImageList built from a key list numbers the keys from 1 and matches them without
        // regard to case. Its icon() returns a null icon both for a listed key that has no picture
        // and for an unlisted key; neither raises an error here.
        const ImageList pages({u"Description"_s, u"DescriptionGray"_s});
        QCOMPARE(pages.Index(u"descriptiongray"_s), 2);
        QVERIFY(pages.icon(u"DescriptionGray"_s).isNull());
        QVERIFY(pages.icon(u"Plus"_s).isNull());
        QVERIFY(!pages.icon(u"Description"_s).isNull());
    }
};

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
