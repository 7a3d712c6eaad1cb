// The dialog's window: its controls made, placed and connected to their
// handlers, and the focus events handed to the fields' handlers.

#include "TLAddin/editor/frmEventMaint.h"

#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "platform/looks/Fonts.h"
#include "platform/widgets/FocusEvents.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace tracelet::addin {

// Position of the Other picture, shared with the category dialog. Zero or less makes that dialog
// look the picture up in the image list.
qint32 lngOtherImageIndex = 0;

namespace {

const QString kModule = QStringLiteral("frmEventMaint");

// Places of the check boxes of the System page (box i: bit 2^i).
constexpr QRect kSysInfoPlaces[13] = {
    {22, 67, 121, 13},  {163, 66, 91, 13},  {22, 86, 111, 13}, {163, 86, 145, 13}, {21, 254, 99, 13},
    {22, 124, 232, 13}, {22, 105, 112, 13}, {98, 185, 56, 13}, {163, 185, 78, 13}, {98, 204, 61, 13},
    {163, 204, 78, 13}, {98, 222, 54, 13},  {163, 222, 78, 13}};

FlatPictureButton* flatButton(QWidget* parent, const QString& name, const QString& label, const QRect& place)
{
    auto* button = new FlatPictureButton(label, parent);
    button->setObjectName(name);
    button->setGeometry(place);
    return button;
}

// Returns the same pointer with its type, so a widget is created, named and placed in one
// expression.
template<typename T>
T* named(T* widget, const QString& name, const QRect& place)
{
    widget->setObjectName(name);
    widget->setGeometry(place);
    return widget;
}

} // namespace

