/*
 * Tests the keyed list widgets. It covers SortedCombo's ordering and locking, ImageCombo items
 * that carry a key, text and picture, KeyedList's key rules and error numbers, and OptionButton
 * groups that may all be clear. Errors from a call are checked through runtimeErrorOf, whose
 * result the tests compare with an error number.
 */
#include "platform/base/RuntimeGuard.h"
#include "platform/pictures/ImageList.h"
#include "platform/widgets/ImageCombo.h"
#include "platform/widgets/KeyedList.h"
#include "platform/widgets/OptionButton.h"
#include "platform/widgets/SortedCombo.h"
#include "tests/fixtures/RuntimeErrors.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tracelet;
using pictures::ImageList;

class TestKeyedLists : public QObject {
    Q_OBJECT

private slots:
    void aSortedComboPlacesItemsAndChoosesNothing()
    {
        widgets::SortedCombo combo;
        // Items added without a position are placed in order ignoring case. "Cart" stays ahead of
        // "cart" because it was added first.
        for (const QString& text : {u"modOrders"_s, u"Cart"_s, u"basMain"_s, u"cart"_s})
            combo.AddItem(text);
        // An explicit position of 0 places the item first, regardless of order.
        combo.AddItem(u"(first)"_s, 0);
        QCOMPARE(combo.ListCount(), 5);
        QStringList items;
        for (int i = 0; i < combo.ListCount(); ++i)
            items << combo.List(i);
        QCOMPARE(items, (QStringList{u"(first)"_s, u"basMain"_s, u"Cart"_s, u"cart"_s, u"modOrders"_s}));
        // Adding items never chooses one, so the index stays -1 and the text stays empty.
        QCOMPARE(combo.ListIndex(), -1);
        QCOMPARE(combo.Text(), QString());
        combo.setListIndex(2);
        // "aaa" sorts before the chosen item and shifts its index, yet the choice still reads
        // "Cart".
        combo.AddItem(u"aaa"_s);
        QCOMPARE(combo.Text(), u"Cart"_s);
    }

    void aLockedComboKeepsItsChoice()
    {
        widgets::SortedCombo combo;
        combo.AddItem(u"one"_s);
        combo.AddItem(u"two"_s);
        combo.setListIndex(0);
        combo.setLocked(true);
        // A locked combo ignores the key that would move its choice. Unlocking restores that
        // behaviour.
        QTest::keyClick(&combo, Qt::Key_Down);
        QCOMPARE(combo.Text(), u"one"_s);
        combo.setLocked(false);
        QTest::keyClick(&combo, Qt::Key_Down);
        QCOMPARE(combo.Text(), u"two"_s);
    }

    void anImageComboItemCarriesKeyTextAndPicture()
    {
        widgets::ImageCombo combo(ImageList::treeview());
        combo.AddItem(u"Low"_s, u"Low"_s, u"Low"_s);
        combo.AddItem(u"k2"_s, u"Money"_s, u"aa"_s);
        // A picture name missing from the image list still adds the item, only with a null icon.
        combo.AddItem(u"k3"_s, u"Strange"_s, u"NoSuchPicture"_s);
        QCOMPARE(combo.Text(), QString());
        QCOMPARE(combo.ItemKey(1), u"k2"_s);
        QCOMPARE(combo.ItemImage(1), u"aa"_s);
        QVERIFY(!combo.itemIcon(1).isNull());
        QVERIFY(combo.itemIcon(2).isNull());
    }

    void aKeyedListRefusesATakenKeyAndFindsByKey()
    {
        widgets::KeyedList list(ImageList::treeview());
        QListWidgetItem* item = list.Add(u"modOrders.lngQty"_s, u"lngQty"_s, u"LocalVar"_s);
        widgets::KeyedList::setTag(item, u"Long"_s);
        // Items without a key may repeat.
        list.Add({}, u"no key"_s, u"GlobalVar"_s);
        list.Add({}, u"no key either"_s, u"GlobalVar"_s);
        // Keys compare without case, so an upper-case copy of a taken key is refused with an error
        // and adds nothing, as the count of 3 below shows.
        QCOMPARE(testing::runtimeErrorOf([&] { list.Add(u"MODORDERS.LNGQTY"_s, u"again"_s, u"LocalVar"_s); }), 35602);
        // Looking up a key that is absent raises an error instead of returning null.
        QCOMPARE(testing::runtimeErrorOf([&] { list.Item(u"nothing"_s); }), 35601);
        QCOMPARE(list.Count(), 3);
        // Lookup ignores case too.
        QCOMPARE(list.Item(u"modorders.lngqty"_s), item);
        QCOMPARE(widgets::KeyedList::SmallIcon(item), u"LocalVar"_s);
        QCOMPARE(widgets::KeyedList::Tag(item), u"Long"_s);
        QVERIFY(!item->icon().isNull());
    }

    void optionButtonsOfAGroupCanAllBeClear()
    {
        widgets::OptionButton top;
        widgets::OptionButton end;
        top.setGroup({&top, &end});
        end.setGroup({&top, &end});
        QSignalSpy clicks(&end, &widgets::OptionButton::Click);
        top.setValue(true);
        // Clicking one button of the group clears the others.
        end.click();
        QVERIFY(!top.Value());
        QVERIFY(end.Value());
        // A second click on the button that is already set leaves it set.
        end.click();
        QVERIFY(end.Value());
        // setValue(false) may clear the last set button, leaving the group with none set.
        end.setValue(false);
        QVERIFY(!top.Value() && !end.Value());
        // Only the two clicks on end are counted; end's setValue(false) emits no Click.
        QCOMPARE(clicks.size(), 2);
    }
};

QTEST_MAIN(TestKeyedLists)
#include "tst_keyedlists.moc"
