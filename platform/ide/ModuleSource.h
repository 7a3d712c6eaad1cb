#pragma once

#include "platform/ide/TextFile.h"

#include <QStringList>

namespace tracelet::ide {

// A control of a form's or user control's designer block.
struct DesignerControl {
    QString className; // "VB.CommandButton"
    QString name;
    bool indexed = false; // a member of a control array
};

// The text of one component file: the hidden header (VERSION line, designer
// block, Attribute lines) and the code, in which attribute lines of members
// are hidden too. Code lines are numbered from 1 as the code window shows them,
// skipping every hidden line; hidden lines stay where they were on disk.
class ModuleSource {
public:
    ModuleSource() = default;
    // The file's bytes in its code page, which it is written in again.
    static ModuleSource parse(const QByteArray& bytes, const CodePage& codePage = CodePage());
    // RuntimeError 5 (naming `fileName`) when the code page cannot hold a line.
    QByteArray serialize(const QString& fileName = {}) const;
    const CodePage& codePage() const { return codePage_; }

    int count() const { return int(visible_.size()); }
    // Code line n (1-based); n must lie in 1..count().
    const QString& line(int n) const;
    QStringList lines() const;

    // Puts `lines` before code line n (n = count() + 1 appends); a code line is
    // inserted directly above the next code line, below any hidden line. New
    // lines end as their neighbours do; a missing final line break stays
    // missing, also when the last line is removed. Lines the code page cannot
    // hold are refused here and by replace(), setAttribute() and
    // setDesignerName() (RuntimeError 5); nothing changes then.
    void insert(int n, const QStringList& lines);
    void remove(int n, int count);
    // Overwrites the text of code line n in place, keeping its line end and
    // the hidden lines below it; further lines are inserted after those.
    void replace(int n, const QStringList& lines);

    // The value of a header attribute ("VB_Name"), without its quotes.
    QString attribute(const QString& name) const;
    void setAttribute(const QString& name, const QString& value);

    // The designer block: its outer object class ("VB.Form", "VB.MDIForm") and
    // name, and the controls inside it; empty for modules and classes.
    QString designerClass() const;
    QString designerName() const;
    void setDesignerName(const QString& name);
    QList<DesignerControl> designerControls() const;

private:
    struct Line {
        TextLine text;
        bool hidden = false;
    };

    void reindex();
    LineEnd endNear(int at) const;
    void insertPhysical(int at, const QStringList& lines, bool hidden);
    int designerLine() const;

    QList<Line> lines_;
    CodePage codePage_;
    int headerLines_ = 0;
    QList<int> visible_;
};

} // namespace tracelet::ide
