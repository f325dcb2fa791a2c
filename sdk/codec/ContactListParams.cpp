/*
 * Writes and reads the 2020 contact-list parameters. build sizes the array from the items before
 * it writes the header and the items in order. readInto fills a caller's object, so items read
 * before a failure survive it, and parse throws that failure instead.
 */
#include "ContactListParams.h"

#include "platform/Error.h"
#include "platform/Util.h"

#include <limits>

namespace {

constexpr int kErrOverflow = 6;
constexpr int kHeaderBytes = 6;
constexpr int kItemFixedBytes = 6;

}  // namespace

QByteArray ContactListParams::build(qint32 parentId, const QList<ContactListItem>& items) {
    // The count goes out as a 16-bit field, so a longer list cannot be announced.
    if (items.size() > std::numeric_limits<qint16>::max())
        throw platform::Error(kErrOverflow, QStringLiteral("Overflow"), QStringLiteral("Kelmora"));
    qsizetype size = kHeaderBytes;
    // Each item takes 6 fixed bytes plus its text's UTF-8 bytes and one zero byte: items "Ana" and
    // "Bob" give 6 + 10 + 10 = 26 bytes.
    for (const ContactListItem& item : items) size += kItemFixedBytes + item.text.toUtf8().size() + 1;
    QByteArray out(size, '\0');
    Nodrix::Util u;
    u.PutInt32(out, 0, parentId);
    u.PutInt16(out, -1, qint16(items.size()));
    for (const ContactListItem& item : items) {
        u.PutInt16(out, -1, item.type);
        u.PutInt32(out, -1, item.id);
        u.PutString(out, -1, item.text);
    }
    return out;
}

std::exception_ptr ContactListParams::readInto(const QByteArray& params, ContactListParams& out) {
    try {
        Nodrix::Util u;
        out.parentId = u.GetInt32(params, 0);
        out.count = u.GetInt16(params, -1);
        // Stops at the announced count or at the end of the data, whichever comes first, so count
        // may exceed items.size().
        for (int i = 0; i < out.count && u.ReadPosition() < params.size(); ++i) {
            ContactListItem item;
            item.type = u.GetInt16(params, -1);
            item.id = u.GetInt32(params, -1);
            item.text = u.GetString(params, -1);
            out.items.append(item);
        }
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

ContactListParams ContactListParams::parse(const QByteArray& params) {
    ContactListParams out;
    if (std::exception_ptr failure = readInto(params, out)) std::rethrow_exception(failure);
    return out;
}

QByteArray ContactListParams::requestList() { return QByteArray(4, '\0'); }
