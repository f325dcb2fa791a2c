#pragma once
// Changes to the objects of the server-kept contact list (folders, contacts,
// names given to contacts), both directions:
//   1201 (add):            [parent folder id, 32-bit][object type, 16-bit][object id, 32-bit][text]
//   1202 (remove):         [parent folder id, 32-bit][object type, 16-bit][object id, 32-bit]
//   2225 (removed by the contact): the same layout as 1202
//   1203 (rename):         [object type, 16-bit][object id, 32-bit][new text]
//   2226 (relation flags): [contact id, 32-bit][expected flags, 16-bit][new flags, 16-bit]
// The session builds 1201, 1202 and 1203 in buffers of a fixed size; a text that
// does not fit fails with the packet buffer's error (9, "Subscript out of range").
#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct AddObjectParams {
    static constexpr int kCapacity = 2001;

    qint32 parentId = 0;
    qint16 type = 0;
    qint32 id = 0;
    QString text;

    QByteArray build() const;
    static AddObjectParams parse(const QByteArray& params);
};

struct ObjectRefParams {
    static constexpr int kCapacity = 101;

    qint32 parentId = 0;
    qint16 type = 0;
    qint32 id = 0;

    QByteArray build() const;
    static ObjectRefParams parse(const QByteArray& params);
};

struct RenameObjectParams {
    static constexpr int kCapacity = 101;

    qint16 type = 0;
    qint32 id = 0;
    QString text;

    // In a buffer of kCapacity bytes (a text too long fails).
    QByteArray build() const;
    // Exactly as long as its content (the contacts' own renames).
    QByteArray buildExact() const;
    static RenameObjectParams parse(const QByteArray& params);
};

struct ObjectFlagsParams {
    static constexpr int kBytes = 8;
    // The expected value that stands for "whatever the flags are now".
    static constexpr qint16 kAnyFlags = -1;

    qint32 contactId = 0;
    qint16 expected = 0;
    qint16 newFlags = 0;

    QByteArray build() const;
    static ObjectFlagsParams parse(const QByteArray& params);
};
