#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace tracelet::addin {

// The add-in's small modeless progress window: a caption, a line of text and
// a progress bar. While it is loaded the pointer is the hourglass. There is
// one: the first use of instance() loads it, Unload() unloads it. GUI thread
// only.
class frmWaitRefresh : public QWidget {
    Q_OBJECT
public:
    // The window, loading it first when it is not loaded.
    static frmWaitRefresh& instance();
    static bool isLoaded();
    // Unloads the window; nothing when it is not loaded.
    static void Unload();

    QString Caption() const { return windowTitle(); }
    void setCaption(const QString& caption) { setWindowTitle(caption); }
    // Shows it without modality, owned by `owner` (none: on its own).
    void Show(QWidget* owner = nullptr);

    QLabel* Label1;
    QProgressBar* ProgressBar1;
    QLabel* Image1;

private:
    frmWaitRefresh();
    ~frmWaitRefresh() override;
    void Form_Load();
    void Form_Unload();
};

// Unloads the progress window when it goes, whichever way its holder leaves
// (a return, an error raised to the caller), so the hourglass never stays.
class WaitRefreshScope {
public:
    WaitRefreshScope() = default;
    ~WaitRefreshScope() { frmWaitRefresh::Unload(); }
    WaitRefreshScope(const WaitRefreshScope&) = delete;
    WaitRefreshScope& operator=(const WaitRefreshScope&) = delete;
};

} // namespace tracelet::addin
