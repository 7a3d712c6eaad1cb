/*
 * Shows a modal, fixed-size About box: a painted picture with a System Info button and an OK
 * button, where OK closes the dialog through accept. System Info looks up the system-information
 * program in two registry places and starts it detached; if neither place yields it, a message box
 * is shown instead. GetKeyValue reads one registry value into a string and reports whether it
 * succeeded. The click handlers run through addin::handler, and the helpers they call run through
 * addin::procedure, both under the module name "frmAbout".
 */
#include "TLAddin/monitor/frmAbout.h"

#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "platform/pictures/Pictures.h"
#include "platform/registry/RegistryReader.h"
#include "platform/widgets/FlatPictureButton.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QProcess>

namespace tracelet::monitor {

namespace {

const QString kModule = QStringLiteral("frmAbout");
// A string value this long or longer counts as unreadable: KeyVal is cleared and false is
// returned. For example, a 1024-character value gives false.
constexpr int kBufferSize = 1024;

// Paints the 360 x 200 picture that fills the dialog: a blue background, a 48 x 48 icon at (20,
// 20) and a bold 16-point white title to its right.
QPixmap aboutPicture()
{
    QPixmap picture(360, 200);
    picture.fill(QColor(0, 64, 128));
    QPainter painter(&picture);
    painter.drawPixmap(20, 20, pictures::pixmap(QStringLiteral("Description")).scaled(48, 48));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(80, 20, 260, 48), Qt::AlignVCenter, QStringLiteral("Tracelet 2000"));
    return picture;
}

} // namespace

// The flags give a fixed-size dialog with only a title bar and a close button.
frmAbout::frmAbout(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowCloseButtonHint)
{
    setObjectName(kModule);
    setWindowTitle(QStringLiteral("About Tracelet 2000"));
    setModal(true);
    setFixedSize(360, 200);
    pctAbout = new QLabel(this);
    pctAbout->setObjectName(QStringLiteral("pctAbout"));
    pctAbout->setGeometry(0, 0, 360, 200);
    pctAbout->setPixmap(aboutPicture());
    cmdSysInfo = new widgets::FlatPictureButton(QStringLiteral("System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    cmdSysInfo->setGeometry(164, 164, 98, 25); // as wide as its caption
    cmdOK = new widgets::FlatPictureButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(270, 164, 80, 25);
    connect(cmdOK, &QAbstractButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QAbstractButton::clicked, this, &frmAbout::cmdSysInfo_Click);
}

void frmAbout::cmdOK_Click()
{
    // accept closes the dialog with the Accepted result.
    addin::handler(kModule, QStringLiteral("cmdOK_Click"), [this](guard::Procedure& p) { p(1, [this] { accept(); }); });
}

void frmAbout::cmdSysInfo_Click()
{
    addin::handler(kModule, QStringLiteral("cmdSysInfo_Click"),
                   [this](guard::Procedure& p) { p(1, [this] { StartSysInfo(); }); });
}

void frmAbout::StartSysInfo()
{
    // Tries first the PATH value, which is used as the whole command. Failing that, it tries a
    // folder from the second key, joined with MSINFO32.EXE and used only if that file exists. If
    // neither is found, it shows the message and does not start anything.
    addin::procedure(kModule, QStringLiteral("StartSysInfo"), [](guard::Procedure& p) {
        QString command;
        bool found = false;
        p(1, [&] {
            found = GetKeyValue(registryreader::kLocalMachine, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                                QStringLiteral("PATH"), command);
        });
        if (!found) {
            QString folder;
            p(2, [&] {
                if (GetKeyValue(registryreader::kLocalMachine, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"),
                                QStringLiteral("MSINFO"), folder)) {
                    const QString program = QDir(folder).filePath(QStringLiteral("MSINFO32.EXE"));
                    if (QFileInfo(program).isFile()) {
                        command = program;
                        found = true;
                    }
                }
            });
        }
        if (!found) {
            p(3, [] { addin::MsgBox(QStringLiteral("System Information Is Unavailable At This Time"), 0); });
            return;
        }
        // One program, no shell: blanks and shell characters are part of its path.
        p(4, [&] {
            // An empty command or a failed start is raised as RuntimeFailure 53 through the guard.
            if (command.isEmpty() || !QProcess::startDetached(command, {}))
                throw guard::RuntimeFailure(53, QStringLiteral("File not found: %1").arg(command));
        });
    });
}

// Returns true when KeyVal holds the value read. A non-string value is written as its decimal
// integer, so a stored 5 becomes "5". A key that cannot be opened, a failed query or an over-long
// string clears KeyVal and returns false.
bool frmAbout::GetKeyValue(qint32 KeyRoot, const QString& KeyName, const QString& SubKeyRef, QString& KeyVal)
{
    bool result = false;
    addin::procedure(kModule, QStringLiteral("GetKeyValue"), [&](guard::Procedure& p) {
        p(1, [&] {
            const registryreader::OpenKey key = registryreader::openKey(KeyRoot, KeyName);
            // A null hive means the key could not be opened.
            if (!key.hive) {
                KeyVal.clear();
                return;
            }
            QVariant value;
            const qint32 read = registryreader::QueryValueEx(key, SubKeyRef, value);
            if (read == registryreader::kUnhandledType) {
                result = true; // another type: KeyVal stays as passed
                return;
            }
            if (read != 0 || (value.typeId() == QMetaType::QString && value.toString().size() >= kBufferSize)) {
                KeyVal.clear();
                return;
            }
            KeyVal = value.typeId() == QMetaType::QString ? value.toString() : QString::number(value.toInt());
            result = true;
        });
    });
    return result;
}

} // namespace tracelet::monitor
