#pragma once
// Looks into the database of a server's data folder from outside the server
// process, read-only: what an end-to-end test checks was written through.
#include <QString>
#include <QtGlobal>

namespace testing_support {

// Messages the server keeps for the recipient, or -1 when the database cannot be read.
int storedMessagesFor(const QString& dataFolder, qint32 recipient);
// The user's stored record (its JSON text), or empty when there is none or the database cannot be read.
QString storedUserRecord(const QString& dataFolder, qint32 userId);

}  // namespace testing_support
