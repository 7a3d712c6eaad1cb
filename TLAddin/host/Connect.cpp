/*
 * Connects the add-in to the development environment: on connection it holds the environment in
 * vbeIDE and opens the tool window hosting the document, and, unless another program made the
 * connection, adds a painted button to the Add-Ins command bar whose clicks show that window. The
 * DisplayOnConnect setting decides whether the window appears after an after-startup connection or
 * at startup completion, and on disconnection the window's visibility is saved back to it.
 * rootHolders counts the connection objects holding vbeIDE; vbeIDE is cleared, and the destructor
 * unloads frmWaitRefresh, only once none holds it. OnDisconnection and the destructor undo the
 * same steps, and each step does nothing when already undone.
 */
#include "TLAddin/host/Connect.h"

#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/frmWaitRefresh.h"
#include "platform/ide/Vbe.h"
#include "platform/registry/SettingsStore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace tracelet::addin {

namespace {

const QString kModule = QStringLiteral("Connect");
const QString kSettings = QStringLiteral("Settings");
const QString kDisplayOnConnect = QStringLiteral("DisplayOnConnect");
const QString kCaption = QStringLiteral("Tracelet 2000");
const QString kPositionId = QStringLiteral("{DC841A30-6E74-11d2-9F47-0060080BAF6C}");

// Connections holding vbeIDE; the last one to end lets it go.
int rootHolders = 0;

// A missing setting reads as "0"; only a window left visible at a disconnection stores "1".
bool displayOnConnect() { return settings::get(kTitle, kSettings, kDisplayOnConnect, QStringLiteral("0")) == u"1"; }

// The button's picture: a "T" above a row of event marks.
QImage buttonFace()
{
    // 16 by 16 pixels on a transparent background, the size of a command-bar face.
    QImage face(16, 16, QImage::Format_ARGB32_Premultiplied);
    face.fill(Qt::transparent);
    QPainter painter(&face);
    painter.fillRect(1, 1, 14, 3, QColor(0x1F, 0x3A, 0x93));
    painter.fillRect(6, 4, 4, 8, QColor(0x1F, 0x3A, 0x93));
    painter.fillRect(1, 13, 3, 2, QColor(0xC0, 0x20, 0x20));
    painter.fillRect(6, 13, 4, 2, QColor(0xE0, 0xA0, 0x00));
    painter.fillRect(12, 13, 3, 2, QColor(0x20, 0x90, 0x30));
    return face;
}

template<typename T>
T& required(T* object)
{
    // Turns a null object into the environment's "no object" run-time error for the guard to
    // report.
    if (!object)
        throw guard::RuntimeFailure(guard::NoObject);
    return *object;
}

} // namespace

Connect::Connect(DocumentMaker makeDocument) : makeDocument_(std::move(makeDocument)) {}

Connect::~Connect()
{
    // Whatever a disconnection left behind (an answer that left it early)
    // goes with the connection's object.
    try {
        // Each call does nothing when OnDisconnection already did it, since each clears what it
        // releases.
        removeButton();
        releaseToolWindow();
    } catch (const std::exception&) {
    }
    releaseRoot();
    // Checked after this object's own release: when no connection holds the environment any more,
    // the wait form goes too.
    if (rootHolders == 0)
        frmWaitRefresh::Unload();
}

void Connect::setMenuHandler(std::unique_ptr<ide::CommandBarEvents> handler)
{
    // Assigning deletes any earlier handler along with its connection.
    menuHandler_ = std::move(handler);
    if (menuHandler_)
        connect(menuHandler_.get(), &ide::CommandBarEvents::Click, this, &Connect::MenuHandler_Click);
}

// Without a maker no document is created and the result is null.
QWidget* Connect::createDocument(const QString& progId) { return makeDocument_ ? makeDocument_(progId) : nullptr; }

void Connect::OnConnection(ide::Vbe& Application, int ConnectMode, ide::Addin& AddInInst, QVariantList& custom)
{
    Q_UNUSED(custom)
    procedure(kModule, QStringLiteral("AddinInstance_OnConnection"), [&](guard::Procedure& p) {
        // The environment is held first, and held for every connect mode.
        p(1, [&] { holdRoot(Application); });
        if (ConnectMode == ide::ConnectExternal) {
            // Another program connected us: a window only, and only when the
            // add-in is not connected already.
            ide::Addin* entry = nullptr;
            // ignoring: a failed lookup leaves entry null without a report, which the next line
            // treats as no registered entry.
            p.ignoring(2, [&] { entry = &vbe().Addins().Item(kConnectProgId); });
            if (!entry)
                p(3, [&] { createToolWindow(vbe().Addins().Item(1)); });
            else if (p.test(4, [&] { return !entry->Connect(); }))
                p(5, [&] { createToolWindow(*entry); });
        } else {
            p(6, [&] { createToolWindow(AddInInst); });
            p(7, [&] {
                QString caption = kCaption;
                // If a step inside it failed without ending it, the call returns null, which
                // required turns into NoObject at step 8.
                cbcAddInButton = AddToAddInCommandBar(caption);
            });
            p(8, [&] { setMenuHandler(vbe().Events().CommandBarEvents(required(cbcAddInButton.data()))); });
        }
        // Only after-startup connections show the window here; for others OnStartupComplete does
        // it.
        if (ConnectMode == ide::ConnectAfterStartup && p.test(9, [] { return displayOnConnect(); }))
            p(10, [] { toolWindow().setVisible(true); });
    });
}

