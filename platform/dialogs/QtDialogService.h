#pragma once

#include "platform/dialogs/DialogService.h"

namespace tracelet::dialogs {

// The dialogs as the user sees them: QMessageBox, QInputDialog, QFileDialog,
// QFontDialog, QColorDialog and QPrintDialog (also as the page set-up).
class QtDialogService : public Service {
public:
    int message(const Message& message) override;
    std::optional<QString> input(const Input& input) override;
    std::optional<QString> file(const FileRequest& request) override;
    std::optional<QFont> font(const FontRequest& request) override;
    std::optional<QColor> colour(const ColourRequest& request) override;
    bool print(const PrintRequest& request) override;
    int exec(QDialog& dialog) override;
};

} // namespace tracelet::dialogs
