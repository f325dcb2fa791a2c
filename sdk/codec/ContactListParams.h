#pragma once
// The contact list on the wire.
//   1020 (ask for the list):      [0, 32-bit]
//   1046 (list received):         no parameters
//   2020 (list items):            [parent folder id, 32-bit][count, 16-bit] then per item
//                                 [object type, 16-bit][object id, 32-bit][text]
//   2023 (list complete):         no parameters
// All items of one 2020 packet lie in the same parent folder; parent 0 marks the
// root folder itself and -10 a contact that lists the user without being listed.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <exception>

struct ContactListItem {
    qint16 type = 0;
    qint32 id = 0;
    QString text;

    bool operator==(const ContactListItem&) const = default;
};

struct ContactListParams {
    // Server object types.
    static constexpr qint16 kFolder = 103;
    static constexpr qint16 kPrivateContact = 101;
    static constexpr qint16 kSmsContact = 153;
    static constexpr qint32 kRootParent = 0;
    static constexpr qint32 kReverseListParent = -10;

    qint32 parentId = 0;
    qint16 count = 0;  // as announced; the items may be fewer
    QList<ContactListItem> items;

    // Throws platform::Error (6, "Overflow") for more than 32767 items.
    static QByteArray build(qint32 parentId, const QList<ContactListItem>& items);

    // Reads the header and then the announced number of items, ending early at
    // the end of the packet. The items read before a field went missing stay in
    // `out`; that failure is given back (null when all was read).
    static std::exception_ptr readInto(const QByteArray& params, ContactListParams& out);
    static ContactListParams parse(const QByteArray& params);

    static QByteArray requestList();  // 1020
};
