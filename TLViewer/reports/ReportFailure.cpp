/*
 * Turns a failed report read or print into a critical message box titled kTitle. describe()
 * prefers the message of the platform's Error type and falls back to what(), decoded as local
 * 8-bit text. A print failure whose Error kind is "NoPrinter" gets its own short text.
 */
#include "TLViewer/reports/ReportFailure.h"

#include "platform/base/Error.h"
#include "platform/dialogs/DialogService.h"

namespace tracelet::viewer {

namespace {

const QString kTitle = QStringLiteral("Tracelet 2000");

QString describe(const std::exception& failure)
{
    if (const auto* error = dynamic_cast<const Error*>(&failure))
        return error->message();
    return QString::fromLocal8Bit(failure.what());
}

QString titleOf(ReportKind kind) { return reportDefinition(kind).title; }

} // namespace

void tellFailure(const QString& text, QWidget* owner)
{
    dialogs::msgBox(text, dialogs::OkOnly | dialogs::Critical, kTitle, owner);
}

// A load failure has no owner widget, so its box gets nullptr.
void tellLoadFailure(ReportKind kind, const std::exception& failure)
{
    tellFailure(QStringLiteral("The %1 report could not be read from the log store.\n%2")
                    .arg(titleOf(kind), describe(failure)));
}

void tellPrintFailure(ReportKind kind, const std::exception& failure, QWidget* owner)
{
    const auto* error = dynamic_cast<const Error*>(&failure);
    // A missing printer shows only "No Printer Available", without the report's title or the
    // error's message.
    if (error && error->kind() == u"NoPrinter")
        return tellFailure(QStringLiteral("No Printer Available"), owner);
    tellFailure(QStringLiteral("The %1 report could not be printed.\n%2").arg(titleOf(kind), describe(failure)), owner);
}

} // namespace tracelet::viewer
