// Writes the seed corpora under the folder given (fuzz/corpus): the byte layouts the
// unit tests check, built with the same values by the code that writes them, each
// behind the selector byte its target reads first. Run by hand after a layout
// changes; the files it writes are kept in the repository.
#include "platform/Util.h"
#include "platform/RegFile.h"
#include "sdk/codec/ChannelPayloads.h"
#include "sdk/codec/CommandPacket.h"
#include "sdk/codec/ContactListParams.h"
#include "sdk/codec/ContactRecord.h"
#include "sdk/codec/ContactStatusParams.h"
#include "sdk/codec/CreateData.h"
#include "sdk/codec/FileRelayParams.h"
#include "sdk/session/FileTransferPayloads.h"
#include "sdk/codec/LogRecord.h"
#include "sdk/codec/LoginData.h"
#include "sdk/codec/LoginRefusal.h"
#include "sdk/codec/MessageParams.h"
#include "sdk/codec/ObjectParams.h"
#include "sdk/codec/ProfileParams.h"
#include "sdk/codec/SearchParams.h"
#include "sdk/codec/ServerMessageParams.h"
#include "sdk/codec/SettingParams.h"
#include "sdk/codec/SmsParams.h"
#include "sdk/codec/StatusParams.h"
#include "sdk/codec/UserParams.h"
#include "server/accounts/Accounts.h"
#include "server/commands/CommandPacketHeader.h"
#include "server/core/ServerKeys.h"
#include "server/gateway/SessionEnvelopes.h"
#include "server/store/OfflineMessages.h"
#include "server/store/UserRecord.h"
#include "transport/Encoding.h"
#include "transport/HttpBody.h"
#include "transport/HttpPayload.h"
#include "transport/LoginCodec.h"
#include "transport/PacketEnvelope.h"
#include "transport/TcpFrame.h"
#include "transport/UdpDatagram.h"
#include "tunnels/EncDec.h"
#include "tunnels/TunnelWire.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>

using namespace Pelorin;

namespace {

// The corpus root from the command line; every seed path is built under it, so main sets it before
// any seeding call.
QString g_root;

// Writes one seed as root/target/seed-name, creating the target folder first. Truncate makes a
// rerun replace an older seed of the same name instead of leaving its tail behind. A failed open
// skips the write through the short-circuit; a failed or short write is only printed on stderr,
// and the run carries on.
void seed(const char* target, const QString& name, const QByteArray& bytes) {
    const QString folder = g_root + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/seed-") + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
}

// For the targets whose first byte picks a parser.
void seed(const char* target, const QString& name, quint8 selector, const QByteArray& bytes) {
    // The selector becomes the file's first byte, ahead of the unchanged layout: selector 3 with
    // the bytes "ab" writes the three bytes 03, 'a', 'b'.
    seed(target, name, QByteArray(1, char(selector)) + bytes);
}

// Byte i is start + step * i, narrowed to a char, so it wraps past 255: key(3, 7) begins 3, 10,
// 17, and its byte 40 is 283 - 256 = 27. Each start and step pair gives a distinct 128-byte key
// that can be rebuilt from the two numbers.
QByteArray key(int start, int step = 1) {
    QByteArray k(128, '\0');
    for (int i = 0; i < k.size(); ++i) k[i] = char(start + step * i);
    return k;
}

// QByteArray::fromHex skips characters that are not hex digits, so each text should hold whole
// digit pairs.
QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text)); }

