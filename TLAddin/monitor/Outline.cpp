// Header sorting and the variable outline.

#include "BWDB/client/LogsProxy.h"
#include "TLAddin/monitor/EventRows.h"
#include "TLAddin/monitor/docAddIn.h"
#include "TLAddin/monitor/objLogs.h"
#include "platform/base/RuntimeGuard.h"
#include "platform/grid/GridView.h"

namespace tracelet::monitor {

// Sorting happens only for a column to the right of "Expand" that is not "Variable", and only when
// there are at least two rows, since one row has nothing to reorder; the selection is cleared
// either way.
void docAddIn::TDBGrid1_HeadClick(int ColIndex)
{
    handle(QStringLiteral("TDBGrid1_HeadClick"), [&](guard::Procedure& p) {
        const bool sortable = p.test(1, [&] {
            return ColIndex != TDBGrid1->columnIndex(QStringLiteral("Variable"))
                && ColIndex > TDBGrid1->columnIndex(QStringLiteral("Expand"));
        });
        if (sortable && EventArray.rowCount() >= 2) {
            p(4, [&] { rows::sortByHeader(EventArray, ColIndex); });
            // The current row is cleared before the rebind so the grid takes up the rows in their
            // new order.
            p(5, [this] {
                TDBGrid1->clearCurrentRow();
                TDBGrid1->rebind();
            });
        }
        p(6, [this] { TDBGrid1->clearSelection(); });
    });
}

void docAddIn::TDBGrid1_RowColChange()
{
    handle(QStringLiteral("TDBGrid1_RowColChange"), [this](guard::Procedure& p) {
        // Row changes are handled only after an outline click has set the flag; plain navigation
        // leaves the outline as it is.
        if (!bOutlineClick)
            return;
        int bookmark = -1;
        p(2, [&] { bookmark = TDBGrid1->bookmark(); });
        p(3, [&] {
            // A bookmark of -1, which is kept when it could not be read, or one past the array's
            // end, skips expanding and contracting.
            if (bookmark < 0 || bookmark >= EventArray.rowCount())
                return;
            const double expand = EventArray.value(bookmark, Expand).number();
            // The Expand cell decides the action: Plus expands the event's variables, Minus
            // removes them, and any other value does nothing.
            if (expand == Plus)
                ExpandOutline(QStringLiteral("Current"));
            else if (expand == Minus)
                ContractOutline(QStringLiteral("Current"));
        });
        // The flag is reset so that the next row change, which the bookmark below may cause, is
        // not taken as another outline click.
        p(4, [this] { bOutlineClick = false; });
        p(5, [&] {
            if (bookmark >= 0 && bookmark < EventArray.rowCount())
                TDBGrid1->setBookmark(bookmark);
        });
        // The rebind waits for tmrExpandRebind_Timer, which rebinds once and stops the timer.
        p(6, [this] { tmrExpandRebind.start(); });
    });
}

void docAddIn::tmrExpandRebind_Timer()
{
    handle(QStringLiteral("tmrExpandRebind_Timer"), [this](guard::Procedure& p) {
        p(1, [this] {
            // The bookmark is read before binding so the same row index can be selected again if
            // it is still within the changed row count.
            const int bookmark = TDBGrid1->bookmark();
            TDBGrid1->bind(&EventArray);
            TDBGrid1->rebind();
            if (bookmark >= 0 && bookmark < EventArray.rowCount())
                TDBGrid1->setBookmark(bookmark);
        });
        p(2, [this] { tmrExpandRebind.stop(); });
    });
}

void docAddIn::ExpandOutline(const QString& Scope)
{
    run(QStringLiteral("ExpandOutline"), [this](guard::Procedure& p) {
        p(1, [this] {
            // With no current row, the guard reports InvalidCall and no variables are fetched.
            const int row = TDBGrid1->bookmark();
            if (row < 0)
                throw guard::RuntimeFailure(guard::InvalidCall);
            InsertVariablesIntoXArray(qint32(EventArray.value(row, ID).number()));
        });
    });
}

void docAddIn::InsertVariablesIntoXArray(qint32 EventID)
{
    run(QStringLiteral("InsertVariablesIntoXArray"), [&](guard::Procedure& p) {
        std::optional<db::Recordset> variables;
        p(1, [&] { variables = objLogs().GetVariablesForEventID(EventID); });
        // When the store gives no recordset, nothing is inserted and the columns keep their
        // widths.
        if (!variables)
            return;
        p(2, [&] { rows::insertVariables(EventArray, EventID, *variables, colMaxLen); });
        p(7, [this] { Autosize(QStringLiteral("Variables")); });
    });
}

void docAddIn::ContractOutline(const QString& Scope)
{
    run(QStringLiteral("ContractOutline"), [this](guard::Procedure& p) {
        p(1, [this] {
            const int row = TDBGrid1->bookmark();
            if (row < 0)
                throw guard::RuntimeFailure(guard::InvalidCall);
            // KeepEvent 1 removes only the event's variable rows and leaves the event row itself
            // in place.
            RemoveVariables({qint64(EventArray.value(row, ID).number())}, 1);
        });
    });
}

void docAddIn::RemoveVariables(const QList<qint64>& IDs, qint32 KeepEvent)
{
    run(QStringLiteral("RemoveVariables"), [&](guard::Procedure& p) {
        p(1, [&] { rows::removeVariables(EventArray, IDs, KeepEvent == 1); });
        p(2, [this] {
            const int bookmark = TDBGrid1->bookmark();
            TDBGrid1->rebind();
            // Contracting shrinks the array, so the old bookmark is selected again only if it is
            // still a valid row.
            if (bookmark >= 0 && bookmark < EventArray.rowCount())
                TDBGrid1->setBookmark(bookmark);
        });
    });
}

} // namespace tracelet::monitor
