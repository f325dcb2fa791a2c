/*
 * Checks the error holder's contract: a new holder reports IMErrorCode_OK with the text "OK", and
 * each setter stores one fixed code and message that RaiseLastError then throws as a
 * platform::Error. The enum's numbers are pinned as qint32 values, so changing any enumerator
 * fails one row. RaiseError is tested on its own because it throws RaiseErrorCode while still
 * overwriting the stored message. The last test builds a two-level call chain to show how each
 * handler prepends its own entry to the error's source, so the source reads from the outermost
 * caller down to the library's default source.
 */
#include "sdk/model/ErrorState.h"
#include "sdk/model/Globals.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(ErrorState, NewStateHoldsOk) {
    const ErrorState state;
    EXPECT_EQ(state.LastError(), IMErrorCode_OK);
    // The OK code is not zero, so a zero check cannot stand in for success; only a comparison with
    // IMErrorCode_OK can.
    EXPECT_EQ(qint32(state.LastError()), -2147204504);
    EXPECT_EQ(state.LastErrorMsg(), QStringLiteral("OK"));
}

TEST(ErrorState, CodesHaveTheirPublishedNumbers) {
    // Each row pairs an enumerator with the number it must convert to, so a changed value fails
    // exactly one row.
    const struct {
        IMErrorCode code;
        qint32 number;
    } cases[] = {
        {IMErrorCode_ServerRefused, 1},
        {IMErrorCode_NetworkError, 2},
        {IMErrorCode_DuplicatedLogin, 3},
        {IMErrorCode_DeferredRetry, 4},
        {IMErrorCode_Other, 1000},
        {IMErrorCode_OK, -2147204504},
        {IMErrorCode_Invalid_Call, -2147204501},
        {IMErrorCode_Not_Allowed, -2147204500},
        {IMErrorCode_NotConnected, -2147204402},
        {IMErrorCode_ContactNotInList, -2147204401},
        {IMErrorCode_GroupNotFound, -2147204400},
        {IMErrorCode_ContactAlreadyInMyList, -2147204399},
        {IMErrorCode_ContactNotInGroup, -2147204398},
        {IMErrorCode_NetworkNotEnabled, -2147204397},
    };
    for (const auto& c : cases) EXPECT_EQ(qint32(c.code), c.number);
    // RaiseErrorCode is outside the enum and is the number that RaiseError throws, as a later test
    // checks.
    EXPECT_EQ(RaiseErrorCode, -2147220991);
}

TEST(ErrorState, EverySetterStoresItsCodeAndExactText) {
    const struct {
        const char* name;
        // std::function accepts the argument-free setters as member pointers and calls them with
        // the ErrorState as first argument; the network setter needs a lambda to pass its word.
        std::function<void(ErrorState&)> set;
        IMErrorCode code;
        QString text;
    } cases[] = {
        {"GroupNotFound", &ErrorState::ErrorGroupNotFound, IMErrorCode_GroupNotFound, QStringLiteral("Group Not Found")},
        {"UserAlreadyInMyList", &ErrorState::ErrorUserAlreadyInMyList, IMErrorCode_ContactAlreadyInMyList,
         QStringLiteral("Contact is already in my contact list")},
        {"UserNotInGroup", &ErrorState::ErrorUserNotInGroup, IMErrorCode_ContactNotInGroup,
         QStringLiteral("Contact is not on the group")},
        {"InvalidCall", &ErrorState::ErrorInvalidCall, IMErrorCode_Invalid_Call, QStringLiteral("Invalid Call")},
        {"NotConnected", &ErrorState::ErrorNotConnected, IMErrorCode_NotConnected,
         QStringLiteral("Operation invalid when user is offline")},
        {"NetworkNotEnabled", [](ErrorState& s) { s.ErrorNetworkNotEnabled(QStringLiteral("MSN")); },
         IMErrorCode_NetworkNotEnabled, QStringLiteral("Public network not enabled: MSN")},
        {"NetworkNotEnabledNoWord", [](ErrorState& s) { s.ErrorNetworkNotEnabled(QString()); },
         IMErrorCode_NetworkNotEnabled, QStringLiteral("Public network not enabled: ")},
        {"Compatibilities", &ErrorState::ErrorCompatibilities, IMErrorCode_Not_Allowed,
         QStringLiteral("Compatibilities are not allowed in this network.")},
        {"ContactNotFound", &ErrorState::ErrorContactNotFound, IMErrorCode_ContactNotInList,
         QStringLiteral("Contact is not in the contact list.")},
        {"NotAllowed", &ErrorState::ErrorNotAllowed, IMErrorCode_Not_Allowed, QStringLiteral("Not allowed.")},
        {"Network", &ErrorState::ErrorNetwork, IMErrorCode_NetworkError, QStringLiteral("Network Error")},
    };
    for (const auto& c : cases) {
        // Names the row in any failure message, because all rows share one loop.
        SCOPED_TRACE(c.name);
        // A new state for each row, so a setter that stores nothing cannot pass on a value left by
        // the previous row.
        ErrorState state;
        c.set(state);
        EXPECT_EQ(state.LastError(), c.code);
        EXPECT_EQ(state.LastErrorMsg(), c.text);
        // Raising afterwards carries exactly the stored pair and the library's default source.
        try {
            state.RaiseLastError();
            // Reached only if RaiseLastError returned normally; ADD_FAILURE records that without
            // leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << "nothing raised";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.number(), qint32(c.code));
            EXPECT_EQ(e.description(), c.text);
            EXPECT_EQ(e.source(), QStringLiteral("Kelmora"));
        }
    }
}