void loginSeeds() {
    // The same session key is passed to loginPacket and to sealReply below.
    const QByteArray session = key(1);
    const QByteArray block = LoginCodec::loginBlock(0x1234, QStringLiteral("ab"), QStringLiteral("wxyz"));
    const QByteArray packet = LoginCodec::loginPacket(0x01020304, key(0x40), block, 3, QStringLiteral("-12"),
                                                      std::nullopt, session);
    // The same block with account-creation data in place of std::nullopt, so the optional part
    // also gets a seed.
    const QByteArray withCreate = LoginCodec::loginPacket(
        1, key(0), block, 1, QStringLiteral("9"),
        CreateData::newAccount(QStringLiteral("Ana"), QStringLiteral("Ruiz"), QStringLiteral("ana"),
                               QStringLiteral("ana@example.org"), true),
        session);
    const QByteArray accepted = LoginCodec::acceptReply(1001, 0x7f000001, 9211, 9212, 0x7f000002,
                                                        QStringLiteral("web.example.org"));
    // An accept reply given a further accept reply as its last argument, producing the nested
    // layout.
    const QByteArray nested = LoginCodec::acceptReply(1001, 0x7f000001, 9211, 9212, 0x7f000002,
                                                      QStringLiteral("w"), LoginCodec::acceptReply(1002, 1, 2, 3, 4));
    seed("login_codec", "block", 0, block);
    // The user name is decoded with fromUtf8 from a two-byte sequence, so the block carries a
    // multi-byte UTF-8 character.
    seed("login_codec", "block-utf8", 0, LoginCodec::loginBlock(1, QString::fromUtf8("\xc3\xa9"), QStringLiteral("p")));
    seed("login_codec", "packet", 1, packet);
    seed("login_codec", "packet-create", 1, withCreate);
    // Sealed with the session key from above, behind selector 2; the plain replies go behind 3.
    seed("login_codec", "sealed-accepted", 2, LoginCodec::sealReply(accepted, session));
    seed("login_codec", "accepted", 3, accepted);
    seed("login_codec", "accepted-nested", 3, nested);
    seed("login_codec", "accepted-bare", 3, LoginCodec::acceptReply(7, 1, 2, 3, 4));
    seed("login_codec", "redirect", 3, LoginCodec::redirectReply(0x0a000001));
    seed("login_codec", "refused-text", 3, LoginCodec::codeReply(10, LoginRefusal::textRest(QStringLiteral("No entry"))));
    QTemporaryDir client;
    // The client keys are made in a temporary folder removed when the function returns.
    netserver::ServerKeys clientKeys;
    // Written only when loading or creating the keys succeeds; otherwise selector 4 gets only the
    // hand-made key below.
    if (clientKeys.loadOrCreate(client.path(), nullptr)) seed("login_codec", "client-public", 4, clientKeys.publicKey());
    // A hand-made 128-byte public key: 127 zero bytes followed by a single 1.
    seed("login_codec", "client-public-one", 4, QByteArray(127, '\0') + '\1');
    seed("login_codec", "refused-retry", 3, LoginCodec::codeReply(LoginRefusal::kDeferredRetry, LoginRefusal::retryRest(30)));
}

