/*
 * Builds the 2020 packets of a contact list. recordText turns a contact into the text of a
 * private-network item, and itemPackets puts the root folder first, under the root parent. packets
 * then splits the items of one folder over as many packets as their size needs.
 */
#include "server/commands/ContactListReply.h"

#include "sdk/codec/ContactListParams.h"
#include "sdk/codec/ContactRecord.h"
#include "server/commands/LoginDataBuilder.h"

namespace netserver {

QString ContactListReply::recordText(const Contact& contact) {
    ContactRecord r;
    r.username = contact.name;
    // An empty display name falls back to the user name, so the record always carries a name to
    // show.
    r.displayName = contact.displayName.isEmpty() ? contact.name : contact.displayName;
    r.firstName = contact.profile.firstName;
    r.lastName = contact.profile.lastName;
    r.email = contact.profile.email;
    r.status = contact.status;
    r.flags = contact.flags;
    return r.join();
}

QList<QByteArray> ContactListReply::itemPackets(const QList<Contact>& contacts) {
    QList<ContactListItem> items;
    for (const Contact& c : contacts) items.append({ContactListParams::kPrivateContact, c.id, recordText(c)});
    QList<QByteArray> out{
        ContactListParams::build(ContactListParams::kRootParent, {{ContactListParams::kFolder, kRootFolderId, QString()}})};
    // With no contacts only the root-folder packet goes out, because packets would otherwise add
    // an empty packet for the root.
    if (!items.isEmpty()) out += packets(kRootFolderId, items);
    return out;
}

QList<QByteArray> ContactListReply::packets(qint32 parentId, const QList<ContactListItem>& items) {
    QList<QByteArray> out;
    // Items go into one packet until the next one would not fit.
    const int emptyBytes = int(ContactListParams::build(parentId, {}).size());
    QList<ContactListItem> batch;
    int batchBytes = emptyBytes;
    for (const ContactListItem& item : items) {
        // An item's share is its one-item packet minus the empty packet, so the fixed part counts
        // once: an empty build of 30 bytes and a one-item build of 90 give 60.
        const int itemBytes = int(ContactListParams::build(parentId, {item}).size()) - emptyBytes;
        // An empty batch always takes the item, even one too large to fit alone, so no item is
        // skipped.
        if (!batch.isEmpty() && !LoginDataBuilder::fitsOnePacket(batchBytes + itemBytes)) {
            out.append(ContactListParams::build(parentId, batch));
            batch.clear();
            batchBytes = emptyBytes;
        }
        batch.append(item);
        batchBytes += itemBytes;
    }
    // The last batch is flushed; with no items at all one empty packet is still built, so the
    // parent always gets a packet.
    if (!batch.isEmpty() || out.isEmpty()) out.append(ContactListParams::build(parentId, batch));
    return out;
}

}  // namespace netserver
