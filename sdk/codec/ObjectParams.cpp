/*
 * Encodes and decodes the contact-list object commands, one struct per layout with a build and a
 * matching parse. The builders write through Codec::written into a buffer of the struct's
 * capacity, which is then cut to the bytes written. Each parse reads the fields back at running
 * positions in the builder's order, so a build and its parse must change together.
 */
#include "ObjectParams.h"

#include "platform/Util.h"
#include "sdk/codec/WrittenBuffer.h"

namespace {

using Codec::written;

// build and buildExact both use this, so they keep one layout and differ only in buffer size.
void writeRename(const RenameObjectParams& p, Nodrix::Util& u, QByteArray& out) {
    u.PutInt16(out, 0, p.type);
    u.PutInt32(out, -1, p.id);
    u.PutString(out, -1, p.text);
}

}  // namespace

QByteArray AddObjectParams::build() const {
    return written(kCapacity, [this](Nodrix::Util& u, QByteArray& out) {
        u.PutInt32(out, 0, parentId);
        u.PutInt16(out, -1, type);
        u.PutInt32(out, -1, id);
        u.PutString(out, -1, text);
    });
}

AddObjectParams AddObjectParams::parse(const QByteArray& params) {
    Nodrix::Util u;
    AddObjectParams p;
    p.parentId = u.GetInt32(params, 0);
    p.type = u.GetInt16(params, -1);
    p.id = u.GetInt32(params, -1);
    p.text = u.GetString(params, -1);
    return p;
}

QByteArray ObjectRefParams::build() const {
    return written(kCapacity, [this](Nodrix::Util& u, QByteArray& out) {
        u.PutInt32(out, 0, parentId);
        u.PutInt16(out, -1, type);
        u.PutInt32(out, -1, id);
    });
}

ObjectRefParams ObjectRefParams::parse(const QByteArray& params) {
    Nodrix::Util u;
    ObjectRefParams p;
    p.parentId = u.GetInt32(params, 0);
    p.type = u.GetInt16(params, -1);
    p.id = u.GetInt32(params, -1);
    return p;
}

QByteArray RenameObjectParams::build() const {
    return written(kCapacity, [this](Nodrix::Util& u, QByteArray& out) { writeRename(*this, u, out); });
}

// Since written cuts the result anyway, capacity only bounds the text: build fails once the text
// passes 101 - 7 = 94 UTF-8 bytes, while this sizes the buffer to fit, e.g. "abc" gives 7 + 3 = 10
// bytes.
QByteArray RenameObjectParams::buildExact() const {
    constexpr int kFixedBytes = 7;  // type, id and the text's zero byte
    return written(kFixedBytes + int(text.toUtf8().size()),
                   [this](Nodrix::Util& u, QByteArray& out) { writeRename(*this, u, out); });
}

RenameObjectParams RenameObjectParams::parse(const QByteArray& params) {
    Nodrix::Util u;
    RenameObjectParams p;
    p.type = u.GetInt16(params, 0);
    p.id = u.GetInt32(params, -1);
    p.text = u.GetString(params, -1);
    return p;
}

// 4 + 2 + 2 bytes fill kBytes exactly, so nothing is cut.
QByteArray ObjectFlagsParams::build() const {
    return written(kBytes, [this](Nodrix::Util& u, QByteArray& out) {
        u.PutInt32(out, 0, contactId);
        u.PutInt16(out, -1, expected);
        u.PutInt16(out, -1, newFlags);
    });
}

// Both flag fields come back signed, so kAnyFlags reads back as -1.
ObjectFlagsParams ObjectFlagsParams::parse(const QByteArray& params) {
    Nodrix::Util u;
    ObjectFlagsParams p;
    p.contactId = u.GetInt32(params, 0);
    p.expected = u.GetInt16(params, -1);
    p.newFlags = u.GetInt16(params, -1);
    return p;
}