void transportSeeds() {
    const QByteArray loginPacket = hex("0403020140414243");
    // A whole client session in one input: pre-login, login, keep-alive and data frames back to
    // back, so the target reads frame after frame from a single stream.
    const QByteArray frames = TcpFrame::clientFrame(TcpFrame::TcpCmdPreLogin) +
                              TcpFrame::clientFrame(TcpFrame::TcpCmdLogin,
                                                    TcpFrame::loginFrameData(0x7f000001, QStringLiteral("backup.example.org"), loginPacket)) +
                              TcpFrame::keepAlive() + TcpFrame::clientFrame(TcpFrame::TcpCmdData, hex("0102030405060708"));
    seed("tcp_frames", "client-session", 0, frames);
    // The same bytes again behind selector 0x85.
    seed("tcp_frames", "client-session-wanted", 0x85, frames);
    seed("tcp_frames", "reconnect", 3, TcpFrame::clientFrame(TcpFrame::TcpCmdReconnect, TcpFrame::reconnectData(9211)));
    // Server-side frames with a 300-byte payload, followed by four fixed bytes after the last
    // built frame.
    seed("tcp_frames", "server-frames", 17, TcpFrame::preLoginAnswer(9211) + TcpFrame::reconnectReply() +
                                                TcpFrame::serverFrame(QByteArray(300, 'x')) + hex("0000ffff"));

    const QByteArray session = key(7, 7);  // the envelope target's key: 3 + 7 i
    const QByteArray packet = CommandPacket::build(1001, 1030, StatusParams::build(1, 0x7f000001));
    // The counter and the seal below both come from key(3, 7).
    const qint32 counter = PacketEnvelope::initialCounter(key(3, 7));
    seed("envelopes", "plain", 0, PacketEnvelope::plain(packet, 5));
    // A zero-length packet, so an envelope with no payload is covered.
    seed("envelopes", "plain-empty", 0, PacketEnvelope::plain({}, 0));
    seed("envelopes", "sealed", 1, PacketEnvelope::seal(packet, counter, key(3, 7)));
    // Identical bytes to the sealed seed, behind selector 2 instead of 1.
    seed("envelopes", "sealed-first", 2, PacketEnvelope::seal(packet, counter, key(3, 7)));
    Q_UNUSED(session);

    // These seeds carry no selector byte, so they use the three-argument seed.
    seed("udp_datagram", "data", UdpDatagram::data(7, hex("0102030405060708")));
    seed("udp_datagram", "ack", UdpDatagram::ack(7));
    seed("udp_datagram", "keepalive", UdpDatagram::keepAlive(-1));
    seed("udp_datagram", "opener", UdpDatagram::firewallOpener());

    // Two packets of different sizes, 8 and 20 bytes, shared by the request and reply seeds.
    const QList<QByteArray> packets{hex("0102030405060708"), QByteArray(20, 'z')};
    const QByteArray dataRequest = HttpPayload::dataRequest(42, packets);
    const QByteArray loginRequest = HttpPayload::loginRequest(42, 0x7f000001, QStringLiteral("backup"), hex("04030201"));
    // postBody gives text; toLatin1 turns it into the bytes written.
    seed("http_body", "post-data", 0, HttpBody::postBody(HttpBody::HttpCmdData, dataRequest).toLatin1());
    seed("http_body", "post-login", 0, HttpBody::postBody(HttpBody::HttpCmdLogin, loginRequest).toLatin1());
    seed("http_body", "post-prelogin", 0, HttpBody::postBody(HttpBody::HttpCmdPreLogin).toLatin1());
    // The data reply wrapped by replyText, behind selector 1; the bare reply follows behind 3.
    seed("http_body", "reply-data", 1, HttpBody::replyText(HttpPayload::dataReply(packets)));
    seed("http_body", "data-request", 2, dataRequest);
    seed("http_body", "data-reply", 3, HttpPayload::dataReply(packets));
    seed("http_body", "no-session", 3, HttpPayload::codeReply(HttpPayload::kReplyNoSession));
    seed("http_body", "login-request", 4, loginRequest);
    seed("http_body", "prelogin-reply", 5, HttpPayload::preLoginReply(42, 9211));

    Encoding encoding;
    QByteArray encoded, spanned;
    encoding.EncodeB64(QByteArray("any carnal pleasure."), encoded);
    // Span with 8 is applied to the encoded text; the spanned result goes behind selector 1, the
    // plain encoding behind 0.
    encoding.Span(8, encoded, spanned);
    seed("base64", "plain", 0, encoded);
    seed("base64", "spanned", 1, spanned);
    // Hand-written input ending in the '=' padding character.
    seed("base64", "padding", 0, "TWE=");
    // '!' lies outside the Base64 alphabet.
    seed("base64", "bad-char", 0, "TW!=");
}

