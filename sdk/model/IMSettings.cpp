/*
 * Keeps all settings in one keyed collection under their stored names, internal ones bare and user
 * ones behind the user prefix. Every lookup first cuts the name to kNamePartChars characters, then
 * tries the bare key and after it the prefixed key. Add and AddInternal share addNamed, which
 * reuses or creates the setting and leaves sending to IMSetting::setValue. LoadSetting fills the
 * collection from login data without contacting the server.
 */
#include "IMSettings.h"

#include "sdk/model/Globals.h"
#include "sdk/codec/CommandNumbers.h"
#include "sdk/session/IMApp.h"
#include "sdk/codec/SettingParams.h"

namespace {

// Error number raised when a setting's value would hold an object.
constexpr int kErrTypeMismatch = 13;

QString userName(const QString& namePart) { return QLatin1String(SettingParams::kUserPrefix) + namePart; }

// Any QObject pointer kind or raw pointer counts as an object; such values cannot be put into a
// setting's bytes.
bool holdsObject(const QVariant& v) {
    const QMetaType::TypeFlags flags = v.metaType().flags();
    return flags.testAnyFlags(QMetaType::PointerToQObject | QMetaType::SharedPointerToQObject |
                              QMetaType::WeakPointerToQObject | QMetaType::TrackingPointerToQObject |
                              QMetaType::IsPointer);
}

}  // namespace

IMSettings::IMSettings() : m_items(Globals::CollectionReporter()) {}
IMSettings::~IMSettings() = default;

std::shared_ptr<IMSetting> IMSettings::Item(const QString& Name) const {
    const QString part = Name.left(SettingParams::kNamePartChars);
    // When "FUNC" and "V:FUNC" both exist, the internal "FUNC" is the one returned.
    if (std::shared_ptr<IMSetting> internal = m_items.Item(part)) return internal;
    return m_items.Item(userName(part));
}

bool IMSettings::Exists(const QString& Name) const {
    const QString part = Name.left(SettingParams::kNamePartChars);
    return m_items.Exists(part) || m_items.Exists(userName(part));
}

void IMSettings::LoadSetting(const QString& Name, const QByteArray& Value) {
    auto setting = std::make_shared<IMSetting>();
    setting->setParentApp(m_parent.lock());
    setting->Init(Name, Value);
    // The name is stored exactly as given, with no cutting or upper-casing.
    m_items.Add(setting, Name);
}

std::shared_ptr<IMSetting> IMSettings::Add(const QString& Name, const QVariant& Value) {
    return addNamed(Name, Value, true);
}

std::shared_ptr<IMSetting> IMSettings::AddInternal(const QString& Name, const QVariant& Value) {
    return addNamed(Name, Value, false);
}

std::shared_ptr<IMSetting> IMSettings::addNamed(const QString& Name, const QVariant& Value, bool user) {
    // "volume" becomes "VOLUME" when the name part allows that many characters, and a longer name
    // loses its tail before the case change.
    const QString part = Name.left(SettingParams::kNamePartChars).toUpper();
    // An existing setting found under either key is reused, whichever kind it is.
    std::shared_ptr<IMSetting> setting = Item(part);
    if (!setting) {
        setting = std::make_shared<IMSetting>();
        setting->setParentApp(m_parent.lock());
        const QString stored = user ? userName(part) : part;
        setting->setRawName(stored);
        m_items.Add(setting, stored);
    }
    // Objects are refused before setValue, so nothing is sent for them.
    if (holdsObject(Value)) throw Globals::RuntimeError(kErrTypeMismatch);
    // setValue stores the value and sends it to the server unless it is empty.
    setting->setValue(Value);
    return setting;
}

void IMSettings::Remove(const QString& Name) {
    // The key is the name in SettingParams::wireName form, the same form IMSetting sends on save.
    const QString cut = SettingParams::wireName(Name);
    if (!m_items.Exists(cut)) return;
    // The entry is dropped locally before the session is checked, so a missing session still
    // removes it here.
    m_items.Remove(cut);
    const std::shared_ptr<IMApp> app = m_parent.lock();
    if (!app) throw Globals::RuntimeError(Globals::kObjectNotSet);
    app->SendCommand(SessionCommands::CmdRemoveSetting, SettingParams::remove(cut));
}
