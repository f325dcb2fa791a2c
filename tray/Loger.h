#pragma once
// The log writer: appends one line (ended by CR LF) per call to a text file of the
// caller's choice, creating the file when it does not exist. Logging is always on.
#include <QString>

class Loger {
public:
    // A failure to create, open or write the file is raised (platform::Error).
    void WriteLog(const QString& Archivo, const QString& ElMensaje);
};