void utilSeeds() {
    // A 64-byte buffer larger than the values need; WriteLength later says how far the writes
    // reached.
    QByteArray buf(64, '\0');
    Nodrix::Util u;
    int pos = -1;
    // One value of each type in turn: 16-bit and 32-bit integers, a double, a date-time, a string
    // and a bool.
    u.PutVariant(buf, pos, QVariant::fromValue(qint16(-2)));
    u.PutVariant(buf, pos, QVariant::fromValue(70000));
    u.PutVariant(buf, pos, QVariant::fromValue(1.5));
    u.PutVariant(buf, pos, QVariant::fromValue(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6))));
    u.PutVariant(buf, pos, QVariant::fromValue(QStringLiteral("text")));
    u.PutVariant(buf, pos, QVariant::fromValue(true));
    // Cut to the written length, so no unused zero bytes of the 64 follow the values.
    buf.truncate(u.WriteLength());
    // This target's selector is prepended by hand and the three-argument seed writes it as is;
    // here the selector is 0.
    seed("util_reads", "variants", QByteArray(1, '\0') + buf);
    // A program of every read at the cursor, then the same buffer.
    seed("util_reads", "program", QByteArray(1, char(9)) + hex("000102030405060708") + buf);
    // Selector 4, four fixed bytes, then the same written buffer.
    seed("util_reads", "positions", QByteArray(1, char(4)) + hex("15263748") + buf);
}

void tunnelSeeds() {
    using namespace Brumel;
    // One tunnel stream: an init frame naming the transfer, a single Ready command byte, then
    // open, data, pause and close frames, all for 10000.
    const QByteArray stream = TunnelWire::InitFrame(QStringLiteral("transfer-1")) + QByteArray(1, char(TunnelWire::TunnelCmdReady)) +
                              TunnelWire::PacketFrame(TunnelWire::TunnelCmdOpen, 10000) +
                              TunnelWire::PacketFrame(TunnelWire::TunnelCmdData, 10000, QByteArray("GET / HTTP/1.1\r\n\r\n")) +
                              TunnelWire::PacketFrame(TunnelWire::TunnelCmdPause, 10000) +
                              TunnelWire::PacketFrame(TunnelWire::TunnelCmdClose, 10000);
    seed("tunnel_wire", "plain-stream", 0, stream);
    // The payload is sealed with key(5, 11) before framing, so the data frame carries encrypted
    // bytes.
    const QByteArray sealed = EncDec::Enc(QByteArray("hello"), key(5, 11));
    seed("tunnel_wire", "encrypted-data", 1,
         TunnelWire::InitFrame(QStringLiteral("t")) + TunnelWire::PacketFrame(TunnelWire::TunnelCmdData, 10001, sealed));
    // A short hand-written input behind selector 2, named for its bad length.
    seed("tunnel_wire", "bad-length", 2, hex("0a0000"));

    seed("relay_init", "init", 0, TunnelWire::InitFrame(QStringLiteral("transfer-1")));
    // An init frame followed by a data frame, behind selector 40.
    seed("relay_init", "init-and-data", 40, TunnelWire::InitFrame(QStringLiteral("x")) +
                                                TunnelWire::PacketFrame(TunnelWire::TunnelCmdData, 10000, "abc"));
    // Hand-written init frames named for what they carry: an empty id, and one with no terminator.
    seed("relay_init", "empty-id", 0, hex("0a010000"));
    seed("relay_init", "no-terminator", 0, hex("0a03006161"));
}

