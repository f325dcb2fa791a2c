/*
 * Builds and reads the three SecureFileTransfer messages with Nodrix::Util. Each build goes
 * through Codec::written with its fixed capacity, and each parse reads the fields back in the
 * order they were written. Answerable lets a caller check, before accepting an offer, that its id
 * leaves room for the longest address.
 */
#include "FileTransferPayloads.h"

#include "platform/Error.h"
#include "platform/Util.h"
#include "sdk/model/Globals.h"
#include "sdk/codec/WrittenBuffer.h"

namespace {

constexpr int kErrInvalidArgument = 5;

using Codec::written;

}  // namespace

bool FileTransferChannel::Answerable(const QString& transferId) {
    // An id of 84 UTF-8 bytes needs 84 + 1 + 16 = 101 bytes and fits. One of 85 bytes does not.
    return transferId.toUtf8().size() + 1 + kMaxAddressBytes <= kAnswerCapacity;
}

QByteArray FileOffer::build() const {
    // The key is checked before anything is written, so a key of the wrong length never produces a
    // partial offer.
    if (key.size() != FileTransferChannel::kKeyLength)
        throw platform::Error(kErrInvalidArgument, QStringLiteral("The transfer key must be 128 bytes"),
                              QString::fromLatin1(Globals::kLibraryName));
    return written(FileTransferChannel::kOfferCapacity, [this](Nodrix::Util& u, QByteArray& out) {
        u.PutString(out, 0, fileName);
        u.PutInt32(out, -1, fileSize);
        u.PutString(out, -1, transferId);
        u.PutBytes(out, key, -1);
        u.PutString(out, -1, senderAddress);
    });
}

FileOffer FileOffer::parse(const QByteArray& payload) {
    Nodrix::Util u;
    FileOffer o;
    o.fileName = u.GetString(payload, 0);
    o.fileSize = u.GetInt32(payload, -1);
    o.transferId = u.GetString(payload, -1);
    o.key = u.GetBytes(payload, -1, FileTransferChannel::kKeyLength);
    o.senderAddress = u.GetString(payload, -1);
    return o;
}

QByteArray FileRefusal::build() const {
    // A refusal carries only the id, so it fits the answer buffer whenever an acceptance with the
    // same id does.
    return written(FileTransferChannel::kAnswerCapacity,
                   [this](Nodrix::Util& u, QByteArray& out) { u.PutString(out, 0, transferId); });
}

FileRefusal FileRefusal::parse(const QByteArray& payload) {
    Nodrix::Util u;
    FileRefusal r;
    r.transferId = u.GetString(payload, 0);
    return r;
}

QByteArray FileAcceptance::build() const {
    return written(FileTransferChannel::kAnswerCapacity, [this](Nodrix::Util& u, QByteArray& out) {
        u.PutString(out, 0, transferId);
        u.PutString(out, -1, receiverAddress);
    });
}

FileAcceptance FileAcceptance::parse(const QByteArray& payload) {
    Nodrix::Util u;
    FileAcceptance a;
    a.transferId = u.GetString(payload, 0);
    a.receiverAddress = u.GetString(payload, -1);
    return a;
}
