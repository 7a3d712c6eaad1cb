#pragma once

#include "BWDataLog/SettingsWatch.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <array>
#include <mutex>

// The machine facts of a logging call: one (name, value) row per bit of the
// system-options mask, in bit order (common/SystemOptions.h). Facts describe
// the machine running the data marshal and the file system holding the
// marshal program. Every number is unsigned 64-bit decimal text, and no
// collector fails: a fact the system will not tell reads as its failure text,
// "0" or an empty user.
namespace tracelet::bwdatalog {

// The rows, with the empty column 0 in front; `user` is the record's User:
// the user name when the current-user bit is set, else " ".
struct FactsTable {
    QStringList names{QString()};
    QStringList values{QString()};
    QString user = QStringLiteral(" ");
};

// The facts `mask` selects, each read now; `programDir` is the folder of the
// marshal program.
FactsTable GetSystemInfo(qint32 mask, const QString& programDir);

// The facts of every logging call of one process, read as seldom as their
// nature allows: the operating system, its version, the processor, the
// processor count and the user once; memory and the marshal's file system at
// most every kSampleMs, so calls close together may carry the same reading;
// the computer name again only when the registry file that can set it
// changed (SettingsWatch). Any thread: the readings are kept under a lock.
class FactsSampler {
public:
    static constexpr int kSampleMs = 50;

    explicit FactsSampler(QString programDir);

    FactsTable facts(qint32 mask);
    // `settingsGeneration` is SettingsWatch::generation() as the caller asked it.
    QString computerName(quint64 settingsGeneration);

private:
    const QString& value(int bit);
    void sample();

    QString programDir_;
    std::array<QString, 13> values_; // by bit position
    QString user_;
    std::mutex mutex_;
    QElapsedTimer sampled_;
    SettingsWatch::HiveChange nameFile_{registry::Hive::LocalMachine};
    std::optional<QString> computerName_;
};

// The collectors of single facts.
QString GetOSName();             // the kernel name and a blank: "Linux "
QString GetOSVersion();          // "6.1 (Build 0)" for kernel release 6.1.0-18-amd64
QString GetProcessorType();      // the machine name: "x86_64"
QString GetNumberOfProcessors(); // logical processors online
QString GetCurrentUser();        // empty when the password database has no entry
QString GetFreeDriveSpace(const QString& drive);
QString GetVolumeInfo(const QString& drive); // the file-system type name

} // namespace tracelet::bwdatalog
