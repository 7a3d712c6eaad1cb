/*
 * Drives FlatPictureButton through its states and checks the picture it paints for each. It covers
 * which face each state selects, that the four generated faces all differ, where a toolbar picture
 * lands, that faces handed in are shown untouched, and that clicks behave as on any button. The
 * enter and leave helpers send synthetic hover events, so the face can change without a real
 * pointer.
 */
#include "platform/pictures/Pictures.h"
#include "platform/widgets/FlatPictureButton.h"

#include <QEnterEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using tracelet::widgets::FlatPictureButton;

namespace {

void enter(QWidget& widget)
{
    // The local, scene and global positions all name the point (5, 5) inside the widget. sendEvent
    // delivers the event at once, so the face has already changed when the call returns.
    QEnterEvent event(QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)), widget.mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(&widget, &event);
}

void leave(QWidget& widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &event);
}

} // namespace

class TestFlatPictureButton : public QObject {
    Q_OBJECT

private slots:
    void theStateChoosesTheFace()
    {
        FlatPictureButton button(u"Apply"_s);
        button.resize(button.sizeHint());
        // The size hint for "Apply" is 75 by 25.
        QCOMPARE(button.size(), QSize(75, 25));
        QCOMPARE(button.face(), FlatPictureButton::Normal);
        enter(button);
        QCOMPARE(button.face(), FlatPictureButton::Hover);
        // Pressed takes precedence over hover while the pointer is still inside.
        button.setDown(true);
        QCOMPARE(button.face(), FlatPictureButton::Pressed);
        button.setDown(false);
        // Disabled takes precedence even though the pointer has not left.
        button.setEnabled(false);
        QCOMPARE(button.face(), FlatPictureButton::Disabled);
        button.setEnabled(true);
        leave(button);
        QCOMPARE(button.face(), FlatPictureButton::Normal);
    }

    void theFourFacesDifferAndTheHoverColourShows()
    {
        FlatPictureButton button(u"Apply"_s);
        button.resize(75, 25);
        button.setHoverColour(Qt::yellow);
        QList<QImage> faces;
        // The list is built in enum order, and the indexing below relies on Normal, Pressed,
        // Disabled and Hover being 0 to 3.
        for (auto face : {FlatPictureButton::Normal, FlatPictureButton::Pressed, FlatPictureButton::Disabled,
                          FlatPictureButton::Hover})
            faces << button.facePicture(face).toImage();
        // Every pair is compared, which for four faces is six pairs.
        for (int i = 0; i < faces.size(); ++i)
            for (int j = i + 1; j < faces.size(); ++j)
                QVERIFY2(faces[i] != faces[j], qPrintable(u"faces %1 and %2"_s.arg(i).arg(j)));
        QCOMPARE(faces[FlatPictureButton::Hover].pixelColor(10, 12), QColor(Qt::yellow));
        QVERIFY(faces[FlatPictureButton::Normal].pixelColor(10, 12) != QColor(Qt::yellow));
    }

    void aToolbarButtonShowsItsPicture()
    {
        FlatPictureButton button(u"Print"_s);
        const QPixmap picture = tracelet::pictures::pixmap(u"Flag"_s);
        button.setPicture(picture);
        button.setBackColour(Qt::lightGray);
        button.resize(22, 18);
        const QImage face = button.facePicture(FlatPictureButton::Normal).toImage();
        // The picture sits in the middle of the face, on the back colour.
        QImage expected(16, 16, face.format());
        expected.fill(Qt::lightGray);
        QPainter(&expected).drawPixmap(0, 0, picture);
        // A 22 by 18 face centres a 16 by 16 picture at ((22 - 16) / 2, (18 - 16) / 2) = (3, 1).
        // The expected image shares the face's format so that the two images can compare equal.
        QCOMPARE(face.copy(3, 1, 16, 16), expected);
        QVERIFY(button.facePicture(FlatPictureButton::Disabled).toImage() != face);
    }

    void givenFacesAreShownAsTheyAre()
    {
        FlatPictureButton button(u"About"_s);
        FlatPictureButton::Faces faces;
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::cyan};
        for (int i = 0; i < 4; ++i) {
            faces[std::size_t(i)] = QPixmap(30, 10);
            faces[std::size_t(i)].fill(colours[i]);
        }
        button.setFaces(faces);
        // The size hint follows the given faces, 30 by 10.
        QCOMPARE(button.sizeHint(), QSize(30, 10));
        button.setEnabled(false);
        // Index 2 holds the blue pixmap, so a disabled button must show the third given face
        // exactly as it was filled.
        QCOMPARE(button.facePicture(button.face()).toImage().pixelColor(0, 0), QColor(Qt::blue));
    }

    void itClicksLikeAnyButton()
    {
        FlatPictureButton button(u"&Close"_s);
        button.resize(75, 25);
        QSignalSpy clicked(&button, &FlatPictureButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton);
        button.setEnabled(false);
        QTest::mouseClick(&button, Qt::LeftButton);
        // Only the click before disabling is counted; the click on the disabled button emits
        // nothing.
        QCOMPARE(clicked.size(), 1);
        // text() still returns the ampersand as it was given.
        QCOMPARE(button.text(), u"&Close"_s);
    }
};

QTEST_MAIN(TestFlatPictureButton)
#include "tst_flatpicturebutton.moc"