void sessionSeeds() {
    // Selectors follow the reader table of targets/session_codecs.cpp.
    const char* t = "session_codecs";
    // Selector 0 holds a whole command packet; the other selectors hold parameter layouts alone.
    seed(t, "command-packet", 0, CommandPacket::build(1001, 1030, StatusParams::build(2, 0x7f000001)));
    // One item of each kind used here: a folder, a private contact as '|'-separated text, and an
    // SMS contact joined by SmsRecord::join.
    const QList<ContactListItem> items{{ContactListParams::kFolder, 2, QStringLiteral("Work")},
                                       {ContactListParams::kPrivateContact, 1002, QStringLiteral("bob|Bob|Bo|B|b@x|1|0|0")},
                                       {ContactListParams::kSmsContact, 3, SmsRecord::join(QStringLiteral("+34600000000"), QStringLiteral("Ana"))}};
    seed(t, "contact-list", 1, ContactListParams::build(0, items));
    // The same items with -10 instead of 0 as the first argument, behind its own selector.
    seed(t, "contact-list-into", 2, ContactListParams::build(-10, items));
    ContactRecord record;
    record.username = QStringLiteral("bob");
    record.displayName = QStringLiteral("Bob");
    // The email holds a '|', the character separating the fields of the contact text above, so the
    // joined record has that character inside a field.
    record.email = QStringLiteral("b|c@x");
    record.status = 1;
    record.flags = 11;
    // join gives text; toUtf8 gives the bytes written.
    seed(t, "record", 3, record.join().toUtf8());
    seed(t, "sms-record", 4, SmsRecord::join(QStringLiteral("+34600000000"), QString::fromUtf8("Jos\xc3\xa9")).toUtf8());
    seed(t, "contact-status", 5, ContactStatusParams::build(1002, 3));
    seed(t, "create-logon", 6, CreateData::logon(true));
    // Both CreateData seeds share selector 6: the logon form and the new-account form.
    seed(t, "create-account", 6, CreateData::newAccount(QStringLiteral("Ana"), QStringLiteral("Ruiz"), QStringLiteral("ana"),
                                                        QStringLiteral("ana@example.org"), false));
    // Field text with spaces around the values and the separator, and a non-ASCII letter.
    seed(t, "field-text", 7, QByteArray("\x0a  Jos\xc3\xa9  |  Ruiz  "));
    LogRecord log;
    log.kind = 1;
    log.contactId = 1002;
    log.username = QStringLiteral("bob");
    log.what = QStringLiteral("Message");
    log.text = QString::fromUtf8("ol\xc3\xa9");
    log.direction = 1;
    seed(t, "log-record", 8, log.build());
    LoginData login;
    login.userId = 1001;
    login.username = QStringLiteral("alice");
    login.firstName = QStringLiteral("Alice");
    login.extraDate = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5));
    // One setting holds text, the other a binary value built from hex.
    login.settings = {{QStringLiteral("REC"), QByteArray("1")}, {QStringLiteral("FUNC"), hex("00ff")}};
    seed(t, "login-data", 9, login.build());
    ProfileParams profile;
    profile.firstName = QStringLiteral("Ana");
    profile.email = QStringLiteral("ana@example.org");
    profile.birthDate = QDateTime(ProfileParams::fixedBirthDate(), QTime());
    profile.gender = QString::fromLatin1(ProfileParams::kGender);
    profile.fixedValue = ProfileParams::kFixedValue;
    seed(t, "profile", 10, profile.build());
    seed(t, "profile-result", 11, ProfileParams::buildResult(1));
    ServerMessageParams message;
    message.kind = ServerMessageParams::kWithButtons;
    message.message = QStringLiteral("Hello");
    message.title = QStringLiteral("Server");
    // Only the first button gets text and a link; the others stay empty.
    message.buttonText[0] = QStringLiteral("OK");
    message.buttonUrl[0] = QStringLiteral("http://example.org/");
    seed(t, "server-message", 12, message.build());
    QByteArray entries;
    SettingParams::appendEntry(entries, {QStringLiteral("A"), QByteArray("x")});
    // The second entry has an empty value, so a zero-length value is covered.
    SettingParams::appendEntry(entries, {QStringLiteral("B"), QByteArray()});
    seed(t, "setting-entries", 13, entries);
    // The explicit length 2 keeps the zero byte, where a plain C-string conversion would stop
    // before it.
    seed(t, "setting-save", 14, SettingParams::save(QStringLiteral("Volume"), QByteArray("\x05\x00", 2)));
    seed(t, "setting-remove", 15, SettingParams::remove(QStringLiteral("Volume")));
    seed(t, "status", 16, StatusParams::build(1, 0x7f000001));
    seed(t, "add-object", 17, AddObjectParams{2, ContactListParams::kPrivateContact, 1002, QStringLiteral("Bob")}.build());
    seed(t, "object-ref", 18, ObjectRefParams{2, ContactListParams::kPrivateContact, 1002}.build());
    seed(t, "rename-object", 19, RenameObjectParams{ContactListParams::kFolder, 2, QStringLiteral("Home")}.build());
    seed(t, "object-flags", 20, ObjectFlagsParams{1002, ObjectFlagsParams::kAnyFlags, 11}.build());
    seed(t, "search", 21, SearchParams::build(QString::fromUtf8("jos\xc3\xa9")));
    seed(t, "advanced-search", 22, AdvancedSearchParams{QStringLiteral("bob"), {}, {}, QStringLiteral("b@x"), true}.build());
    SearchResult found;
    found.id = 1002;
    found.username = QStringLiteral("bob");
    found.age = 30;
    // Two identical results, so the list layout repeats.
    seed(t, "search-results", 23, SearchResultsParams::build({found, found}));
    seed(t, "user-id", 24, UserParams::userId(1002));
    seed(t, "add-contact", 25, UserParams::addContact(QStringLiteral("bob")));
    UserInfoParams info;
    info.id = 1002;
    info.username = QStringLiteral("bob");
    info.displayName = QStringLiteral("Bob");
    seed(t, "user-info", 26, info.build());
    OutgoingMessage out;
    out.destinationId = 1002;
    out.destinationName = QStringLiteral("bob");
    out.channel = QString::fromLatin1(Channels::kMessages);
    out.kind = Channels::kText;
    // One text body shared by the outgoing, incoming and text-payload seeds.
    out.body = TextPayload::body(QString::fromUtf8("ol\xc3\xa9"), 1234);
    seed(t, "message-to-id", 27, out.buildToId());
    seed(t, "message-to-name", 28, out.buildToName());
    seed(t, "incoming", 29, IncomingMessage::build(1001, std::nullopt, QString::fromLatin1(Channels::kMessages), 1, out.body));
    // Built again with a stored date-time instead of std::nullopt, so both forms of the incoming
    // message get a seed.
    seed(t, "incoming-stored", 30, IncomingMessage::build(1001, QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)),
                                                          QString::fromLatin1(Channels::kMessages), 1, out.body));
    seed(t, "text-payload", 31, out.body);
    seed(t, "ack-payload", 32, AckPayload::body(1234));
    seed(t, "typing-payload", 33, TypingPayload::body(true));
    seed(t, "sdk-data", 34, SdkDataPayload::value(QStringLiteral("score"), QVariant::fromValue(42)));
    seed(t, "chat-invitation", 35, ChatInvitationPayload::body(QStringLiteral("m1"), QStringLiteral("h1"), QStringLiteral("room")));
    SmsParams sms;
    sms.phone = QStringLiteral("+34600000000");
    sms.number = 77;
    sms.text = QString::fromUtf8("ol\xc3\xa9");
    seed(t, "sms", 36, sms.build());
    // key(9) also fills the file offer below.
    seed(t, "relay-request", 37, FileRelayRequest{QStringLiteral("tr-1"), key(9)}.build());
    seed(t, "relay-reply", 38, FileRelayReply{9215, QStringLiteral("tr-1")}.build());
    FileOffer offer;
    offer.fileName = QStringLiteral("notes.txt");
    offer.fileSize = 1234;
    offer.transferId = QStringLiteral("tr-1");
    offer.key = key(9);
    offer.senderAddress = QStringLiteral("127.0.0.1");
    seed(t, "file-offer", 39, offer.build());
    seed(t, "file-refusal", 40, FileRefusal{QStringLiteral("tr-1")}.build());
    seed(t, "file-acceptance", 41, FileAcceptance{QStringLiteral("tr-1"), QStringLiteral("127.0.0.2")}.build());
    // The server-side header wraps the outgoing message built above.
    seed(t, "server-header", 42, netserver::CommandPacketHeader::build(1001, 1040, out.buildToId()));
}

