// "Export Event Definitions" on a real project: the file it writes, read
// back and handed to the log store's import on a private bus, the targets it
// refuses, and failures that leave an earlier export as it was.

#include "EditorHarness.h"

#include "BWDB/client/LogsProxy.h"
#include "platform/db/Connection.h"
#include "tests/fixtures/TestBus.h"

#include <QMenu>
#include <QTest>

using namespace tracelet;
using namespace tracelet::addin;
using namespace Qt::StringLiterals;

class TestEventExport : public EditorCase {
    Q_OBJECT

    QString dataDir() const { return h_->test.env.dataDir(); }
    QString templatePath() const { return dataDir() + u"/Event Template.db"_s; }
    QString exportDir() const { return h_->path(u"exports"_s); }

    void prepare() override
    {
        EditorCase::prepare();
        QDir().mkpath(exportDir());
    }

    // Runs the command on the Orders application with `target` chosen;
    // `answers` scripts what comes after the file dialog.
    void exportTo(const std::optional<QString>& target, const std::function<void()>& answers = {})
    {
        h_->test.script.answerFile(target);
        if (answers)
            answers();
        h_->ui.tvwAllEvents->setCurrentItem(node(nodekey::application(u"Orders"_s)));
        form().mnuExportAppDefinitions_Click();
    }

    static QList<QStringList> rowsOf(const QString& file)
    {
        const db::Connection connection(file, db::Connection::Mode::ReadOnly);
        const db::Recordset rows =
            connection.select(u"select Application, Project, EventName, Description from ExportedEvents"_s);
        QList<QStringList> result;
        for (qsizetype row = 0; row < rows.recordCount(); ++row) {
            QStringList values;
            for (int column = 0; column < 4; ++column)
                values << rows.value(row, column).toString();
            result << values;
        }
        return result;
    }

    // An earlier export that a failing one must leave as it was.
    QByteArray earlierExport(const QString& target)
    {
        exportTo(target);
        return testing::vb6::bytes(target);
    }

private slots:
    // The register tool made the category database and the template of
    // exports for their owner alone.
    void theDataFilesAreTheOwnersAlone()
    {
        for (const QString& name : {u"TLK.db"_s, u"Event Template.db"_s})
            QCOMPARE(QFile::permissions(dataDir() + u'/' + name) & (QFile::ReadGroup | QFile::ReadOther),
                     QFile::Permissions());
    }

