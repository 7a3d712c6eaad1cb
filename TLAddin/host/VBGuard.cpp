/*
 * Lays out the error dialog at fixed twip positions converted to pixels, and wires its answer
 * buttons and its send button. An answer writes the log record and then ends the dialog with
 * done(), whose value exec returns to the caller. Both the log and the mail use errDetails_, so
 * setErrDetails must come before the user answers. Form_Load runs at the end of the constructor,
 * so the send button's state reflects mail support and the mailbox setting at the time the dialog
 * is made.
 */
#include "TLAddin/host/VBGuard.h"

#include "TLAddin/host/ErrorReport.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/Twips.h"
#include "platform/base/RuntimeGuard.h"
#include "platform/dialogs/DialogService.h"
#include "platform/mail/MailAccount.h"
#include "platform/mail/Smtp.h"

#include <QGroupBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace tracelet::addin {

namespace {

const QColor kBackground(0xDE, 0xDE, 0xDE);


// Without autoFillBackground the widget would not paint the role it has just been given.
void paintBackground(QWidget& widget, QPalette::ColorRole role)
{
    QPalette palette = widget.palette();
    palette.setColor(role, kBackground);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

// The picture on the send button: a letter.
QIcon envelope()
{
    // The 0.5 offsets centre the 1-pixel pen on the pixel grid; the polyline draws the flap from
    // the top corners down to the point (10, 8).
    QPixmap picture(20, 14);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(0.5, 0.5, 19, 13));
    painter.drawPolyline(QPolygonF({QPointF(0.5, 0.5), QPointF(10, 8), QPointF(19.5, 0.5)}));
    return QIcon(picture);
}

QPushButton* answerButton(QWidget* parent, const QString& caption, const QRect& geometry)
{
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(geometry);
    // With autoDefault off, no answer button becomes the dialog's default, so Enter does not
    // choose an answer.
    button->setAutoDefault(false);
    paintBackground(*button, QPalette::Button);
    return button;
}

} // namespace

// CustomizeWindowHint with only the title hint leaves the window without its close button.
VBGuard::VBGuard(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("VBGuard"));
    setWindowTitle(QStringLiteral("UNEXPECTED PROGRAM ERROR"));
    // 5925 by 4455 twips gives (5925 + 7) / 15 = 395 by (4455 + 7) / 15 = 297 pixels.
    setFixedSize(twips(0, 0, 5925, 4455).size());
    paintBackground(*this, QPalette::Window);

    Frame1 = new QGroupBox(QStringLiteral("Error Details"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twips(48, 72, 5820, 2724));
    Text1 = new QPlainTextEdit(Frame1);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twips(120, 240, 5580, 2412));
    // Read only, so the user types only into Text2.
    Text1->setReadOnly(true);
    // Without wrapping, in a fixed-pitch font, the padded labels of the report stay aligned.
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::Monospace);
    courier.setPointSizeF(9.75);
    Text1->setFont(courier);
    paintBackground(*Text1, QPalette::Base);

    Frame2 = new QGroupBox(QStringLiteral("How did you obtain this error?"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(twips(48, 2856, 5844, 876));
    Text2 = new QPlainTextEdit(Frame2);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setGeometry(twips(96, 216, 5628, 564));

    Command2[0] = answerButton(this, QStringLiteral("&Abort"), twips(405, 3945, 924, 345));
    Command2[1] = answerButton(this, QStringLiteral("&Ignore"), twips(1642, 3945, 924, 345));
    Command2[2] = answerButton(this, QStringLiteral("&Retry"), twips(2880, 3945, 924, 345));
    // The index is captured by value, so each button passes its own position; the order of
    // Command2 must match the order of the answers table in Command2_Click.
    for (int index = 0; index < int(Command2.size()); ++index) {
        Command2[std::size_t(index)]->setObjectName(QStringLiteral("Command2_%1").arg(index));
        connect(Command2[std::size_t(index)], &QPushButton::clicked, this, [this, index] { Command2_Click(index); });
    }
    Command1 = new QToolButton(this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setText(QStringLiteral("&Send Bug Report"));
    Command1->setGeometry(twips(4392, 3840, 1500, 564));
    Command1->setIcon(envelope());
    Command1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QFont small = Command1->font();
    small.setPointSizeF(8);
    Command1->setFont(small);
    paintBackground(*Command1, QPalette::Button);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });

    Form_Load();
}

void VBGuard::setErrDetails(const QString& text)
{
    errDetails_ = text;
    // errDetails_ keeps its CR LF ends for the log and the mail, while the box gets lines ended by
    // LF only.
    Text1->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void VBGuard::Form_Load()
{
    // The second check can only disable the button further; the tooltip is set only for a missing
    // mailbox.
    Command1->setEnabled(mail::available());
    if (errorreport::supportMailbox().isEmpty()) {
        Command1->setEnabled(false);
        Command1->setToolTip(QStringLiteral("Programmer E-Mail address not available."));
    }
}

void VBGuard::Command2_Click(int index)
{
    static const std::array<std::pair<int, const char*>, 3> answers{{
        {guard::Abort, "Pressed Abort..."},
        {guard::Ignore, "Pressed Ignore..."},
        {guard::Retry, "Pressed Retry..."},
    }};
    // The index comes from the constructor and lies in 0 to 2; for example the Retry button, at
    // index 2, gives guard::Retry and "Pressed Retry...".
    const auto& [answer, pressed] = answers[std::size_t(index)];
    // The log is written before done(), so the record is kept even though the dialog then closes.
    WriteLog(QString::fromLatin1(pressed));
    done(answer);
}

void VBGuard::WriteLog(const QString& pressed)
{
    // A log that cannot be written never keeps the answer from its caller.
    errorreport::appendLog(errorreport::logRecord(errDetails_, Text2->toPlainText(), pressed));
}

void VBGuard::Command1_Click()
{
    try {
        const mail::Message message{errorreport::supportMailbox(), errorreport::mailSubject(),
                                    errorreport::mailNote(errDetails_, Text2->toPlainText())};
        // A confirmation is shown only when the result's error is 0; any other result shows
        // nothing.
        const mail::Result result = mail::send(message, mail::loadAccount());
        if (result.error == 0)
            MsgBox(QStringLiteral("Bug Report E-MAILED to ") + errorreport::kSupportName + QStringLiteral(" !!!!"),
                   dialogs::Information);
    } catch (...) {
        // Any exception thrown while building or sending the mail is turned into its error number
        // and description for the message box.
        const guard::ErrorInfo error = guard::describe(std::current_exception());
        MsgBox(QStringLiteral("Error ") + QString::number(error.number) + QStringLiteral(": ") + error.description,
               dialogs::OkOnly);
    }
}

} // namespace tracelet::addin
