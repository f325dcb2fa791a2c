#pragma once
// The tray program's way to the registry store, for its own settings and for the
// mail clients' settings that the signature installers read and write. Every
// operation opens the key it needs, does one thing and closes it again; nothing
// raises: a failure shows only as False or the empty text.
#include <QString>
#include <QtGlobal>

class RegistryAccess {
public:
    // Root-key numbers, as the callers pass them back as the first argument. The
    // store holds the current-user and local-machine roots; the others never open.
    qint32 HKEY_CLASSES_ROOT = qint32(0x80000000u);
    qint32 HKEY_CURRENT_USER = qint32(0x80000001u);
    qint32 HKEY_LOCAL_MACHINE = qint32(0x80000002u);
    qint32 HKEY_USERS = qint32(0x80000003u);
    qint32 HKEY_PERFORMANCE_DATA = qint32(0x80000004u);

    // The largest data GetKeyValue reads, terminating zero included.
    static constexpr int kReadBufferBytes = 1024;

    // Writes a text value (an empty text is stored as one blank), creating the key path.
    bool UpdateKey(qint32 KeyRoot, const QString& KeyName, const QString& SubKeyName, const QString& SubKeyValue);
    // Writes a 32-bit number value.
    bool CreateWordKey(qint32 KeyRoot, const QString& KeyName, const QString& SubKeyName, qint32 SubKeyValue);
    // Writes a binary value of one byte per character of the text.
    bool CreateBinaryKey(qint32 KeyRoot, const QString& KeyName, const QString& SubKeyName, const QString& SubKeyValue);
    // A text value up to its first zero, or a number value as decimal text; the empty
    // text for anything missing, unreadable, too large or of another type.
    QString GetKeyValue(qint32 KeyRoot, const QString& KeyName, const QString& SubKeyRef) const;
    // True when the value existed and was deleted; the key itself stays.
    bool DeleteKeyValue(qint32 KeyRoot, const QString& KeyName, const QString& SubKeyRef);
};
