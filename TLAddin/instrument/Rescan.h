#pragma once

#include "TLAddin/host/clsEvent.h"
#include "TLAddin/instrument/EventLines.h"
#include "TLAddin/instrument/Notices.h"
#include "platform/pictures/ImageList.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace tracelet::guard {
class Procedure;
}

namespace tracelet::ide {
class VBComponent;
class VBProject;
} // namespace tracelet::ide

namespace tracelet::addin {

namespace logline {
struct ParsedLine;
}

// The rescan of the open projects' code: every logging line read, a line
// whose project or procedure name is stale rewritten, a second event of a
// name renamed; lines that do not read strictly are reported and left as
// they are. Each file is read once, with the first project that lists it.
class Rescan {
public:
    // What the scan met, in the order it met it.
    struct Step {
        enum class Kind {
            Event,   // an event to show, read from its line (or from the line written in its place)
            Notice,  // a message to show
            Current, // the key of the event node the following steps act on
        };
        Kind kind = Kind::Event;
        std::shared_ptr<clsEvent> event;
        Notice notice;
        QString key;
    };
    // A logging line written anew in place of another.
    struct Repair {
        QString component;
        qint32 line = 0;
        QString before;
        QString after;
    };
    struct Result {
        QList<Step> steps;
        QList<Repair> repairs;
        // The line the scan's cursor stopped at in the last component.
        qint32 lastLine = 0;
    };

    // `shown` tells whether the tree already holds the event node of a key
    // (nodekey::event): such an event is a duplicate.
    Rescan(const pictures::ImageList& images, std::function<bool(const QString&)> shown);

    // Statements 6, 7 and 10 to 33 of RefreshTree.
    Result run(guard::Procedure& p);

private:
    void component(guard::Procedure& p, ide::VBProject& project, ide::VBComponent& component);
    void line(guard::Procedure& p, ide::VBProject& project, ide::VBComponent& component, const QString& text,
              const logline::ParsedLine& parsed);
    void renameDuplicate(guard::Procedure& p, ide::VBProject& project, ide::VBComponent& component,
                         const QString& procName, const QString& trailingComment);
    // Statement `statement`: AddEventToTree's insertion of `text` in place of
    // the line removed, and the event shown when it went in.
    void reinsert(guard::Procedure& p, qint32 statement, ide::VBComponent& component, const QString& text,
                  const eventlines::RemovedLine& removed);

    bool isShown(const QString& key) const;
    void showEvent();
    void tell(const QList<Notice>& notices);

    const pictures::ImageList& images_;
    std::function<bool(const QString&)> shown_;
    Result result_;
    // Logging lines read so far, over all projects.
    qint32 count_ = 0;
    // Where the scan stands in the component read.
    qint32 cursor_ = 0;
    // Refilled from every line.
    std::shared_ptr<clsEvent> record_;
    // Event keys (case-folded) of the events shown by the scan.
    QSet<QString> showing_;
    // The event names of the code and those the scan gave, folded keys.
    QSet<QString> taken_;
};

} // namespace tracelet::addin