TEST(ErrorState, RaiseErrorKeepsLastErrorAndUsesItsOwnNumber) {
    ErrorState state;
    state.ErrorNotConnected();
    try {
        // RaiseError takes only a message, and the stored code stays whatever the last setter put
        // there.
        state.RaiseError(QStringLiteral("Server said no"));
        FAIL() << "nothing raised";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), RaiseErrorCode);
        EXPECT_EQ(e.description(), QStringLiteral("Server said no"));
        EXPECT_EQ(e.source(), QStringLiteral("Kelmora"));
    }
    // After the throw the code is still the earlier NotConnected but the message is the raised
    // text, so the stored pair no longer matches any setter's.
    EXPECT_EQ(state.LastError(), IMErrorCode_NotConnected);
    EXPECT_EQ(state.LastErrorMsg(), QStringLiteral("Server said no"));
}

// Two members with error handlers around a member that fails on its own check.
struct Session {
    // One holder is shared by both members, so the test can read the stored message after the
    // throw.
    ErrorState errors;
    // Set inside the handler so the test can rebuild the number that prependTrail writes into the
    // source.
    int innerLine = 0;
    int outerLine = 0;

    void Settings() {
        try {
            errors.ErrorNotConnected();
            // Raises the NotConnected pair just stored; the handler below adds this member's
            // entry.
            errors.RaiseLastError();
        }
        catch (platform::Error& e) {
            innerLine = __LINE__ - 1;
            // prependTrail puts this entry in front of the existing source, and the bare throw
            // rethrows the same object, so the change travels up to the caller.
            e.prependTrail(QStringLiteral("IMApp.Settings(Get)"), innerLine);
            throw;
        }
    }
    void ReadOptions() {
        try {
            Settings();
        }
        // The macro closes the try with a handler that adds the outer member's entry; only that
        // entry's leading name is checked, not its number.
        KELMORA_PASS_ON("IMUserProfile.ReadOptions")
    }
};

TEST(ErrorState, TrailReadsFromTheOutermostMemberToTheFirstRaise) {
    Session session;
    try {
        session.ReadOptions();
        FAIL() << "nothing raised";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), qint32(IMErrorCode_NotConnected));
        EXPECT_EQ(e.description(), QStringLiteral("Operation invalid when user is offline"));
        // Entries are separated by "):", so two entries followed by the default source split into
        // three parts: outer entry, inner entry, library source.
        const QStringList parts = e.source().split(QStringLiteral("):"));
        ASSERT_EQ(parts.size(), 3) << e.source().toStdString();
        // Only the prefix is compared, because the macro's number is not known to the test.
        EXPECT_TRUE(parts[0].startsWith(QStringLiteral("IMUserProfile.ReadOptions("))) << e.source().toStdString();
        EXPECT_EQ(parts[1], QStringLiteral("IMApp.Settings(Get)(") + QString::number(session.innerLine));
        EXPECT_EQ(parts[2], QStringLiteral("Kelmora"));
    }
    // The trail lives only on the thrown error; the stored message stays the setter's plain text.
    EXPECT_EQ(session.errors.LastErrorMsg(), QStringLiteral("Operation invalid when user is offline"));
}

}  // namespace
