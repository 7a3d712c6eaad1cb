#include "TLViewer/reports/ReportSelection.h"

#include "TLViewer/reports/ReportChoice.h"

namespace tracelet::viewer {

namespace {

// The items' names, in the order of the reports.
constexpr std::array kItemNames{"User", "Machine", "Application", "Eventm", "Severity"};

} // namespace

ReportSelection::ReportSelection(QWidget* parent) : QMenu(QStringLiteral("Selection"), parent)
{
    setObjectName(QStringLiteral("ReportSelection"));
    for (ReportKind kind : kReportKinds) {
        QAction* item = addAction(choiceWord(kind));
        item->setObjectName(QString::fromLatin1(kItemNames[std::size_t(kind)]));
        item->setCheckable(true);
        // The action has already flipped its mark when this runs; choose()
        // wants the mark as it was.
        connect(item, &QAction::triggered, this, [this, item, kind](bool marked) {
            item->setChecked(!marked);
            choose(kind);
        });
        items_[std::size_t(kind)] = item;
    }
    connect(this, &QMenu::aboutToShow, this, &ReportSelection::markChosen);
}

void ReportSelection::markChosen()
{
    if (const std::optional<ReportKind> chosen = chosenReport())
        item(*chosen)->setChecked(true);
}

void ReportSelection::choose(ReportKind kind)
{
    if (!item(kind)->isChecked()) {
        item(kind)->setChecked(true);
        storeReportChoice(kind);
    }
    for (ReportKind other : kReportKinds) {
        if (other != kind)
            item(other)->setChecked(false);
    }
}

} // namespace tracelet::viewer