// commands_ is handed the tree, the image list and state_, so those are built before it in this
// list.
frmEventMaint::frmEventMaint(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      imlTreeview(ImageList::treeview()),
      imlBackgrounds({QStringLiteral("Description"), QStringLiteral("DescriptionGray"), QStringLiteral("Location"),
                      QStringLiteral("LocationGray"), QStringLiteral("System"), QStringLiteral("SystemGray")}),
      tvwAllEvents(new EventTree(imlTreeview, this)),
      commands_(*tvwAllEvents, imlTreeview, state_)
{
    setObjectName(kModule);
    setModal(true);
    // Fixed in pixels, unlike the category dialog, which is sized in twips.
    setFixedSize(606, 356);
    // The font the page pictures and button faces are drawn for.
    setFont(looks::font({QStringLiteral("MS Sans Serif"), 8.25f}));
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    named(tvwAllEvents, QStringLiteral("tvwAllEvents"), {12, 11, 250, 334});
    tvwAllEvents->setVisible(false);
    createPages();
    createButtons();
    lblComputerName = named(new QLabel(this), QStringLiteral("lblComputerName"), {275, 328, 238, 14});

    focus_ = new widgets::FocusEvents(this);
    connect(focus_, &widgets::FocusEvents::gotFocus, this, &frmEventMaint::gotFocus);
    connect(focus_, &widgets::FocusEvents::lostFocus, this, &frmEventMaint::lostFocus);
    connectCommands();
    createMenus();
    connectTreeEditing();
    // Runs last because it fills imcSeverity and ticks chkSysInfo[4], both made by createPages.
    Form_Load();
}

frmEventMaint::~frmEventMaint() = default;

void frmEventMaint::createPages()
{
    // Only page 0 starts inside the 606 by 356 window. The other three start beyond its width or
    // height.
    const QPoint starts[4] = {{272, 7}, {620, 13}, {21, 375}, {365, 373}};
    for (int page = 0; page < 4; ++page) {
        auto* box = new EventPage(page, this);
        box->setObjectName(QStringLiteral("pctEventTab_%1").arg(page));
        box->move(starts[page]);
        // Each page's handler receives its own page number, captured when the page is made.
        connect(box, &EventPage::MouseDown, this, [this, page](int button, int shift, double x, double y) {
            handler(kModule, QStringLiteral("pctEventTab_MouseDown"), [&](guard::Procedure&) {
                pctEventTab_MouseDown(qint16(page), qint16(button), qint16(shift), float(x), float(y));
            });
        });
        pctEventTab[std::size_t(page)] = box;
    }
    // Keys are 1-based, so pages 0, 1 and 3 get Description, Location and System. The Variables
    // picture is named directly and is not in imlBackgrounds.
    pctEventTab[0]->setPicture(imlBackgrounds.Key(1));
    pctEventTab[1]->setPicture(imlBackgrounds.Key(3));
    pctEventTab[2]->setPicture(QStringLiteral("Variables"));
    pctEventTab[3]->setPicture(imlBackgrounds.Key(5));

    QWidget* description = pctEventTab[0];
    cmbApplication = named(new SortedCombo(description), QStringLiteral("cmbApplication"), {85, 37, 231, 21});
    cmbApplication->setEditable(true);
    // Typed text is never added as an item. NameClick adds an unknown application itself.
    cmbApplication->setInsertPolicy(QComboBox::NoInsert);
    txtName = named(new QLineEdit(description), QStringLiteral("txtName"), {85, 65, 231, 20});
    imcCategory = named(new ImageCombo(imlTreeview, description), QStringLiteral("imcCategory"), {89, 97, 223, 22});
    cmdAddCategory = flatButton(description, QStringLiteral("cmdAddCategory"), tr("Add"), {158, 121, 75, 25});
    cmdRemoveCategory = flatButton(description, QStringLiteral("cmdRemoveCategory"), tr("Remove"), {236, 121, 75, 25});
    imcSeverity = named(new ImageCombo(imlTreeview, description), QStringLiteral("imcSeverity"), {84, 157, 232, 22});
    txtDescription = named(new QPlainTextEdit(description), QStringLiteral("txtDescription"), {84, 185, 232, 81});
    // Tab moves on to the next control, as in every other box; it types no tab character.
    txtDescription->setTabChangesFocus(true);

    QWidget* location = pctEventTab[1];
    cmbProject = named(new SortedCombo(location), QStringLiteral("cmbProject"), {84, 37, 232, 21});
    cmbModule = named(new SortedCombo(location), QStringLiteral("cmbModule"), {85, 72, 231, 21});
    cmbFunction = named(new SortedCombo(location), QStringLiteral("cmbFunction"), {85, 106, 231, 21});
    const QRect optionPlaces[3] = {{22, 170, 261, 12}, {22, 188, 277, 12}, {22, 205, 209, 12}};
    QList<OptionButton*> options;
    for (int i = 0; i < 3; ++i) {
        auto* option = named(new OptionButton(location), QStringLiteral("optInsertLoc_%1").arg(i), optionPlaces[i]);
        connect(option, &OptionButton::Click, this, [this, i] {
            handler(kModule, QStringLiteral("optInsertLoc_Click"),
                    [&](guard::Procedure&) { optInsertLoc_Click(qint16(i)); });
        });
        optInsertLoc[std::size_t(i)] = option;
        options << option;
    }
    // The options are grouped only once all three exist, and each one is handed the full list.
    for (OptionButton* option : options)
        option->setGroup(options);

    lvwVariables = named(new VariableList(imlTreeview, pctEventTab[2]), QStringLiteral("lvwVariables"), {17, 36, 295, 225});

    for (int i = 0; i < 13; ++i)
        chkSysInfo[std::size_t(i)] = named(new QCheckBox(pctEventTab[3]), QStringLiteral("chkSysInfo_%1").arg(i), kSysInfoPlaces[i]);
}

void frmEventMaint::createButtons()
{
    // Edit and Update sit almost on the same spot, one pixel apart.
    cmdAddEvent = flatButton(this, QStringLiteral("cmdAddEvent"), tr("Add"), {274, 292, 75, 25});
    cmdEditEvent = flatButton(this, QStringLiteral("cmdEditEvent"), tr("Edit"), {357, 292, 75, 25});
    cmdUpdateEvent = flatButton(this, QStringLiteral("cmdUpdateEvent"), tr("Update"), {358, 292, 75, 25});
    cmdRemoveEvent = flatButton(this, QStringLiteral("cmdRemoveEvent"), tr("Remove"), {441, 292, 75, 25});
    cmdClear = flatButton(this, QStringLiteral("cmdClear"), tr("Clear"), {526, 292, 75, 25});
    cmdClose = flatButton(this, QStringLiteral("cmdClose"), tr("Close"), {526, 324, 75, 25});
    // Clear and Close are wired here; the other buttons are wired in connectCommands.
    connect(cmdClear, &FlatPictureButton::clicked, this, [this] {
        handler(kModule, QStringLiteral("cmdClear_Click"), [this](guard::Procedure&) { cmdClear_Click(); });
    });
    connect(cmdClose, &FlatPictureButton::clicked, this, [this] {
        handler(kModule, QStringLiteral("cmdClose_Click"), [this](guard::Procedure&) { cmdClose_Click(); });
    });
}

void frmEventMaint::Form_Load()
{
    procedure(kModule, QStringLiteral("Form_Load"), [this](guard::Procedure& p) {
        p(1, [this] { imcSeverity->clear(); });
        p(2, [this] {
            // Each severity uses its word as text, key and picture. Low ends at index 0, selected
            // by step 3.
            for (const QString& severity : {QStringLiteral("Low"), QStringLiteral("Moderate"), QStringLiteral("High")})
                imcSeverity->AddItem(severity, severity, severity);
        });
        p(3, [this] { imcSeverity->setCurrentIndex(0); });
        // The Current User box is ticked from the start.
        p(4, [this] { chkSysInfo[4]->setChecked(true); });
    });
}

void frmEventMaint::connectCommands()
{
    // Connects a button to a member handler, reporting it to the guard under the given name.
    const auto onClick = [this](FlatPictureButton* button, const char* name, void (frmEventMaint::*command)()) {
        connect(button, &FlatPictureButton::clicked, this, [this, name, command] {
            handler(kModule, QString::fromLatin1(name), [&](guard::Procedure&) { (this->*command)(); });
        });
    };
    onClick(cmdAddEvent, "cmdAddEvent_Click", &frmEventMaint::cmdAddEvent_Click);
    onClick(cmdEditEvent, "cmdEditEvent_Click", &frmEventMaint::cmdEditEvent_Click);
    onClick(cmdUpdateEvent, "cmdUpdateEvent_Click", &frmEventMaint::cmdUpdateEvent_Click);
    onClick(cmdRemoveEvent, "cmdRemoveEvent_Click", &frmEventMaint::cmdRemoveEvent_Click);
    onClick(cmdAddCategory, "cmdAddCategory_Click", &frmEventMaint::cmdAddCategory_Click);
    onClick(cmdRemoveCategory, "cmdRemoveCategory_Click", &frmEventMaint::cmdRemoveCategory_Click);
    connect(tvwAllEvents, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) {
        handler(kModule, QStringLiteral("tvwAllEvents_NodeClick"), [&](guard::Procedure&) {
            // Recorded before the node handler runs, so clickedNode() finds the node while it
            // runs. The handler overwrites the value with the same key for category and event
            // nodes.
            state_.nodClicked = EventTree::Key(node);
            tvwAllEvents_NodeClick(node);
        });
    });
}

