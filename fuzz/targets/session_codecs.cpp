// The session's command codecs: the command packet, the parameters of every command
// either side reads, the channel payloads and file offers that travel inside
// messages, and the record texts kept in contact lists. The first byte picks one.
#include "FuzzInput.h"

#include "platform/Error.h"
#include "sdk/codec/ChannelPayloads.h"
#include "sdk/codec/CommandPacket.h"
#include "sdk/codec/ContactListParams.h"
#include "sdk/codec/ContactRecord.h"
#include "sdk/codec/ContactStatusParams.h"
#include "sdk/codec/CreateData.h"
#include "sdk/codec/FieldText.h"
#include "sdk/codec/FileRelayParams.h"
#include "sdk/session/FileTransferPayloads.h"
#include "sdk/codec/LogRecord.h"
#include "sdk/codec/LoginData.h"
#include "sdk/codec/MessageParams.h"
#include "sdk/codec/ObjectParams.h"
#include "sdk/codec/ProfileParams.h"
#include "sdk/codec/SearchParams.h"
#include "sdk/codec/ServerMessageParams.h"
#include "sdk/codec/SettingParams.h"
#include "sdk/codec/SmsParams.h"
#include "sdk/codec/StatusParams.h"
#include "sdk/codec/UserParams.h"
#include "server/commands/CommandPacketHeader.h"

#include <exception>
#include <functional>

namespace {

// The readInto readers hand back an exception pointer rather than a result, and rethrowing a null
// one is undefined, so only a set pointer is thrown. It then ends at the same catch as the readers
// that throw.
void rethrow(const std::exception_ptr& e) {
    if (e) std::rethrow_exception(e);
}

// The field count must stay within kFields whatever the text holds. Each field is then also read
// as a number limited to -32768 to 32767, so the numeric reading sees every field, not only the
// ones meant as numbers.
void recordText(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    const QStringList fields = ContactRecord::fields(text);
    if (fields.size() > ContactRecord::kFields) __builtin_trap();
    for (const QString& f : fields) ContactRecord::number(f, -32768, 32767);
}

// The number and name are only split out; the outputs are not checked.
void smsText(const QByteArray& bytes) {
    QString number, name;
    SmsRecord::split(QString::fromUtf8(bytes), number, name);
}

// The count comes from the first byte modulo 64, so it lies in 0 to 63; a first byte of 200 gives
// 200 % 64 = 8, and empty input gives 0. The check counts code points through toUcs4, so a
// surrogate pair counts as one character against the limit.
void fieldText(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    const int count = bytes.isEmpty() ? 0 : quint8(bytes.at(0)) % 64;
    if (FieldText::left(text, count).toUcs4().size() > count) __builtin_trap();
    FieldText::trimSpaces(text);
    FieldText::cleaned(text, count);
}

// Reads at most 64 entries, stopping as soon as readEntry fails to move next past pos. Because
// next starts at pos, an entry that leaves it unset also ends the loop, so the loop ends even on
// input that never advances.
void settings(const QByteArray& bytes) {
    int pos = 0;
    for (int i = 0; i < 64 && pos < bytes.size(); ++i) {
        int next = pos;
        SettingParams::readEntry(bytes, pos, &next);
        if (next <= pos) break;
        pos = next;
    }
}

using Reader = std::function<void(const QByteArray&)>;

// The index of each entry is what the selector maps to, so inserting or removing one shifts the
// mapping for every later entry and for selectors saved with earlier inputs. Every entry gets the
// same bytes, the input after the selector.
const Reader kReaders[] = {
    [](const QByteArray& b) { CommandPacket::parse(b); },
    [](const QByteArray& b) { ContactListParams::parse(b); },
    [](const QByteArray& b) { ContactListParams out; rethrow(ContactListParams::readInto(b, out)); },
    recordText,
    smsText,
    [](const QByteArray& b) { ContactStatusParams::parse(b); },
    [](const QByteArray& b) { CreateData::parse(b); },
    fieldText,
    [](const QByteArray& b) { LogRecord::parse(b); },
    [](const QByteArray& b) { LoginData out; rethrow(LoginData::readInto(b, out)); },
    [](const QByteArray& b) { ProfileParams::parse(b); },
    [](const QByteArray& b) { ProfileParams::parseResult(b); },
    [](const QByteArray& b) { ServerMessageParams::parse(b); },
    settings,
    [](const QByteArray& b) { SettingParams::parseSave(b); },
    [](const QByteArray& b) { SettingParams::parseRemove(b); },
    [](const QByteArray& b) { StatusParams::parse(b); },
    [](const QByteArray& b) { AddObjectParams::parse(b); },
    [](const QByteArray& b) { ObjectRefParams::parse(b); },
    [](const QByteArray& b) { RenameObjectParams::parse(b); },
    [](const QByteArray& b) { ObjectFlagsParams::parse(b); },
    [](const QByteArray& b) { SearchParams::parse(b); },
    [](const QByteArray& b) { AdvancedSearchParams::parse(b); },
    [](const QByteArray& b) { SearchResultsParams out; rethrow(SearchResultsParams::readInto(b, out)); },
    [](const QByteArray& b) { UserParams::parseUserId(b); },
    [](const QByteArray& b) { UserParams::parseAddContact(b); },
    [](const QByteArray& b) { UserInfoParams::parse(b); },
    [](const QByteArray& b) { OutgoingMessage::parseToId(b); },
    [](const QByteArray& b) { OutgoingMessage::parseToName(b); },
    [](const QByteArray& b) { IncomingMessage::parse(b, false); },
    [](const QByteArray& b) { IncomingMessage::parse(b, true); },
    [](const QByteArray& b) { TextPayload::parse(b); },
    [](const QByteArray& b) { AckPayload::parse(b); },
    [](const QByteArray& b) { TypingPayload::parse(b); },
    [](const QByteArray& b) { SdkDataPayload::parse(b); },
    [](const QByteArray& b) { ChatInvitationPayload::parse(b); },
    [](const QByteArray& b) { SmsParams::parse(b); },
    [](const QByteArray& b) { FileRelayRequest::parse(b); },
    [](const QByteArray& b) { FileRelayReply::parse(b); },
    [](const QByteArray& b) { FileOffer::parse(b); },
    [](const QByteArray& b) { FileRefusal::parse(b); },
    [](const QByteArray& b) { FileAcceptance::parse(b); },
    [](const QByteArray& b) {
        // The server's reading of the same header.
        if (netserver::CommandPacketHeader::commandOf(b)) netserver::CommandPacketHeader::paramsOf(b);
    },
};
// The count is derived from the array itself, so the modulo below follows the table when entries
// are added or removed.
constexpr int kReaderCount = int(sizeof(kReaders) / sizeof(kReaders[0]));

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Selected in(data, size);
    try {
        // With the 43 entries above, a selector of 50 gives 50 % 43 = 7, the eighth entry,
        // fieldText. Only platform::Error is caught, so any other exception escapes and the fuzzer
        // reports it.
        kReaders[in.selector % kReaderCount](in.rest.bytes());
    } catch (const platform::Error&) {
    }
    return 0;
}
