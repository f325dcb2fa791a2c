/*
 * Holds one setting's stored name and raw bytes, and decides from the stored name on every call
 * whether it is a user setting. User values pass through Nodrix::Util's variant encoding going in
 * and coming out, and internal values stay plain bytes. setValue stores the bytes first and then
 * sends the save command through the owning IMApp, so a missing session fails only after the local
 * value has changed.
 */
#include "IMSetting.h"

#include "platform/Error.h"
#include "platform/Util.h"
#include "sdk/model/Globals.h"
#include "sdk/model/IMSettings.h"
#include "sdk/codec/CommandNumbers.h"
#include "sdk/session/IMApp.h"
#include "sdk/codec/SettingParams.h"

namespace {

constexpr int kErrOverflow = 6;

}  // namespace

IMSetting::IMSetting() = default;
IMSetting::~IMSetting() = default;

bool IMSetting::IsUserSetting() const { return SettingParams::isUserName(m_name); }

QString IMSetting::Name() const {
    // The prefix length comes from SettingParams::kUserPrefix itself, so Name stays right if the
    // prefix changes.
    return IsUserSetting() ? m_name.mid(int(qstrlen(SettingParams::kUserPrefix))) : m_name;
}

QVariant IMSetting::Value() const {
    if (!IsUserSetting()) return m_value;
    Nodrix::Util u;
    int pos = 0;
    // Decoding starts at offset 0, where setValue's encoding began.
    return u.GetVariant(m_value, pos);
}

void IMSetting::setValue(const QVariant& v) {
    QByteArray bytes;
    if (IsUserSetting()) {
        // The variant is written into a zero-filled buffer of 4001 bytes, then cut to the bytes
        // actually written.
        bytes = QByteArray(kUserValueCapacity, '\0');
        Nodrix::Util u;
        int pos = 0;
        u.PutVariant(bytes, pos, v);
        bytes.truncate(u.WriteLength());
    } else {
        if (v.typeId() != QMetaType::QByteArray) return;
        bytes = v.toByteArray();
        // The command's 16-bit length cannot carry it: refusing it keeps the local
        // value from silently differing from the server's.
        if (bytes.size() > SettingParams::kMaxValueBytes) throw Globals::RuntimeError(kErrOverflow);
    }
    m_value = bytes;
    // An empty value is still stored locally, but nothing is sent for it.
    if (m_value.isEmpty()) return;
    const std::shared_ptr<IMApp> app = m_parent.lock();
    if (!app) throw Globals::RuntimeError(Globals::kObjectNotSet);
    // The name sent is the wire form of the full stored name, prefix included for user settings.
    app->SendCommand(SessionCommands::CmdSaveSetting, SettingParams::save(SettingParams::wireName(m_name), m_value));
}

void IMSetting::Remove() {
    const std::shared_ptr<IMApp> app = m_parent.lock();
    const std::shared_ptr<IMSettings> settings = app ? app->SettingsStore() : nullptr;
    if (!settings) throw Globals::RuntimeError(Globals::kObjectNotSet);
    // Removal goes through the collection so that the entry is dropped and the server is told in
    // one place.
    settings->Remove(m_name);
}

void IMSetting::Init(const QString& Name, const QByteArray& Value) {
    m_name = Name;
    m_value = Value;
}
