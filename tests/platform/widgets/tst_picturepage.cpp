/*
 * Tests TabStrip hit testing, and PicturePage's mouse reporting and gray mode. A TabStrip is built
 * from its titles, the x positions where each following tab begins, and a value of 20 that bounds
 * the strip in y, as the rows show. tabAt maps a point to a tab index, and a PicturePage reports
 * presses through MouseDown in the picture's own pixels.
 */
#include "platform/widgets/PicturePage.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using tracelet::widgets::PicturePage;
using tracelet::widgets::TabStrip;

namespace {

const TabStrip kFourTabs{{u"Description"_s, u"Location"_s, u"Variables"_s, u"System"_s}, {81.75, 163.5, 245.25}, 20};
const TabStrip kThreeTabs{{u"Contacts"_s, u"Notification"_s, u"Database Management"_s}, {149, 298}, 20};

} // namespace

class TestPicturePage : public QObject {
    Q_OBJECT

private slots:
    void thePressChoosesTheTabByItsX_data()
    {
        QTest::addColumn<TabStrip>("strip");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<int>("tab");
        // A limit belongs to the tab it starts: 81.7 is still tab 0, while 81.75 is tab 1. Any x
        // past the last limit gives the last tab. At y 20 the point lies outside the strip and
        // gives -1, while 19.9 is inside.
        QTest::newRow("left edge") << kFourTabs << 0.0 << 10.0 << 0;
        QTest::newRow("just before 81.75") << kFourTabs << 81.7 << 10.0 << 0;
        QTest::newRow("at 81.75") << kFourTabs << 81.75 << 10.0 << 1;
        QTest::newRow("at 163.5") << kFourTabs << 163.5 << 10.0 << 2;
        QTest::newRow("at 245.25") << kFourTabs << 245.25 << 19.9 << 3;
        QTest::newRow("far right") << kFourTabs << 400.0 << 0.0 << 3;
        QTest::newRow("at y 20") << kFourTabs << 50.0 << 20.0 << -1;
        // Whole-number limits behave the same way: 148 is tab 0, 149 and 297 are tab 1, and 298 is
        // tab 2.
        QTest::newRow("148") << kThreeTabs << 148.0 << 10.0 << 0;
        QTest::newRow("149") << kThreeTabs << 149.0 << 10.0 << 1;
        QTest::newRow("297") << kThreeTabs << 297.0 << 10.0 << 1;
        QTest::newRow("298") << kThreeTabs << 298.0 << 10.0 << 2;
    }

    void thePressChoosesTheTabByItsX()
    {
        QFETCH(TabStrip, strip);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(int, tab);
        QCOMPARE(strip.tabAt(x, y), tab);
    }

    void aPressIsReportedInPicturePixels()
    {
        PicturePage page(kThreeTabs, 1);
        page.setBorder(2);
        page.resize(448, 317);
        QSignalSpy pressed(&page, &PicturePage::MouseDown);
        // With a border of 2, the press at (151, 12) reaches MouseDown as (149, 10). The right
        // button comes out as 2, and Shift with Control as 3.
        QTest::mousePress(&page, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(151, 12));
        QCOMPARE(pressed.size(), 1);
        QCOMPARE(pressed[0], (QVariantList{2, 3, 149.0, 10.0}));
        // 149 is where the second of the three tabs begins, so the reported point hits tab 1.
        QCOMPARE(page.strip().tabAt(pressed[0][2].toDouble(), pressed[0][3].toDouble()), 1);
    }

    void theGrayPictureDimsItsLabels()
    {
        PicturePage page(kFourTabs, 0);
        page.resize(331, 281);
        page.setLabels({{{10, 42}, u"Application"_s}});
        page.setFrames({{{8, 152, 312, 74}, u"Insert Location"_s}});
        const QImage normal = page.grab().toImage();
        page.setGray(true);
        QVERIFY(page.gray());
        const QImage gray = page.grab().toImage();
        // Gray mode must change the page's look, while the check below requires the top 20 rows,
        // the tab strip, to stay equal.
        QVERIFY(normal != gray);
        // The tab strip looks the same either way.
        QCOMPARE(normal.copy(0, 0, 331, 20), gray.copy(0, 0, 331, 20));
    }
};

QTEST_MAIN(TestPicturePage)
#include "tst_picturepage.moc"
