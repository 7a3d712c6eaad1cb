#include "TLAddin/editor/FieldRules.h"

#include "TLAddin/host/Globals.h"
#include "platform/dialogs/DialogService.h"
#include "platform/ide/CodePage.h"
#include "platform/ide/VBProject.h"
#include "platform/ide/Vbe.h"

namespace tracelet::addin::fieldrules {

bool hasCommaOrApostrophe(const QString& text) { return text.contains(u',') || text.contains(u'\''); }

QString withoutCommas(const QString& text)
{
    QString result = text;
    result.replace(u',', u'-');
    result.remove(u'\'');
    return result;
}

QString withoutLineBreaks(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue; // the LF that follows makes the one blank
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            result += u' ';
        else
            result += c;
    }
    return result;
}

// The code page of the project the event goes into: the active project's,
// else the environment's, else the default when no environment is connected.
static ide::CodePage sourceCodePage()
{
    if (!vbeIDE)
        return ide::CodePage();
    return vbeIDE->hasActiveVBProject() ? vbeIDE->ActiveVBProject().codePage() : vbeIDE->codePage();
}

bool sourceCanHold(const QString& text) { return sourceCodePage().canHold(text); }

bool refuseTooLong(const QString& line)
{
    if (line.size() <= kLongestLine)
        return false;
    MsgBox(QStringLiteral("Event definition too long for one line of code."), dialogs::OkOnly | dialogs::Exclamation,
           QStringLiteral("Event Definition Error"));
    return true;
}

} // namespace tracelet::addin::fieldrules
