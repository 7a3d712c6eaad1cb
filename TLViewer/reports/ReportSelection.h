#pragma once

#include "TLViewer/reports/ReportDefinition.h"

#include <QMenu>

#include <array>

namespace tracelet::viewer {

// The pop-up of the Select Report button ("Selection"): User, Machine,
// Application, Event and Severity. Before it opens, the stored choice gets
// its mark (no mark is taken away then); choosing an item that has no mark
// marks it and stores its word, choosing a marked one stores nothing, and
// either way the chosen item is left the only one marked. GUI thread.
class ReportSelection : public QMenu {
    Q_OBJECT

public:
    explicit ReportSelection(QWidget* parent = nullptr);

    QAction* item(ReportKind kind) const { return items_[std::size_t(kind)]; }
    // Gives the stored choice's item its mark.
    void markChosen();
    void choose(ReportKind kind);

private:
    std::array<QAction*, 5> items_{};
};

} // namespace tracelet::viewer
