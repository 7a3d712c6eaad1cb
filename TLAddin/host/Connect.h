#pragma once

#include "platform/ide/AddIn.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace tracelet::ide {
class CommandBarControl;
class CommandBarEvents;
class Window;
} // namespace tracelet::ide

namespace tracelet::addin {

// The add-in's entry: the environment makes one for each connection. It
// keeps the environment's root object for the whole add-in (vbeIDE), creates
// the tool window "Tracelet 2000" hosting the document "Tracelet.docAddin",
// adds the "Tracelet 2000" button to the "Add-Ins" bar (not for a connection
// by another program), and carries the window's visibility to the next run
// in the setting "Tracelet"\"Settings"\"DisplayOnConnect".
class Connect : public QObject, public ide::AddIn {
    Q_OBJECT
public:
    // Makes the document of a tool window's program identifier, or nullptr.
    using DocumentMaker = std::function<QWidget*(const QString& progId)>;

    explicit Connect(DocumentMaker makeDocument);
    ~Connect() override;

    // A public flag that no code reads or writes.
    bool FormDisplayed = false;

    // The source of the button's clicks; its Click runs MenuHandler_Click.
    ide::CommandBarEvents* MenuHandler() const { return menuHandler_.get(); }
    void setMenuHandler(std::unique_ptr<ide::CommandBarEvents> handler);

    // A new button placed first on the "Add-Ins" bar with the caption and the
    // add-in's picture (which stays on the clipboard); nullptr when the error
    // report's answer left the procedure before it was made.
    ide::CommandBarControl* AddToAddInCommandBar(QString& sCaption);

    void OnConnection(ide::Vbe& Application, int ConnectMode, ide::Addin& AddInInst, QVariantList& custom) override;
    void OnDisconnection(int RemoveMode, QVariantList& custom) override;
    void OnStartupComplete(QVariantList& custom) override;
    QWidget* createDocument(const QString& progId) override;

    // The button's click: shows the tool window.
    void MenuHandler_Click(ide::CommandBarControl* CommandBarControl, bool* handled, bool* CancelDefault);

private:
    void holdRoot(ide::Vbe& application);
    void releaseRoot();
    void createToolWindow(ide::Addin& addin);
    void removeButton();
    void saveDisplayOnConnect();
    void releaseToolWindow();

    DocumentMaker makeDocument_;
    QPointer<ide::CommandBarControl> cbcAddInButton;
    std::unique_ptr<ide::CommandBarEvents> menuHandler_;
    // The tool window this connection created.
    QPointer<ide::Window> window_;
    bool holdsRoot_ = false;
};

} // namespace tracelet::addin
