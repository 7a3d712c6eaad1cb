/*
 * A separate top-level window, even with an owner, filled margin-free by one text browser;
 * showPage first checks that the file opens, then loads or reloads it, takes the window title from
 * the document and brings the window forward.
 */
#include "TLViewer/HelpWindow.h"

#include <QFile>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace tracelet::viewer {

namespace {

constexpr QSize kOpeningSize(760, 620);

} // namespace

HelpWindow::HelpWindow(QWidget* owner) : QWidget(owner, Qt::Window), browser_(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("HelpWindow"));
    browser_->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(kOpeningSize);
}

bool HelpWindow::showPage(const QString& path)
{
    // The browser shows an empty page for a file it cannot read: ask first.
    if (QFile file(path); !file.open(QIODevice::ReadOnly))
        return false;
    const QUrl page = QUrl::fromLocalFile(path);
    // When the page is already shown, it is reloaded so the file is read again instead of the same
    // source being set a second time.
    if (browser_->source() == page)
        browser_->reload();
    else
        browser_->setSource(page);
    setWindowTitle(browser_->documentTitle());
    show();
    raise();
    activateWindow();
    return true;
}

} // namespace tracelet::viewer