void httpSeeds() {
    // Raw HTTP text with no selector byte: a ranged GET, a HEAD with Connection: close and zero
    // length, and a chunked POST with no body.
    seed("http_server_request", "get", "GET /files/notes.txt HTTP/1.1\r\nHost: 127.0.0.1:9214\r\nRange: bytes=0-9\r\n\r\n");
    seed("http_server_request", "head-close", "HEAD / HTTP/1.0\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    seed("http_server_request", "chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n");
    const QByteArray body = HttpBody::postBody(HttpBody::HttpCmdPreLogin).toLatin1();
    // Content-Length is computed from the body, so the request holds exactly one body.
    const QByteArray post = "POST /gateway HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    seed("http_request_reader", "post", 0, post);
    // Two copies of the POST and then a GET in one input, behind selector 13.
    seed("http_request_reader", "pipelined", 13, post + post + "GET / HTTP/1.0\r\n\r\n");
    // A negative Content-Length, behind selector 0.
    seed("http_request_reader", "bad-length", 0, "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n");
}

void regSeeds() {
    // One export covering each value form: a string with escaped quotes and a backslash, dword,
    // hex, hex(2), hex(b), the default value '@', a subkey, and a hex line continued by a trailing
    // backslash.
    seed("reg_file", "values",
         "Windows Registry Editor Version 5.00\n\n"
         "[HKEY_CURRENT_USER\\Software\\Toolkit]\n"
         "\"Text\"=\"a \\\"quoted\\\" \\\\ value\"\n"
         "\"Number\"=dword:0000002a\n"
         "\"Bin\"=hex:00,01,7f,80,ff\n"
         "\"Wide\"=hex(2):61,00,62,00,00,00\n"
         "\"Qword\"=hex(b):01,02,03,04,05,06,07,08\n"
         "@=\"default\"\n\n"
         "[HKEY_CURRENT_USER\\Software\\Toolkit\\Sub]\n"
         "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,19,\\\n"
         "  1a,1b,1c\n");
    // The same format starting with a UTF-8 byte-order mark and using CRLF line ends.
    seed("reg_file", "bom-crlf", "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"B\"=\"c\"\r\n");
    // In the file the value reads \q, the escape the seed is named for.
    seed("reg_file", "bad-escape", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER]\n\"A\"=\"\\q\"\n");
    // Keys as deep as the store takes them: one more level is refused.
    QByteArray deepest = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER";
    // kMaxDepth appends of \k put exactly kMaxDepth levels under the root key; with a limit of 3
    // the key reads [HKEY_CURRENT_USER\k\k\k].
    for (int i = 0; i < platform::RegFile::kMaxDepth; ++i) deepest += "\\k";
    seed("reg_file", "deepest", deepest + "]\n\"V\"=\"bottom\"\n");
    // Names as long as the store takes them, on a path as long as it takes: one more
    // character of either is refused. Written again, the key with a value keeps its line,
    // the empty keys between it and the deepest get none, the deepest and "Empty" one each.
    const QByteArray name(platform::RegFile::kMaxNameLength, 'n');
    // The first key has one name of full length and the value "top".
    QByteArray longest = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\" + name + "]\n\"V\"=\"top\"\n";
    longest += "[HKEY_CURRENT_USER";
    // Each pass adds a backslash and a name, name.size() + 1 characters, and integer division
    // counts the passes: with a path limit of 99 and names of 9, (99 + 1) / 10 gives 10 passes of
    // 10 characters.
    for (int i = 0; i < (platform::RegFile::kMaxPathLength + 1) / (name.size() + 1); ++i) longest += "\\" + name;
    // The deepest key and Empty get no values.
    seed("reg_file", "longest-path", longest + "]\n[HKEY_CURRENT_USER\\Empty]\n");
}

