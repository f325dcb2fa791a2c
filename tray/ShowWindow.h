#pragma once
// Every window of the program is shown through the project's dialog hook, never modal: the
// hook shows it (or records it in tests) and the call returns at once.
#include <QString>

class QPlainTextEdit;
class QWidget;

// Asks the dialog hook to show `window`; `text` is what a recording hook keeps of it.
void ShowWindow(QWidget* window, const QString& text);

// Closes a window the way its own buttons do ("unload").
void UnloadWindow(QWidget* window);

// Centres every line of a text box. A plain-text box lays its lines out by its document's
// default text option and ignores the alignment of single blocks, so it is set there, once,
// for whatever text the box is given later.
void CentreLines(QPlainTextEdit* box);
