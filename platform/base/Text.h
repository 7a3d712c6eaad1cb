#pragma once

#include <QString>

namespace tracelet::text {

// `text` with every control character and line or paragraph separator made a
// blank, so it stays on one line of a protocol (a mail header, an SNPP command).
inline QString oneLine(QString text)
{
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return text;
}

} // namespace tracelet::text
