#pragma once
// The program's three 16 x 16 icons: 101 available, 102 not available, 103 connecting (also
// the icon of every window). A file "<number>.ico" in the program folder replaces the
// built-in picture of that number.
#include <QIcon>
#include <QString>

// The built-in picture of icon 101, 102 or 103 (any other number gives 103).
QIcon IconResource(int number);

// "<folder>/<number>.ico" when that file holds a picture, else IconResource(number).
QIcon IconFromFolder(const QString& folder, int number);
