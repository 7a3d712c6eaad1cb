#pragma once

#include "platform/base/FileIdentity.h"

#include <QString>

#include <vector>

namespace tracelet::bwdb {

// The event database files the log store holds, each under a name of its own
// in an owner-only folder beside the database (".<name>.held"). Every
// connection of the store opens the file in use by that name, so the
// engine's journal lies beside that name and goes with the file, never with
// the path: a file another program puts at the path never meets a journal
// written for another, and a file removed or replaced under the store keeps a
// name, with what waited in it, until the store has taken that over (after a
// kill too, at the next start).
class HeldFiles {
public:
    explicit HeldFiles(const QString& databasePath);

    const QString& folder() const { return folder_; }
    // Whether `path` lies in the folder.
    bool contains(const QString& path) const;

    struct Named {
        QString name;
        FileIdentity identity;
    };
    // Every file named in the folder, oldest name first.
    std::vector<Named> named() const;

    // A name of the store's own for the file open on `file`, which `path`
    // names: the one it has already, or a new one. Empty when the file
    // system gives a file no second name (`why` then says so). Throws
    // tracelet::Error when the name cannot be made, or when `path` no
    // longer names the file by then.
    QString nameFor(int file, const QString& path, QString& why) const;

    // Removes the name and the engine's files beside it; the file itself
    // goes once nothing else names or holds it.
    static void release(const QString& name);
    // Where the file open on `file` lies now, as the system names it
    // (ending kRemoved once removed).
    static QString locationOf(int file);
    static constexpr QLatin1StringView kRemoved{" (deleted)"};

private:
    QString folder_;
};

} // namespace tracelet::bwdb