void frmEventMaint::clearTree() { tvwAllEvents->Clear(); }

// Looked up by key on each call. An empty key gives nullptr without a search.
QTreeWidgetItem* frmEventMaint::clickedNode() const
{
    return state_.nodClicked.isEmpty() ? nullptr : tvwAllEvents->find(state_.nodClicked);
}

void frmEventMaint::closeEvent(QCloseEvent* event)
{
    // The title bar's close works like Close: the dialog stays for the next opening.
    event->accept();
    QDialog::closeEvent(event);
}

// Only the name, description and application fields react to losing focus.
void frmEventMaint::lostFocus(QWidget* control)
{
    handler(kModule, QStringLiteral("LostFocus"), [&](guard::Procedure&) {
        if (control == txtName)
            txtName_LostFocus();
        else if (control == txtDescription)
            txtDescription_LostFocus();
        else if (control == cmbApplication)
            cmbApplication_LostFocus();
    });
}

void frmEventMaint::gotFocus(QWidget* control)
{
    handler(kModule, QStringLiteral("GotFocus"), [&](guard::Procedure&) {
        if (control == txtName)
            txtName_GotFocus();
        else if (control == cmbApplication)
            cmbApplication_GotFocus();
        else if (control == imcCategory)
            imcCategory_GotFocus();
        else if (control == imcSeverity)
            imcSeverity_GotFocus();
        else if (control == txtDescription)
            txtDescription_GotFocus();
        else if (control == cmbProject)
            cmbProject_GotFocus();
        else if (control == cmbModule)
            cmbModule_GotFocus();
        else if (control == cmbFunction)
            cmbFunction_GotFocus();
        else if (control == lvwVariables)
            lvwVariables_GotFocus();
        // Options and check boxes pass their array index to the shared handler, for example 2 for
        // the third option.
        for (int i = 0; i < 3; ++i) {
            if (control == optInsertLoc[std::size_t(i)])
                optInsertLoc_GotFocus(qint16(i));
        }
        for (int i = 0; i < 13; ++i) {
            if (control == chkSysInfo[std::size_t(i)])
                chkSysInfo_GotFocus(qint16(i));
        }
    });
}

// Moves the focus through focus_, the same object that reports gained and lost focus.
void frmEventMaint::SetFocus(QWidget* control) { focus_->setFocus(control); }

} // namespace tracelet::addin
