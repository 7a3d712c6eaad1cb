#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace tracelet::testing {

// The number of pages `pdfinfo` finds in a PDF file; -1 when it cannot read it.
inline int pdfPageCount(const QString& path)
{
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {path});
    if (!pdfinfo.waitForFinished(60000) || pdfinfo.exitCode() != 0)
        return -1;
    const auto match = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption)
                           .match(QString::fromUtf8(pdfinfo.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Whether a line of `text` holds exactly `cells`, in this order, apart by blanks.
inline bool hasLine(const QString& text, const QStringList& cells)
{
    QStringList escaped;
    for (const QString& cell : cells)
        escaped << QRegularExpression::escape(cell);
    const QRegularExpression line(QStringLiteral("^\\s*") + escaped.join(QStringLiteral("\\s+")) + QStringLiteral("\\s*$"),
                                  QRegularExpression::MultilineOption);
    return line.match(text).hasMatch();
}

// Saves a picture of the first page of a PDF file as `<picture>.png`, for a
// person to look at; nothing is judged by it.
inline void saveFirstPagePicture(const QString& pdf, const QString& picture)
{
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                                   QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1"),
                                                   pdf, picture});
}

} // namespace tracelet::testing
