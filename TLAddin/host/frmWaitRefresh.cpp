/*
 * Keeps one modeless progress window alive between instance() and Unload(), through a file-level
 * pointer that the destructor also clears. Loading sets the wait cursor and unloading restores it,
 * so the pointer's shape follows the window's lifetime. Show reparents the window to the given
 * owner and centres it on the primary screen.
 */
#include "TLAddin/host/frmWaitRefresh.h"

#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Twips.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

namespace tracelet::addin {

namespace {

frmWaitRefresh* loaded = nullptr;

} // namespace

frmWaitRefresh& frmWaitRefresh::instance()
{
    if (!loaded)
        loaded = new frmWaitRefresh;
    return *loaded;
}

bool frmWaitRefresh::isLoaded() { return loaded != nullptr; }

// The pointer is cleared before the delete, so the destructor finds it already null and a second
// Unload does nothing.
void frmWaitRefresh::Unload() { delete std::exchange(loaded, nullptr); }

frmWaitRefresh::frmWaitRefresh()
    : QWidget(nullptr, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmWaitRefresh"));
    setWindowTitle(QStringLiteral("Retrieving Events ..."));
    setFixedSize(twips(0, 0, 2895, 840).size());
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(0xDE, 0xDE, 0xDE));
    setPalette(background);
    setAutoFillBackground(true);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(twips(0, 0, 2895, 840));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twips(127, 45, 2670, 450));
    Label1->setWordWrap(true);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(twips(135, 480, 2595, 120));
    ProgressBar1->setTextVisible(false);

    Form_Load();
}

frmWaitRefresh::~frmWaitRefresh()
{
    // An owner that goes takes the window with it.
    if (loaded == this)
        loaded = nullptr;
    Form_Unload();
}

void frmWaitRefresh::Form_Load()
{
    procedure(QStringLiteral("frmWaitRefresh"), QStringLiteral("Form_Load"), [](guard::Procedure& p) {
        p(1, [] { QGuiApplication::setOverrideCursor(Qt::WaitCursor); });
    });
}

void frmWaitRefresh::Form_Unload()
{
    handler(QStringLiteral("frmWaitRefresh"), QStringLiteral("Form_Unload"), [](guard::Procedure& p) {
        p(1, [] {
            // It restores only when an override is in place, so an unload after the cursor was
            // already restored does not pop the stack further.
            if (QGuiApplication::overrideCursor())
                QGuiApplication::restoreOverrideCursor();
        });
    });
}

void frmWaitRefresh::Show(QWidget* owner)
{
    // Passing the current flags keeps the tool-window style, which setParent would otherwise
    // reset.
    if (owner != parentWidget())
        setParent(owner, windowFlags());
    // The window is centred on the primary screen's available area; without a screen it stays
    // where it was.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
}

} // namespace tracelet::addin
