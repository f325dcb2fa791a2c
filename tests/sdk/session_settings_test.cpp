// Server-stored settings and the user profile of a logged-on session: what each
// change stores locally and what it sends.
#include "SessionFakes.h"

#include "sdk/model/IMSetting.h"
#include "sdk/codec/ProfileParams.h"
#include "sdk/codec/SettingParams.h"

#include <QObject>

namespace {

using namespace session_test;
using SessionCommands::CmdRemoveSetting;
using SessionCommands::CmdSaveProfile;
using SessionCommands::CmdSaveSetting;

// The compatibility value the fixture logs on with, passed through func() as the FUNC setting;
// with it, the account tests below can store public-network accounts.
constexpr quint32 kCompatAllowed = 0x1;

// Every test starts logged on with one server setting, FUNC, so Count() starts at 1. The helpers
// read back what the newest transport was asked to send.
class SessionSettings : public SessionFixture {
protected:
    // The base SetUp runs first, then logOn. Settings and the profile are taken only after logon,
    // because the profile comes from the connected session.
    void SetUp() override {
        SessionFixture::SetUp();
        logOn({{QStringLiteral("FUNC"), func(kCompatAllowed)}});
        settings = app->Settings();
        profile = app->ConnectedUserProfile();
    }
    // Decodes each CmdSaveSetting parameter block sent on the latest transport, in send order.
    // Each call reads again, so two calls with a change between them see different lists.
    QList<SettingEntry> saved() const {
        QList<SettingEntry> out;
        for (const QByteArray& p : transports.last()->paramsOf(CmdSaveSetting)) out << SettingParams::parseSave(p);
        return out;
    }
    // The CmdRemoveSetting counterpart of saved(), giving the removed names in the order they were
    // sent.
    QStringList removed() const {
        QStringList out;
        for (const QByteArray& p : transports.last()->paramsOf(CmdRemoveSetting)) out << SettingParams::parseRemove(p);
        return out;
    }
    // The CmdSaveProfile counterpart of saved(), giving one parsed profile per Save that reached
    // the transport.
    QList<ProfileParams> profiles() const {
        QList<ProfileParams> out;
        for (const QByteArray& p : transports.last()->paramsOf(CmdSaveProfile)) out << ProfileParams::parse(p);
        return out;
    }
    std::shared_ptr<IMSettings> settings;
    std::shared_ptr<IMUserProfile> profile;
};

// A user setting gets an upper-cased name with a "V:" prefix. Its value is sent at once, and
// Name() drops the prefix.
TEST_F(SessionSettings, AddingAUserSettingStoresAndSendsItsEncodedValue) {
    const std::shared_ptr<IMSetting> colour = settings->Add(QStringLiteral("colour"), 5);
    EXPECT_EQ(colour->RawName(), QStringLiteral("V:COLOUR"));
    EXPECT_EQ(colour->Name(), QStringLiteral("COLOUR"));
    EXPECT_EQ(colour->Value(), QVariant(5));
    ASSERT_EQ(saved().size(), 1);
    EXPECT_EQ(saved()[0].name, QStringLiteral("V:COLOUR"));
    EXPECT_EQ(saved()[0].value, QByteArray::fromHex("0305000000"));
    // Lookup ignores letter case, so all three spellings return the very same object.
    for (const char* name : {"colour", "COLOUR", "Colour"})
        EXPECT_EQ(settings->Item(QString::fromLatin1(name)), colour) << name;
    EXPECT_TRUE(settings->Exists(QStringLiteral("colour")));

    // Changing it sends the new value under the same name.
    settings->Add(QStringLiteral("COLOUR"), QStringLiteral("red"));
    // The count is 2, FUNC plus COLOUR. The second Add reused the existing setting instead of
    // making a new one.
    EXPECT_EQ(settings->Count(), 2);
    EXPECT_EQ(saved().last().value, QByteArray("\x08red", 4) + QByteArray(1, '\0'));
    EXPECT_EQ(colour->Value(), QVariant(QStringLiteral("red")));
}

// Only the first eight characters are kept, so "abcdefghijkl" becomes "V:ABCDEFGH". Any name
// sharing those eight letters, such as "ABCDEFGHxyz", finds the same setting.
TEST_F(SessionSettings, LongNamesKeepTheirFirstEightCharacters) {
    const std::shared_ptr<IMSetting> s = settings->Add(QStringLiteral("abcdefghijkl"), true);
    EXPECT_EQ(s->RawName(), QStringLiteral("V:ABCDEFGH"));
    EXPECT_EQ(settings->Item(QStringLiteral("abcdefghijkl")), s);
    EXPECT_EQ(settings->Item(QStringLiteral("ABCDEFGHxyz")), s);

    // Removing through the setting sends its raw name, prefix included, and drops it from the
    // collection.
    s->Remove();
    EXPECT_EQ(removed(), QStringList{QStringLiteral("V:ABCDEFGH")});
    EXPECT_FALSE(settings->Item(QStringLiteral("abcdefgh")));
    // Removing what is not there sends nothing.
    settings->Remove(QStringLiteral("V:ABCDEFGH"));
    // Still one: the second Remove found no setting and sent no command.
    EXPECT_EQ(removed().size(), 1);
}

// FUNC is internal. A non-byte-array value is ignored, so the bytes stay those set at logon and
// nothing is sent.
TEST_F(SessionSettings, InternalSettingsTakeOnlyByteArrays) {
    const std::shared_ptr<IMSetting> funcSetting = settings->Item(QStringLiteral("FUNC"));
    funcSetting->setValue(7);
    EXPECT_EQ(funcSetting->ValueBytes(), func(kCompatAllowed));
    EXPECT_TRUE(saved().isEmpty());
    // Through Add too: the name finds the internal setting first.
    settings->Add(QStringLiteral("func"), 7);
    EXPECT_TRUE(saved().isEmpty());
    EXPECT_EQ(settings->Count(), 1);

    // A byte array is accepted and sent under the bare name "FUNC", with no "V:" prefix.
    funcSetting->setValue(QByteArray::fromHex("01020304"));
    ASSERT_EQ(saved().size(), 1);
    EXPECT_EQ(saved()[0].name, QStringLiteral("FUNC"));
    EXPECT_EQ(saved()[0].value, QByteArray::fromHex("01020304"));

    // Empty: stored, not sent.
    funcSetting->setValue(QByteArray());
    EXPECT_TRUE(funcSetting->ValueBytes().isEmpty());
    EXPECT_EQ(saved().size(), 1);
}

// AddInternal sends its first value at once. A value of 32768 bytes fails with number 6 and leaves
// both the old bytes and the send count untouched. 32767 bytes is accepted and sent in full.
TEST_F(SessionSettings, InternalValueTooLongForTheCommandIsRefusedWhole) {
    const std::shared_ptr<IMSetting> big = settings->AddInternal(QStringLiteral("big"), QByteArray(10, 'x'));
    EXPECT_EQ(saved().size(), 1);
    EXPECT_EQ(failureOf([&] { big->setValue(QByteArray(32768, 'y')); })->number(), 6);
    EXPECT_EQ(big->ValueBytes(), QByteArray(10, 'x'));
    EXPECT_EQ(saved().size(), 1);
    big->setValue(QByteArray(32767, 'z'));
    EXPECT_EQ(saved().last().value.size(), 32767);
}

// A QObject pointer in a QVariant cannot be stored, so Add raises a failure. The setting is still
// created, with no bytes, and nothing is sent.
TEST_F(SessionSettings, ObjectsAreNotStored) {
    QObject object;
    const auto e = failureOf([&] { settings->Add(QStringLiteral("obj"), QVariant::fromValue(&object)); });
    ASSERT_TRUE(e);
    // The setting stays, without a value, and nothing was sent.
    ASSERT_TRUE(settings->Item(QStringLiteral("obj")));
    EXPECT_TRUE(settings->Item(QStringLiteral("obj"))->ValueBytes().isEmpty());
    EXPECT_TRUE(saved().isEmpty());
}

// A ten-character internal name is sent as its first eight characters upper-cased, "MSNENABL".
// Removing by the same long name sends the first eight as written, "MSNEnabl", and the count goes
// back to 1.
TEST_F(SessionSettings, RemovingByANameOfTenCharactersUsesItsFirstEight) {
    settings->AddInternal(QStringLiteral("MSNEnabled"), QByteArray(1, '\1'));
    EXPECT_EQ(saved().last().name, QStringLiteral("MSNENABL"));
    EXPECT_EQ(settings->Count(), 2);
    settings->Remove(QStringLiteral("MSNEnabled"));
    EXPECT_EQ(removed(), QStringList{QStringLiteral("MSNEnabl")});
    EXPECT_EQ(settings->Count(), 1);
}

// The sent first name is trimmed and "|" becomes "-", while FirstName() keeps the text as set.
// After setPassword, the login password stays "secret" and only the current password changes.
TEST_F(SessionSettings, SaveSendsTheWholeProfileWithBothPasswords) {
    profile->setFirstName(QStringLiteral("  P\u00e9rez|L\u00f3pez  "));
    profile->Save();
    ASSERT_EQ(profiles().size(), 1);
    EXPECT_EQ(profiles()[0].firstName, QStringLiteral("P\u00e9rez-L\u00f3pez"));
    EXPECT_EQ(profiles()[0].loginPassword, QStringLiteral("secret"));
    EXPECT_EQ(profiles()[0].currentPassword, QStringLiteral("secret"));
    EXPECT_FALSE(profiles()[0].requireAuthorization);
    EXPECT_EQ(profile->FirstName(), QStringLiteral("  P\u00e9rez|L\u00f3pez  ")) << "the stored text is unchanged";

    profile->setPassword(QStringLiteral("newer"));
    profile->Save();
    EXPECT_EQ(profiles()[1].loginPassword, QStringLiteral("secret"));
    EXPECT_EQ(profiles()[1].currentPassword, QStringLiteral("newer"));

    // A CmdProfileSaved reply with result 0 makes the new password the login password for the next
    // Save.
    server().deliver(packet(SessionCommands::CmdProfileSaved, ProfileParams::buildResult(0)));
    profile->Save();
    EXPECT_EQ(profiles()[2].loginPassword, QStringLiteral("newer"));
    EXPECT_EQ(profiles()[2].currentPassword, QStringLiteral("newer"));

    // No Save call here: the setter sends the fourth profile by itself.
    profile->setRequireAuthorization(true);
    ASSERT_EQ(profiles().size(), 4);
    EXPECT_TRUE(profiles()[3].requireAuthorization);
}

// An empty password fails with IMErrorCode_Invalid_Call. The old password stays, and the app's
// last error message is set.
TEST_F(SessionSettings, EmptyPasswordIsRefused) {
    const auto e = failureOf([&] { profile->setPassword(QString()); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number(), IMErrorCode_Invalid_Call);
    EXPECT_EQ(profile->Password(), QStringLiteral("secret"));
    EXPECT_EQ(app->LastErrorMsg(), QStringLiteral("Invalid Call"));
}

// Each account is sent as two settings: one named by the network word, holding user, password and
// an int, then "<word>ENABL" holding byte 1. The stored int follows the table. For AOL, true gives
// 0 and false gives 1; for the other rows it equals the flag. GetPublicNetworkAccount and
// NetworkRequiresAuthorization still answer the flag as set.
TEST_F(SessionSettings, AccountsKeepTheAuthorizationValueOfTheirNetwork) {
    const struct {
        IMNetworkType network;
        const char* word;
        bool required;
        qint32 stored;
    } cases[] = {
        {IMNetworkTypeAOLICQ, "AOL", true, 0}, {IMNetworkTypeAOLICQ, "AOL", false, 1},
        {IMNetworkTypeMSN, "MSN", true, 1},    {IMNetworkTypeYHO, "YHO", false, 0},
        {IMNetworkTypeJabber, "JAB", true, 1},
    };
    for (const auto& c : cases) {
        profile->SetPublicNetworkAccount(c.network, QStringLiteral("me"), QStringLiteral("pw"), true, c.required);
        const QList<SettingEntry> s = saved();
        ASSERT_GE(s.size(), 2);
        EXPECT_EQ(s[s.size() - 2].name, QLatin1String(c.word));
        Nodrix::Util u;
        // Reads the user at position 0 and the password and int at position -1, as Util takes
        // these positions.
        EXPECT_EQ(u.GetString(s[s.size() - 2].value, 0), QStringLiteral("me"));
        EXPECT_EQ(u.GetString(s[s.size() - 2].value, -1), QStringLiteral("pw"));
        EXPECT_EQ(u.GetInt32(s[s.size() - 2].value, -1), c.stored) << c.word;
        EXPECT_EQ(s.last().name, QLatin1String(c.word) + QStringLiteral("ENABL"));
        EXPECT_EQ(s.last().value, QByteArray(1, '\1'));

        QString user;
        QString password;
        bool enabled = false;
        // The flag starts opposite to the expected answer, so the check proves that the Get call
        // wrote it.
        bool required = !c.required;
        EXPECT_TRUE(profile->GetPublicNetworkAccount(c.network, user, password, enabled, required));
        EXPECT_EQ(user, QStringLiteral("me"));
        EXPECT_TRUE(enabled);
        EXPECT_EQ(required, c.required) << c.word;
        EXPECT_EQ(profile->NetworkRequiresAuthorization(c.network), c.required);
    }
}

// With no account, Get answers false and sets enabled to false. It leaves user and required as
// they were.
TEST_F(SessionSettings, AccountQueriesWithoutAnAccountOrWithAnOddFlag) {
    QString user = QStringLiteral("untouched");
    QString password;
    bool enabled = true;
    bool required = true;
    EXPECT_FALSE(profile->GetPublicNetworkAccount(IMNetworkTypeYHO, user, password, enabled, required));
    EXPECT_EQ(user, QStringLiteral("untouched"));
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(required);

    const struct {
        QByteArray flag;
        bool enabled;
    } flags[] = {{QByteArray(1, '0'), false}, {QByteArray(1, '\0'), false}, {QByteArray(1, '1'), true},
                 {QByteArray(1, '\2'), true}, {QByteArray(), false}};
    for (const auto& f : flags) {
        // Each round re-adds the flag, then Init overwrites its raw name and bytes directly with
        // the case's flag.
        settings->AddInternal(QStringLiteral("YHOEnabled"), QByteArray(1, '\1'));
        settings->Item(QStringLiteral("YHOEnabled"))->Init(QStringLiteral("YHOENABL"), f.flag);
        profile->GetPublicNetworkAccount(IMNetworkTypeYHO, user, password, enabled, required);
        EXPECT_EQ(enabled, f.enabled) << f.flag.toHex().toStdString();
    }
}

// User and password are compared ignoring case, but a different enabled flag or user counts as a
// change. For Jabber, which has no account, enabled true with empty strings is a change and false
// is not.
TEST_F(SessionSettings, AccountChangesIgnoreLetterCaseButNotTheEnabledFlag) {
    profile->SetPublicNetworkAccount(IMNetworkTypeMSN, QStringLiteral("Me@Example"), QStringLiteral("PassWord"), true);
    EXPECT_FALSE(profile->NetworkAccountChanged(IMNetworkTypeMSN, QStringLiteral("me@example"),
                                                QStringLiteral("password"), true));
    EXPECT_TRUE(profile->NetworkAccountChanged(IMNetworkTypeMSN, QStringLiteral("me@example"),
                                               QStringLiteral("password"), false));
    EXPECT_TRUE(profile->NetworkAccountChanged(IMNetworkTypeMSN, QStringLiteral("other"),
                                               QStringLiteral("password"), true));
    EXPECT_TRUE(profile->NetworkAccountChanged(IMNetworkTypeJabber, QString(), QString(), true));
    EXPECT_FALSE(profile->NetworkAccountChanged(IMNetworkTypeJabber, QString(), QString(), false));
}

TEST_F(SessionSettings, RemovingAnAccountRemovesItsFlagToo) {
    profile->SetPublicNetworkAccount(IMNetworkTypeMSN, QStringLiteral("me"), QStringLiteral("pw"), true);
    // Remove answers false here. It sends two removals, the account name and then the flag name
    // cut to eight characters as written.
    EXPECT_FALSE(profile->RemovePublicNetworkAccount(IMNetworkTypeMSN));
    EXPECT_EQ(removed(), (QStringList{QStringLiteral("MSN"), QStringLiteral("MSNEnabl")}));
    QString user, password;
    bool enabled = true, required = false;
    EXPECT_FALSE(profile->GetPublicNetworkAccount(IMNetworkTypeMSN, user, password, enabled, required));
    EXPECT_FALSE(enabled);
}

TEST_F(SessionSettings, AccountRequestsThatAreRefused) {
    // IMNetworkTypeAll and IMNetworkTypePrivate are refused by set, get and remove alike, each
    // with IMErrorCode_Invalid_Call.
    for (const IMNetworkType network : {IMNetworkTypeAll, IMNetworkTypePrivate}) {
        QString user, password;
        bool enabled = false, required = false;
        for (const auto& call : {std::function<void()>([&] {
                                     profile->SetPublicNetworkAccount(network, QStringLiteral("a"), QStringLiteral("b"), true);
                                 }),
                                 std::function<void()>([&] {
                                     profile->GetPublicNetworkAccount(network, user, password, enabled, required);
                                 }),
                                 std::function<void()>([&] { profile->RemovePublicNetworkAccount(network); })}) {
            const auto e = failureOf(call);
            ASSERT_TRUE(e);
            EXPECT_EQ(e->number(), IMErrorCode_Invalid_Call);
        }
    }
    // User name and password too long for the account record: nothing is stored.
    const auto tooLong = failureOf([&] {
        // A 60-character user with a 40-character password fails with number 9. Nothing is sent
        // and no MSN setting is left behind.
        profile->SetPublicNetworkAccount(IMNetworkTypeMSN, QString(60, QLatin1Char('u')), QString(40, QLatin1Char('p')), true);
    });
    ASSERT_TRUE(tooLong);
    EXPECT_EQ(tooLong->number(), 9);
    EXPECT_TRUE(saved().isEmpty());
    EXPECT_FALSE(settings->Item(QStringLiteral("MSN")));
}

TEST_F(SessionSettings, AccountsNeedPublicNetworksToBeAllowed) {
    // Logs on again with a different FUNC value. The profile taken from this session refuses
    // accounts with IMErrorCode_Not_Allowed.
    logOn({{QStringLiteral("FUNC"), func(0x1C0)}});
    const std::shared_ptr<IMUserProfile> fresh = app->ConnectedUserProfile();
    const auto e = failureOf([&] {
        fresh->SetPublicNetworkAccount(IMNetworkTypeMSN, QStringLiteral("me"), QStringLiteral("pw"), true);
    });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number(), IMErrorCode_Not_Allowed);
    EXPECT_EQ(e->description(), QStringLiteral("Compatibilities are not allowed in this network."));
    EXPECT_TRUE(saved().isEmpty());

    // Once the server link is lost, the same call fails with IMErrorCode_NotConnected instead.
    server().lose();
    EXPECT_EQ(failureOf([&] {
                  fresh->SetPublicNetworkAccount(IMNetworkTypeMSN, QStringLiteral("me"), QStringLiteral("pw"), true);
              })->number(),
              IMErrorCode_NotConnected);
}

TEST_F(SessionSettings, MsnDisplayNameNeedsMsnOnline) {
    // Setting the MSN display name fails with IMErrorCode_NotConnected in this session, and the
    // name stays empty.
    EXPECT_EQ(failureOf([&] { profile->setMSNDisplayName(QStringLiteral("me")); })->number(), IMErrorCode_NotConnected);
    EXPECT_EQ(profile->MSNDisplayName(), QString());
}

}  // namespace
