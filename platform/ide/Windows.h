#pragma once

#include "platform/ide/Collection.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace tracelet::ide {

class Addin;

// The environment's window types this layer has.
enum WindowType : int { WindowCodeWindow = 0, WindowToolWindow = 15 };

// A window of the environment. A tool window hosts an add-in's document
// widget; the host docks it under its position identity, so its place is kept
// from one run to the next. Hiding it never destroys the document.
class Window : public QObject {
    Q_OBJECT
public:
    Window(int type, QString caption, QString positionId, QWidget* document, Addin* owner);
    ~Window() override;

    int Type() const { return type_; }
    QString Caption() const { return caption_; }
    bool Visible() const { return visible_; }
    void setVisible(bool visible);
    // The position identity ("{DC841A30-...}") the window was created with.
    QString positionId() const { return positionId_; }
    QWidget* document() const { return document_; }
    Addin* owner() const { return owner_; }

signals:
    void visibleChanged(bool visible);

private:
    int type_;
    QString caption_;
    QString positionId_;
    QPointer<QWidget> document_;
    Addin* owner_;
    bool visible_ = false;
};

// The environment's windows. Tool window documents are made by the loaded
// add-ins (the document factory the add-in manager installs).
class Windows : public QObject {
    Q_OBJECT
public:
    // Makes the document widget of a program identifier, or returns nullptr.
    using DocumentFactory = std::function<QWidget*(const QString& progId)>;

    int Count() const { return int(items_.size()); }
    // 1-based; 9 outside 1..Count.
    Window& Item(int index) const;

    // A new, hidden tool window hosting a new document of `progId`, handed
    // back in `docObj`. 429 when no loaded add-in makes that document.
    Window& CreateToolWindow(Addin& addInInst, const QString& progId, const QString& caption,
                             const QString& guidPosition, QWidget*& docObj);

    void setDocumentFactory(DocumentFactory factory) { factory_ = std::move(factory); }
    // Closes and destroys a window (with its document).
    void close(Window& window);
    // Closes every window an add-in created.
    void closeOwnedBy(const Addin& owner);

    auto begin() const { return OwnedIterator<Window>(items_.cbegin()); }
    auto end() const { return OwnedIterator<Window>(items_.cend()); }

signals:
    void windowCreated(tracelet::ide::Window* window);
    void windowClosing(tracelet::ide::Window* window);

private:
    std::vector<std::unique_ptr<Window>> items_;
    DocumentFactory factory_;
};

} // namespace tracelet::ide
