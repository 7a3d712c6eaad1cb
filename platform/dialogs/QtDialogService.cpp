#include "platform/dialogs/QtDialogService.h"

#include "platform/dialogs/Placement.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>

#include <utility>
#include <vector>

namespace tracelet::dialogs {

namespace {

using Standard = QMessageBox::StandardButton;

// The buttons of a set, in the order they stand, with the answer of each.
std::vector<std::pair<Standard, int>> buttonsOf(int set)
{
    switch (set) {
    case OkCancel: return {{QMessageBox::Ok, Ok}, {QMessageBox::Cancel, Cancel}};
    case AbortRetryIgnore: return {{QMessageBox::Abort, Abort}, {QMessageBox::Retry, Retry}, {QMessageBox::Ignore, Ignore}};
    case YesNoCancel: return {{QMessageBox::Yes, Yes}, {QMessageBox::No, No}, {QMessageBox::Cancel, Cancel}};
    case YesNo: return {{QMessageBox::Yes, Yes}, {QMessageBox::No, No}};
    case RetryCancel: return {{QMessageBox::Retry, Retry}, {QMessageBox::Cancel, Cancel}};
    default: return {{QMessageBox::Ok, Ok}};
    }
}

QMessageBox::Icon iconOf(int icon)
{
    switch (icon) {
    case Critical: return QMessageBox::Critical;
    case Question: return QMessageBox::Question;
    case Exclamation: return QMessageBox::Warning;
    case Information: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// A message box placed as the forms are (Placement.h), once it has worked
// out its size, which it does as it shows.
class PlacedMessageBox : public QMessageBox {
public:
    PlacedMessageBox(Icon icon, const QString& title, const QString& text, QWidget* owner)
        : QMessageBox(icon, title, text, NoButton, shownOwner(owner))
    {
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        place(*this, parentWidget());
    }
};

} // namespace

int QtDialogService::message(const Message& message)
{
    PlacedMessageBox box(iconOf(message.icon()), message.title, message.text, message.owner);
    const auto buttons = buttonsOf(message.buttons());
    for (const auto& [button, answer] : buttons) {
        box.addButton(button);
        if (answer == Cancel || buttons.size() == 1)
            box.setEscapeButton(button);
    }
    const std::size_t preferred = std::size_t(message.defaultButton() - 1);
    box.setDefaultButton(buttons[preferred < buttons.size() ? preferred : 0].first);
    const auto pressed = Standard(box.exec());
    for (const auto& [button, answer] : buttons) {
        if (button == pressed)
            return answer;
    }
    return buttons.size() == 1 ? Ok : Cancel;
}

std::optional<QString> QtDialogService::input(const Input& input)
{
    bool ok = false;
    const QString text = QInputDialog::getText(shownOwner(input.owner), input.title, input.prompt, QLineEdit::Normal,
                                               input.defaultText, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> QtDialogService::file(const FileRequest& request)
{
    QFileDialog dialog(shownOwner(request.owner), request.title, request.fileName, request.filter);
    if (request.mode == FileRequest::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (request.fileName.isEmpty() || QFileInfo(request.fileName).isDir())
        dialog.setDirectory(request.fileName);
    else
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QFont> QtDialogService::font(const FontRequest& request)
{
    // The chooser lists installed faces in whole points: a font named after
    // a face drawn through a substitute (a Windows face's free twin) opens
    // on the face drawn, at the size nearest. When the user keeps that face
    // or that size, the answer keeps the name and the size asked with.
    QFont shown = request.initial;
    shown.setFamily(QFontInfo(request.initial).family());
    QFontDialog dialog(shown, shownOwner(request.owner));
    if (!request.title.isEmpty())
        dialog.setWindowTitle(request.title);
    const QFont offered = dialog.currentFont();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QFont chosen = dialog.selectedFont();
    if (chosen.family() == offered.family())
        chosen.setFamily(request.initial.family());
    if (chosen.pointSize() == offered.pointSize() && request.initial.pointSizeF() > 0)
        chosen.setPointSizeF(request.initial.pointSizeF());
    return chosen;
}

std::optional<QColor> QtDialogService::colour(const ColourRequest& request)
{
    const QColor chosen = QColorDialog::getColor(request.initial, shownOwner(request.owner), request.title);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

bool QtDialogService::print(const PrintRequest& request)
{
    if (!request.printer)
        return false;
    QPrintDialog dialog(request.printer, shownOwner(request.owner));
    if (request.mode == PrintRequest::PageSetup) {
        // The printer dialog chooses the queue or the PDF file, and its
        // properties the page; it prints nothing, so its button says so.
        dialog.setWindowTitle(QStringLiteral("Page Setup"));
        dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
        if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
            if (auto* ok = box->button(QDialogButtonBox::Ok))
                ok->setText(QStringLiteral("OK"));
        }
    } else {
        dialog.setOption(QAbstractPrintDialog::PrintSelection, request.allowSelection);
    }
    return dialog.exec() == QDialog::Accepted;
}

int QtDialogService::exec(QDialog& dialog)
{
    place(dialog, dialog.parentWidget());
    return dialog.exec();
}

} // namespace tracelet::dialogs
