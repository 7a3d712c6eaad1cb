#pragma once

#include <QList>
#include <QStringList>

namespace tracelet::ide {
class CodeModule;
class VBComponents;
} // namespace tracelet::ide

// What the Location page and its pickers offer: the open projects, a
// project's components, the procedures a logging line may go into and a
// procedure's lines. Failures of the lookups pass to the caller.
namespace tracelet::addin::locationlists {

QStringList projects();
QStringList components(ide::VBComponents& components);

// The procedures of the component (events' handlers included) in order of
// the alphabet, each name once; Declare statements and members the module
// cannot place are left out.
QStringList procedures(const QString& project, const QString& component);

// One line of a procedure as the line picker offers it.
struct CodeLine {
    qint32 number = 0;
    QString text;
};
// The procedure's own lines, from its declaration to its End line, without
// the blank lines at its end.
QList<CodeLine> procedureLines(const ide::CodeModule& module, const QString& procName);

} // namespace tracelet::addin::locationlists
