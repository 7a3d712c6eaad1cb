#include "TLAddin/editor/FieldRules.h"

#include "TLAddin/host/Globals.h"
#include "platform/dialogs/DialogService.h"
#include "platform/ide/Cp1252.h"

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

bool sourceCanHold(const QString& text) { return ide::cp1252::decode(ide::cp1252::encode(text)) == text; }

bool refuseTooLong(const QString& line)
{
    if (line.size() <= kLongestLine)
        return false;
    MsgBox(QStringLiteral("Event definition too long for one line of code."), dialogs::OkOnly | dialogs::Exclamation,
           QStringLiteral("Event Definition Error"));
    return true;
}

} // namespace tracelet::addin::fieldrules
