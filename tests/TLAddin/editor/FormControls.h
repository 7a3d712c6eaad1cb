/*
 * Finds the event maintenance dialog's controls once, at construction, and keeps typed pointers to
 * them for tests to drive. Each lookup goes through findChild with the field's own type, so a
 * missing name or a control of another type gives null and trips an assertion. Indexed control
 * arrays are found by adding the index to a base name. The struct holds plain pointers to children
 * of the form, so a copy stays usable only while that form lives.
 */
#pragma once

#include "TLAddin/editor/EventTree.h"
#include "TLAddin/editor/frmEventMaint.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>

#include <array>

// The event maintenance dialog's controls, found by their object names as
// a user's tool finds them.
struct EditorControls {
    explicit EditorControls(tracelet::addin::frmEventMaint& form)
    {
        using namespace tracelet::addin;
        // The lambda is generic over the control type, so findChild asks for exactly the type of
        // the field it fills. Q_ASSERT_X is compiled out when QT_NO_DEBUG is defined, and then a
        // missing control just stays null.
        const auto find = [&form]<typename T>(T*& control, const QString& name) {
            control = form.findChild<T*>(name);
            Q_ASSERT_X(control, "EditorControls", qPrintable(name));
        };
        find(tvwAllEvents, QStringLiteral("tvwAllEvents"));
        // Indexed controls carry their index as a name suffix: i = 2 looks for "pctEventTab_2".
        // Each loop bound must match its array's size below, or the index runs past the array or
        // leaves slots null.
        for (int i = 0; i < 4; ++i)
            find(pctEventTab[std::size_t(i)], QStringLiteral("pctEventTab_%1").arg(i));
        find(cmdAddEvent, QStringLiteral("cmdAddEvent"));
        find(cmdEditEvent, QStringLiteral("cmdEditEvent"));
        find(cmdUpdateEvent, QStringLiteral("cmdUpdateEvent"));
        find(cmdRemoveEvent, QStringLiteral("cmdRemoveEvent"));
        find(cmdClear, QStringLiteral("cmdClear"));
        find(cmdClose, QStringLiteral("cmdClose"));
        find(lblComputerName, QStringLiteral("lblComputerName"));
        find(mnuApp, QStringLiteral("mnuApp"));
        find(mnuCategory, QStringLiteral("mnuCategory"));
        find(mnuEventClicked, QStringLiteral("mnuEventClicked"));
        find(cmbApplication, QStringLiteral("cmbApplication"));
        find(txtName, QStringLiteral("txtName"));
        find(imcCategory, QStringLiteral("imcCategory"));
        find(cmdAddCategory, QStringLiteral("cmdAddCategory"));
        find(cmdRemoveCategory, QStringLiteral("cmdRemoveCategory"));
        find(imcSeverity, QStringLiteral("imcSeverity"));
        find(txtDescription, QStringLiteral("txtDescription"));
        find(cmbProject, QStringLiteral("cmbProject"));
        find(cmbModule, QStringLiteral("cmbModule"));
        find(cmbFunction, QStringLiteral("cmbFunction"));
        for (int i = 0; i < 3; ++i)
            find(optInsertLoc[std::size_t(i)], QStringLiteral("optInsertLoc_%1").arg(i));
        find(lvwVariables, QStringLiteral("lvwVariables"));
        // The checkboxes are named chkSysInfo_0 through chkSysInfo_12, so thirteen of them fill
        // the array.
        for (int i = 0; i < 13; ++i)
            find(chkSysInfo[std::size_t(i)], QStringLiteral("chkSysInfo_%1").arg(i));
    }

    tracelet::addin::EventTree* tvwAllEvents = nullptr;
    // The braces value-initialise the array, so every slot is null until the constructor fills it,
    // like the single pointers.
    std::array<tracelet::addin::EventPage*, 4> pctEventTab{};
    tracelet::addin::FlatPictureButton* cmdAddEvent = nullptr;
    tracelet::addin::FlatPictureButton* cmdEditEvent = nullptr;
    tracelet::addin::FlatPictureButton* cmdUpdateEvent = nullptr;
    tracelet::addin::FlatPictureButton* cmdRemoveEvent = nullptr;
    tracelet::addin::FlatPictureButton* cmdClear = nullptr;
    tracelet::addin::FlatPictureButton* cmdClose = nullptr;
    QLabel* lblComputerName = nullptr;
    QMenu* mnuApp = nullptr;
    QMenu* mnuCategory = nullptr;
    QMenu* mnuEventClicked = nullptr;
    tracelet::addin::SortedCombo* cmbApplication = nullptr;
    QLineEdit* txtName = nullptr;
    tracelet::addin::ImageCombo* imcCategory = nullptr;
    tracelet::addin::FlatPictureButton* cmdAddCategory = nullptr;
    tracelet::addin::FlatPictureButton* cmdRemoveCategory = nullptr;
    tracelet::addin::ImageCombo* imcSeverity = nullptr;
    QPlainTextEdit* txtDescription = nullptr;
    tracelet::addin::SortedCombo* cmbProject = nullptr;
    tracelet::addin::SortedCombo* cmbModule = nullptr;
    tracelet::addin::SortedCombo* cmbFunction = nullptr;
    std::array<tracelet::addin::OptionButton*, 3> optInsertLoc{};
    tracelet::addin::VariableList* lvwVariables = nullptr;
    std::array<QCheckBox*, 13> chkSysInfo{};
};

// The controls of `form`.
inline EditorControls controls(tracelet::addin::frmEventMaint& form) { return EditorControls(form); }
