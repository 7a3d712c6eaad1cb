#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace tracelet::ide {
class Vbe;
class Window;
} // namespace tracelet::ide

// What every part of the add-in shares: its names, and the environment's
// objects the connection keeps. GUI thread only.
namespace tracelet::addin {

// The add-in's title: the settings application and the title of a message
// box that has none of its own.
inline const QString kTitle = QStringLiteral("Tracelet");
// The program identifiers of the connection class and of the tool window's document.
inline const QString kConnectProgId = QStringLiteral("Tracelet.Connect");
inline const QString kDocumentProgId = QStringLiteral("Tracelet.docAddin");

// The environment's root object, held while a connection uses it; nullptr
// when none does.
extern ide::Vbe* vbeIDE;
// The tool window and the document it hosts, from the window's creation
// until the connection that made it ends.
extern QPointer<ide::Window> winToolWindow;
extern QPointer<QWidget> docObj;

// vbeIDE, or run-time error 91 when no connection holds it.
ide::Vbe& vbe();
// winToolWindow, or run-time error 91 when there is none.
ide::Window& toolWindow();

// A message box through the dialog service, titled with the add-in's title
// unless `title` is given; returns the answer.
int MsgBox(const QString& prompt, int style = 0, const QString& title = QString());

} // namespace tracelet::addin
