#include "TLAddin/instrument/LocationLists.h"

#include "TLAddin/instrument/EventLines.h"
#include "TLAddin/instrument/ProcedureText.h"
#include "TLAddin/host/Globals.h"
#include "platform/ide/RuntimeError.h"
#include "platform/ide/Vbe.h"

#include <QSet>

#include <algorithm>

namespace tracelet::addin::locationlists {

QStringList projects()
{
    QStringList names;
    for (ide::VBProject& project : vbe().VBProjects())
        names << project.Name();
    return names;
}

QStringList components(ide::VBComponents& components)
{
    QStringList names;
    for (ide::VBComponent& component : components)
        names << component.Name();
    return names;
}

QStringList procedures(const QString& project, const QString& component)
{
    ide::CodeModule& module = eventlines::componentOf(project, component).CodeModule();
    QStringList names;
    QSet<QString> offered; // by the module's nameKey
    for (const ide::Member& member : module.Members()) {
        if (member.Type() != ide::MemberMethod && member.Type() != ide::MemberEvent)
            continue;
        // A name defined twice (in both branches of an #If) is one choice.
        const QString key = module.nameKey(member.Name());
        if (offered.contains(key))
            continue;
        // A member the body-line lookup does not answer for is left out; it
        // does not end the list.
        try {
            const int body = module.ProcBodyLine(member.Name(), 0);
            if (!module.Lines(body, 1).contains(QLatin1String(" Declare "), Qt::CaseInsensitive)
                && body > module.CountOfDeclarationLines()) {
                names << member.Name();
                offered.insert(key);
            }
        } catch (const ide::RuntimeError&) {
        }
    }
    // In the list's own order: a list filled in this order reads as if
    // added one by one.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

QList<CodeLine> procedureLines(const ide::CodeModule& module, const QString& procName)
{
    QList<CodeLine> lines;
    // Nothing after the End line is offered.
    const int last = proctext::endLine(module, procName);
    for (int n = module.ProcBodyLine(procName, 0); n <= last; ++n)
        lines.append({n, module.Lines(n, 1)});
    while (!lines.isEmpty() && lines.last().text.trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace tracelet::addin::locationlists