void serverSeeds() {
    // Every server store below writes into this one temporary folder, removed when the function
    // returns; each seed is read back from the file its store wrote, and the error text is not
    // checked.
    QTemporaryDir dir;
    const QString accountsPath = netserver::Accounts::defaultPath(dir.path());
    netserver::Accounts accounts(accountsPath);
    QString error;
    accounts.setUser(QStringLiteral("alice"), QStringLiteral("secret"), &error);
    accounts.setUser(QStringLiteral("bob"), QStringLiteral("other"), &error);
    QFile accountsFile(accountsPath);
    accountsFile.open(QIODevice::ReadOnly);
    // The accounts file as written by setUser for the two users.
    seed("server_records", "accounts", 0, accountsFile.readAll());

    netserver::UserRecord record;
    record.id = 1001;
    record.profile.firstName = QStringLiteral("Alice");
    record.profile.requireAuthorization = true;
    record.settings = {{QStringLiteral("REC"), QByteArray("1")}};
    record.serverSettings = {{QStringLiteral("FUNC"), hex("00ff")}};
    record.contacts.append(1002);
    // addFolder gives an optional id; the SMS contact goes into that folder only when one comes
    // back.
    const std::optional<qint32> folder = record.contacts.addFolder(QStringLiteral("Work"));
    if (folder) record.contacts.add({*folder, 153, 3, SmsRecord::join(QStringLiteral("+34600"), QStringLiteral("Ana"))});
    record.contacts.setFlags(1002, netserver::ContactList::kStanding);
    const QByteArray json = QJsonDocument(record.toJson()).toJson();
    seed("server_records", "user-record", 1, json);
    // The same JSON again, behind selector 3.
    seed("server_records", "user-record-json", 3, json);

    netserver::OfflineMessages messages(dir.path());
    // One stored message for recipient 1001, written by the store itself.
    messages.add(1001, {1002, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)), QString::fromLatin1(Channels::kMessages), 1,
                        TextPayload::body(QStringLiteral("hi"), 5)}, &error);
    QFile messagesFile(messages.pathOf(1001));
    messagesFile.open(QIODevice::ReadOnly);
    seed("server_records", "offline-messages", 2, messagesFile.readAll());
    // An earlier version's file with one message more than a recipient may hold.
    const QJsonObject stored{{QStringLiteral("body"), QStringLiteral("0a68690005000000")},
                             {QStringLiteral("channel"), QStringLiteral("Mensajes")},
                             {QStringLiteral("kind"), 1},
                             {QStringLiteral("sender"), 1002},
                             {QStringLiteral("sent"), QStringLiteral("2020-01-02T03:04:05.000")}};
    QJsonArray tooMany;
    // The loop runs for i = 0 through kMaxPerRecipient, making kMaxPerRecipient + 1 copies: with a
    // limit of 100 it writes 101.
    for (int i = 0; i <= netserver::OfflineMessages::kMaxPerRecipient; ++i) tooMany.append(stored);
    // Compact JSON, unlike the indented default of toJson used for the user record.
    seed("server_records", "offline-messages-over-limit", 2, QJsonDocument(tooMany).toJson(QJsonDocument::Compact));

    netserver::ServerKeys keys;
    // The private-key seed is written only when the keys load or are created.
    if (keys.loadOrCreate(dir.path(), &error)) {
        QFile keyFile(netserver::ServerKeys::privateKeyPath(dir.path()));
        keyFile.open(QIODevice::ReadOnly);
        seed("server_records", "private-key", 4, keyFile.readAll());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the corpus root; anything else prints usage and exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // Set before any group runs, since every seed path is built from it.
    g_root = QString::fromLocal8Bit(argv[1]);
    // Each group writes only its own targets' folders and they share nothing but the root, so
    // their order does not change the files.
    loginSeeds();
    transportSeeds();
    utilSeeds();
    tunnelSeeds();
    sessionSeeds();
    httpSeeds();
    regSeeds();
    serverSeeds();
    // 0 once every group has run, even when a write failure was printed on stderr.
    return 0;
}
