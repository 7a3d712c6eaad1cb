/*
 * Keeps the user's report choice as a word in the settings store. chosenReport maps the stored
 * word back to a ReportKind by exact comparison.
 */
#include "TLViewer/reports/ReportChoice.h"

#include "platform/registry/SettingsStore.h"

namespace tracelet::viewer {

namespace {

const QString kApplication = QStringLiteral("BWEventViewer");
const QString kSection = QStringLiteral("Reports");
const QString kKey = QStringLiteral("Template");

// The reports in the order the commands compare their words.
constexpr std::array kComparedOrder{ReportKind::Severity, ReportKind::Event, ReportKind::Machine, ReportKind::User,
                                    ReportKind::Application};

} // namespace

QString choiceWord(ReportKind kind)
{
    // The array is indexed by the enum's value, so its order must follow ReportKind's declaration,
    // not kComparedOrder.
    static const std::array<QString, 5> words{QStringLiteral("User"), QStringLiteral("Machine"),
                                              QStringLiteral("Application"), QStringLiteral("Event"),
                                              QStringLiteral("Severity")};
    return words[std::size_t(kind)];
}

QString storedReportChoice() { return settings::get(kApplication, kSection, kKey); }

void storeReportChoice(ReportKind kind) { settings::save(kApplication, kSection, kKey, choiceWord(kind)); }

std::optional<ReportKind> chosenReport()
{
    const QString stored = storedReportChoice();
    // The words are distinct, so the comparison order cannot change the result. A stored text that
    // matches no word gives nullopt.
    for (ReportKind kind : kComparedOrder) {
        if (stored == choiceWord(kind))
            return kind;
    }
    return std::nullopt;
}

} // namespace tracelet::viewer
