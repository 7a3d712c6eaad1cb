#pragma once

#include <QString>

// Text habits of the dialog's procedures.
namespace tracelet::addin::vbstr {

// Removes blanks (spaces only, not tabs) at both ends, as the dialogs' trim does.
inline QString trim(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == u' ')
        ++start;
    while (end > start && text[end - 1] == u' ')
        --end;
    return text.mid(start, end - start);
}

// Equal without regard to letter case.
inline bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace tracelet::addin::vbstr
