/*
 * Reads the PDF hook folder from the environment and reserves numbered output files in it. To
 * reserve a file it lists the existing print-NNNN.pdf names, starts one past the highest number,
 * and claims the file by exclusive creation.
 */
#include "platform/print/PdfHook.h"

#include "platform/base/Error.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace tracelet::print {

namespace {

const QString prefix = QStringLiteral("print-");

int highestNumber(const QDir& dir)
{
    // Only names whose middle part is digits count; other print-*.pdf files are ignored. For
    // example, print-0007.pdf and print-12.pdf give 12.
    static const QRegularExpression numbered(QStringLiteral("^print-(\\d+)\\.pdf$"));
    int highest = 0;
    for (const QString& name : dir.entryList({prefix + QStringLiteral("*.pdf")}, QDir::Files)) {
        const auto match = numbered.match(name);
        if (match.hasMatch())
            highest = std::max(highest, match.captured(1).toInt());
    }
    return highest;
}

} // namespace

std::optional<QString> pdfHookFolder()
{
    const QString folder = qEnvironmentVariable("TRACELET_PRINT_TO_PDF");
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

QString reserveHookFile(const QString& folder)
{
    QDir dir(folder);
    // mkpath creates the folder and any missing parents, and also succeeds when the folder already
    // exists.
    if (!dir.mkpath(QStringLiteral(".")))
        throw Error(QStringLiteral("Print"), QStringLiteral("Cannot create the print folder %1").arg(folder));
    // Another process may take a number between the listing and the open:
    // the exclusive open tells, and the next number is tried.
    for (int number = highestNumber(dir) + 1;; ++number) {
        // Padding gives at least four digits but does not truncate, so number 10000 becomes
        // print-10000.pdf, which the pattern above still reads.
        const QString path = dir.filePath(prefix + QString::number(number).rightJustified(4, u'0') + QStringLiteral(".pdf"));
        QFile file(path);
        // NewOnly fails when the file exists. On success the empty file is left in place as the
        // reservation when QFile closes it.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        // The open failed yet no file exists, so the cause is not a taken number and trying
        // further numbers would not help.
        if (!file.exists())
            throw Error(QStringLiteral("Print"), QStringLiteral("Cannot write in the print folder %1").arg(folder));
    }
}

} // namespace tracelet::print
