#pragma once

#include <optional>

#include <QTest>

#include <QObject>

#include "platform/dialogs/ScriptedDialogService.h"

#include <QByteArray>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

// Fresh data and configuration directories for one add-in test
// ($TRACELET_HOME, $XDG_CONFIG_HOME, $XDG_DATA_HOME), given back when it goes.
class AddinTestEnv {
public:
    AddinTestEnv()
    {
        for (const char* name : kVariables)
            saved_.append(qgetenv(name));
        qputenv("TRACELET_HOME", dataDir().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", dir_.filePath(QStringLiteral("share")).toLocal8Bit());
        QDir().mkpath(configDir());
    }

    ~AddinTestEnv()
    {
        for (int i = 0; i < int(std::size(kVariables)); ++i) {
            if (saved_[i].isNull())
                qunsetenv(kVariables[i]);
            else
                qputenv(kVariables[i], saved_[i]);
        }
    }

    bool isValid() const { return dir_.isValid(); }
    QString dataDir() const { return dir_.filePath(QStringLiteral("data")); }
    QString configDir() const { return dir_.filePath(QStringLiteral("config/Tracelet2000")); }
    QString logPath() const { return dataDir() + QStringLiteral("/VBGuardLog.txt"); }

    // The error log as bytes (empty when there is none).
    QByteArray log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void writeWinIni(const QByteArray& text) const
    {
        QFile file(configDir() + QStringLiteral("/win.ini"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text);
    }

private:
    static constexpr const char* kVariables[] = {"TRACELET_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    QTemporaryDir dir_;
    QList<QByteArray> saved_;
};

// What each add-in test case starts from: its own directories and a dialog
// script.
struct AddinTest {
    AddinTestEnv env;
    tracelet::dialogs::ScriptedDialogService script;

    // Empty when every dialog came as scripted and every answer was used.
    QString scriptProblems() const
    {
        QStringList problems = script.unexpected();
        if (script.pending() > 0)
            problems << QStringLiteral("%1 scripted answers unused").arg(script.pending());
        return problems.join(u'\n');
    }
};

// The base of an add-in test case: each test function gets a fresh AddinTest,
// and fails when a dialog came unscripted or a scripted answer went unused.
class AddinTestCase : public QObject {
    Q_OBJECT

protected:
    std::optional<AddinTest> test_;
    // What every test function starts from besides the environment, and what
    // it leaves behind besides it.
    virtual void prepare() {}
    virtual void tidy() {}

private slots:
    void init()
    {
        test_.emplace();
        QVERIFY(test_->env.isValid());
        prepare();
    }

    void cleanup()
    {
        tidy();
        const QString problems = test_->scriptProblems();
        test_.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
};

// The error report's answer buttons.
inline const QString kAbortButton = QStringLiteral("Command2_0");
inline const QString kIgnoreButton = QStringLiteral("Command2_1");
inline const QString kRetryButton = QStringLiteral("Command2_2");

// Answers an error report by pressing `button`, keeping the report's text in
// `shown` when given.
inline tracelet::dialogs::ScriptedDialogService::FormAction pressInReport(const QString& button,
                                                                         QStringList* shown = nullptr)
{
    return [button, shown](QDialog& form) {
        if (shown)
            *shown << form.findChild<QPlainTextEdit*>(QStringLiteral("Text1"))->toPlainText();
        form.findChild<QPushButton*>(button)->click();
    };
}