    // Through the application's menu: one row per event of the application,
    // in tree order, a blank description for an event without one; events
    // of another application with the same category are left out. Handed to
    // the log store's import, the names become the application's.
    void exportThroughTheMenuAndImport()
    {
        h_->module(u"OrderDesk"_s, u"modOrders"_s)
            .InsertLines(21, uR"(    objBrackwell.LogEvent 16, "Billing", "OrderDesk", "General", "Billed", "CountOrders", "Billed", "Low", 1, "NoFlag")"_s);
        h_->ui.tvwAllEvents->Clear();
        QVERIFY(form().RefreshTree());
        QVERIFY(node(nodekey::event(u"Billing"_s, u"Billed"_s)));

        form().show();
        const QPoint at = h_->ui.tvwAllEvents->visualItemRect(node(nodekey::application(u"Orders"_s))).center();
        form().tvwAllEvents_MouseDown(2, 0, float(at.x()), float(at.y()));
        QAction* item = h_->ui.mnuApp->findChild<QAction*>(u"mnuExportAppDefinitions"_s);
        QVERIFY(item && item->isEnabled());
        const QString target = exportDir() + u"/Orders"_s;
        h_->test.script.answerFile(target);
        item->trigger();
        h_->ui.mnuApp->hide();
        form().hide();

        const auto shown = h_->test.script.takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].title, u"Export Events to"_s);
        QCOMPARE(shown[0].defaultText, dataDir());
        QCOMPARE(shown[0].filter, u"Databases (*.db)"_s);
        QCOMPARE(shown[0].defaultSuffix, u"db"_s);
        QVERIFY(shown[0].confirmOverwrite);
        const QList<QStringList> rows = rowsOf(target + u".db"_s);
        QCOMPARE(rows, (QList<QStringList>{
                           {u"Orders"_s, u"OrderDesk"_s, u"OrderPlaced"_s, u"An order was placed"_s},
                           {u"Orders"_s, u"OrderDesk"_s, u"OrderCounted"_s, u"Counted"_s},
                           {u"Orders"_s, u"OrderDesk"_s, u"OrderCancelled"_s, u" "_s},
                       }));
        QCOMPARE(QDir(exportDir()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Orders.db"_s});

        db::Recordset exported;
        {
            const db::Connection file(target + u".db"_s, db::Connection::Mode::ReadOnly);
            exported = file.select(u"select Application, Project, EventName, Description from ExportedEvents"_s);
        }
        testing::TestBus bus;
        VERIFY_STARTED(bus);
        bwdb::LogsProxy logs(bus.connection());
        logs.importevents(exported);
        const db::Recordset names = logs.GetEventNameForApp(u"Orders"_s);
        QStringList listed;
        for (qsizetype row = 0; row < names.recordCount(); ++row)
            listed << names.value(row, 0).toString();
        listed.sort();
        QCOMPARE(listed, (QStringList{u"OrderCancelled"_s, u"OrderCounted"_s, u"OrderPlaced"_s}));
    }

    // A second export to the same file holds only its own rows.
    void exportingAgainReplacesTheFile()
    {
        const QString target = exportDir() + u"/Orders.db"_s;
        exportTo(target);
        form().commands().RemoveEventNode(eventNode(u"OrderCounted"_s));
        exportTo(target);
        QCOMPARE(rowsOf(target).size(), 2);
        QCOMPARE(QDir(exportDir()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Orders.db"_s});
    }

    void cancelledOrMissingTemplate()
    {
        exportTo(std::nullopt);
        QCOMPARE(h_->test.script.takeShown().size(), 1);
        QVERIFY(QDir(exportDir()).isEmpty());

        QVERIFY(QFile::remove(templatePath()));
        h_->okToMessages();
        h_->ui.tvwAllEvents->setCurrentItem(node(nodekey::application(u"Orders"_s)));
        form().mnuExportAppDefinitions_Click(); // no file dialog
        QCOMPARE(h_->messages(), QStringList{u"Export Error: Export template not found. No events exported."_s});
    }

    void refusedTargets_data()
    {
        QTest::addColumn<QString>("target"); // under the data directory unless it starts with '@'
        QTest::newRow("the event database") << u"BWTracelet2000.db"_s;
        QTest::newRow("its write-ahead log") << u"BWTracelet2000.db-wal"_s;
        QTest::newRow("a backup") << u"backups/BWTL2Kbak.db"_s;
        QTest::newRow("another file among the backups") << u"backups/mine.db"_s;
        QTest::newRow("the categories") << u"TLK.db"_s;
        QTest::newRow("the template") << u"Event Template.db"_s;
        QTest::newRow("through ..") << u"backups/../TLK.db"_s;
        QTest::newRow("through a link") << u"@link.db"_s;
        QTest::newRow("through a linked folder") << u"@data/TLK.db"_s;
    }

    // A target among the system's own files is refused and left untouched.
    void refusedTargets()
    {
        QFETCH(QString, target);
        QVERIFY(QDir().mkpath(dataDir() + u"/backups"_s));
        QVERIFY(QFile::link(dataDir() + u"/TLK.db"_s, exportDir() + u"/link.db"_s));
        QVERIFY(QFile::link(dataDir(), exportDir() + u"/data"_s));
        const QString path = target.startsWith(u'@') ? exportDir() + u'/' + target.mid(1) : dataDir() + u'/' + target;
        const auto before = testing::vb6::snapshot(dataDir());
        exportTo(path, [&] { h_->okToMessages(); });
        QCOMPARE(h_->messages(),
                 (QStringList{u"Export Events to: "_s, u"Export Error: That file cannot be replaced by an export."_s}));
        QVERIFY(testing::vb6::snapshot(dataDir()) == before);
    }

    void failuresLeaveTheEarlierExport_data()
    {
        QTest::addColumn<bool>("templateWithoutTable");
        QTest::newRow("a folder that cannot be written") << false;
        QTest::newRow("a template without its table") << true;
    }

    // The error report; an earlier file stays as it was, nothing else is left.
    void failuresLeaveTheEarlierExport()
    {
        QFETCH(bool, templateWithoutTable);
        const QString earlier = exportDir() + u"/Orders.db"_s;
        const QByteArray before = earlierExport(earlier);
        QString target = earlier;
        if (templateWithoutTable) {
            const db::Connection connection(templatePath());
            connection.execute(u"DROP TABLE ExportedEvents"_s);
        } else {
            target = earlier + u"/Orders.db"_s; // a file is no folder, whoever runs the test
        }
        QStringList reports;
        exportTo(target, [&] { h_->test.script.answerForm(pressInReport(kIgnoreButton, &reports)); });
        QVERIFY2(reports.value(0).contains(u"mnuExportAppDefinitions_Click"_s), qPrintable(reports.value(0)));
        QCOMPARE(testing::vb6::bytes(earlier), before);
        QCOMPARE(QDir(exportDir()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Orders.db"_s});
    }
};

QTEST_MAIN(TestEventExport)
#include "tst_eventexport.moc"
