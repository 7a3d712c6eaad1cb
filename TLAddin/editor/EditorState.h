#pragma once

#include <QString>

namespace tracelet::ide {
class VBComponent;
class VBProject;
} // namespace tracelet::ide

namespace tracelet::addin {

// What the event maintenance dialog keeps between its procedures: where the
// tree's commands act, what the pages show, and the answers of its choosers.
struct EditorState {
    // ---- The tree -------------------------------------------------------
    // Key of the event node the commands act on (the tree builder sets it
    // to every event it writes).
    QString strCurrentEventKey;
    // Key of the node last clicked: a node removed since reads as missing.
    QString nodClicked;
    // Key of the event node whose definition the pages show; empty while
    // they show none (nothing, or a new definition). Edit, Update and Remove
    // act on this event only.
    QString shownEventKey;
    // The code line at which a logging line is inserted or was found: above
    // 0 a line of the event's component, 0 no place chosen, -1 not found.
    qint32 lngInsertPoint = 0;
    bool bReplacingEvent = false;

    // ---- The pages ------------------------------------------------------
    // The page last shown by TabTo.
    qint32 intCurrentPage = 0;
    // 0 an event is shown, 1 an event is being edited, 2 no event is shown.
    qint32 intButtonMode = 0;
    // 0 nothing is edited, 1 a new event is defined, 2 an event is changed.
    qint32 intEditMode = 0;
    // 0 while the pages are enabled, 1 while they are gray.
    qint32 lngGrayOffset = 0;
    QString ComputerName;

    // ---- The choosers' questions and answers ----------------------------
    QString strNewCatName;
    QString strNewCatKey;
    QString lngNewCatKey;
    // What the module chooser (frmGetProtoComp) offers and answers.
    ide::VBProject* vbpInsertProtoProject = nullptr;
    ide::VBComponent* vbcInsertProtoComponent = nullptr;
    QString strGetProtoCompReturn;
};

} // namespace tracelet::addin