void Connect::OnStartupComplete(QVariantList& custom)
{
    Q_UNUSED(custom)
    procedure(kModule, QStringLiteral("IDTExtensibility_OnStartupComplete"), [](guard::Procedure& p) {
        if (p.test(1, [] { return displayOnConnect(); }))
            p(2, [] { toolWindow().setVisible(true); });
    });
}

void Connect::MenuHandler_Click(ide::CommandBarControl* CommandBarControl, bool* handled, bool* CancelDefault)
{
    Q_UNUSED(CommandBarControl)
    Q_UNUSED(handled)
    Q_UNUSED(CancelDefault)
    handler(kModule, QStringLiteral("MenuHandler_Click"), [](guard::Procedure& p) {
        p(1, [] { toolWindow().setVisible(true); });
    });
}

ide::CommandBarControl* Connect::AddToAddInCommandBar(QString& sCaption)
{
    ide::CommandBarControl* added = nullptr;
    procedure(kModule, QStringLiteral("AddToAddInCommandBar"), [&](guard::Procedure& p) {
        ide::CommandBarControl* control = nullptr;
        p(1, [&] {
            control = &vbe().CommandBars().Item(QStringLiteral("Add-Ins")).Controls().Add(ide::ControlButton, 0, {}, 1);
        });
        p(2, [&] { required(control).setCaption(sCaption); });
        p(3, [&] {
            // PasteFace takes the picture from the clipboard, so the face is put there first,
            // replacing what the clipboard held.
            QGuiApplication::clipboard()->setImage(buttonFace());
            required(control).PasteFace();
        });
        // added is set only after every earlier step has run, so a failed step leaves the result
        // null.
        p(4, [&] { added = control; });
    });
    return added;
}

void Connect::OnDisconnection(int RemoveMode, QVariantList& custom)
{
    Q_UNUSED(RemoveMode)
    Q_UNUSED(custom)
    procedure(kModule, QStringLiteral("AddinInstance_OnDisconnection"), [&](guard::Procedure& p) {
        // While the add-in is still marked connected, a failure ends the
        // disconnection quietly, without saving the setting.
        if (p.test(1, [] { return vbe().Addins().Item(kConnectProgId).Connect(); }))
            p.onErrorGoTo([this] { releaseRoot(); });
        p(2, [&] { removeButton(); });
        // Saved before releaseToolWindow, which clears window_ and would make the save do nothing.
        p(3, [&] { saveDisplayOnConnect(); });
        p(4, [&] { releaseToolWindow(); });
        // Released last because releaseToolWindow closes the window through vbeIDE, which the last
        // release clears.
        p(5, [&] { releaseRoot(); });
    });
}

void Connect::holdRoot(ide::Vbe& application)
{
    vbeIDE = &application;
    // vbeIDE is set on every call, but each object counts only once however often it holds.
    if (!holdsRoot_) {
        holdsRoot_ = true;
        ++rootHolders;
    }
}

void Connect::releaseRoot()
{
    if (!holdsRoot_)
        return;
    holdsRoot_ = false;
    // With two holders, the first release leaves 1 and vbeIDE stays; the second brings the count
    // to 0 and clears it.
    if (--rootHolders == 0)
        vbeIDE = nullptr;
}

void Connect::createToolWindow(ide::Addin& addin)
{
    QWidget* document = nullptr;
    ide::Window& window =
        vbe().Windows().CreateToolWindow(addin, kDocumentProgId, kCaption, kPositionId, document);
    window_ = &window;
    // The shared globals point at the newest window; releaseToolWindow clears them only while they
    // still point at this one.
    winToolWindow = &window;
    docObj = document;
}

void Connect::removeButton()
{
    // The handler goes first, so no click reaches MenuHandler_Click while the button is being
    // deleted.
    menuHandler_.reset();
    if (ide::CommandBarControl* button = std::exchange(cbcAddInButton, nullptr))
        button->Delete();
}

void Connect::saveDisplayOnConnect()
{
    // Without a window there is nothing to read, and the stored setting is kept.
    if (window_)
        settings::save(kTitle, kSettings, kDisplayOnConnect, window_->Visible() ? QStringLiteral("1") : QStringLiteral("0"));
}

void Connect::releaseToolWindow()
{
    ide::Window* window = std::exchange(window_, nullptr);
    if (!window)
        return;
    if (winToolWindow == window) {
        winToolWindow = nullptr;
        docObj = nullptr;
    }
    // With no connection holding the environment, the window is not closed through it.
    if (vbeIDE)
        vbeIDE->Windows().close(*window);
}

} // namespace tracelet::addin
