#pragma once

#include "tests/fixtures/TestBus.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <utility>

#include <sys/resource.h>

namespace tracelet::testing {

// The log store `program` run on the test bus's data with descriptor limits of
// its own (as set for the session it would be started in), with `arguments`
// (the log store's, or a program's that runs it); killed, if it still runs,
// when this object goes.
class StoreProcess {
public:
    StoreProcess(const TestBus& bus, const QString& program, rlim_t soft, rlim_t hard,
                 const QStringList& arguments = {})
        : log_(bus.dataDir() + QStringLiteral("/../store.log"))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(log_);
        process_.setChildProcessModifier([soft, hard] {
            const struct rlimit limit {soft, hard};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
        process_.start(program, arguments);
    }
    ~StoreProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    qint64 pid() const { return process_.processId(); }
    QString output() const
    {
        QFile file(log_);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }
    // The soft and hard limit in force, from /proc.
    std::pair<QByteArray, QByteArray> descriptorLimits() const
    {
        QFile limits(QStringLiteral("/proc/%1/limits").arg(pid()));
        if (!limits.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray& line : limits.readAll().split('\n'))
            if (line.startsWith("Max open files")) {
                const QList<QByteArray> fields = line.mid(int(qstrlen("Max open files"))).simplified().split(' ');
                return {fields.value(0), fields.value(1)};
            }
        return {};
    }

private:
    QString log_;
    QProcess process_;
};

} // namespace tracelet::testing
