#pragma once
// Every window of the program is shown through the project's dialog hook, never modal: the
// hook shows it (or records it in tests) and the call returns at once.
#include <QString>

class QWidget;

// Asks the dialog hook to show `window`; `text` is what a recording hook keeps of it.
void ShowWindow(QWidget* window, const QString& text);

// Closes a window the way its own buttons do ("unload").
void UnloadWindow(QWidget* window);
