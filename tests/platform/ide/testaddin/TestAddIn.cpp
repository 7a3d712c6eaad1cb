// A small add-in library for the host's tests: a button on "Add-Ins" that
// shows its tool window (and disconnects the add-in when its tag says
// "disconnect"), and a line in a log file (TRACELET_TEST_ADDIN_LOG) for every
// call the host makes.

#include "platform/ide/AddIn.h"
#include "platform/ide/Vbe.h"

#include <QFile>
#include <QLabel>

using namespace tracelet::ide;
using namespace Qt::StringLiterals;

namespace {

// Appends one line per call to the file named by TRACELET_TEST_ADDIN_LOG, opening and closing it
// each time so each line is on disk before the host's next call; if the file cannot be opened, the
// line is dropped without an error.
void log(const QString& line)
{
    QFile file(qEnvironmentVariable("TRACELET_TEST_ADDIN_LOG"));
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write(line.toUtf8() + '\n');
}

class TestAddIn final : public AddIn {
public:
    void OnConnection(Vbe& Application, int ConnectMode, Addin& AddInInst, QVariantList&) override
    {
        log(u"connect %1 %2"_s.arg(ConnectMode).arg(AddInInst.ProgId()));
        QWidget* document = nullptr;
        // The tool window is created in every connect mode, before the ConnectExternal check, so
        // OnDisconnection can always read its visibility; the ProgId matches the one
        // createDocument answers.
        window_ = &Application.Windows().CreateToolWindow(AddInInst, u"TestAddIn.Document"_s, u"Test Window"_s,
                                                          u"{5D0B7A1E-2C44-4F0B-9E0A-6A3D2C1B0F11}"_s, document);
        // An external connection gets no button, which leaves button_ null; OnDisconnection checks
        // for that before deleting it.
        if (ConnectMode == ConnectExternal)
            return;
        button_ = &Application.CommandBars().Item(u"Add-Ins"_s).Controls().Add(ControlButton, 0, QString(), 1);
        button_->setCaption(u"Test Add-In"_s);
        handler_ = Application.Events().CommandBarEvents(*button_);
        // Using handler_ as the context object ties the connection's lifetime to the handler, and
        // the lambda holds AddInInst by reference.
        QObject::connect(handler_.get(), &CommandBarEvents::Click, handler_.get(),
                         [this, &AddInInst](CommandBarControl* control) {
                             log(u"click"_s);
                             window_->setVisible(true);
                             // The window is shown before the disconnect is requested, so a
                             // disconnect triggered this way logs "visible".
                             if (control->Tag() == u"disconnect"_s)
                                 AddInInst.setConnect(false);
                         });
    }

    void OnDisconnection(int RemoveMode, QVariantList&) override
    {
        log(u"disconnect %1 %2"_s.arg(RemoveMode).arg(window_->Visible() ? u"visible"_s : u"hidden"_s));
        if (button_)
            button_->Delete();
    }

    void OnStartupComplete(QVariantList&) override { log(u"startup complete"_s); }

    QWidget* createDocument(const QString& progId) override
    {
        // Any other ProgId yields nullptr.
        return progId == u"TestAddIn.Document"_s ? new QLabel(u"Test document"_s) : nullptr;
    }

private:
    Window* window_ = nullptr;
    CommandBarControl* button_ = nullptr;
    std::unique_ptr<CommandBarEvents> handler_;
};

} // namespace

// Exported with C linkage so the host can look the symbol up by its plain name; each call returns
// a new heap instance.
extern "C" Q_DECL_EXPORT AddIn* tracelet_create_addin() { return new TestAddIn; }
