#pragma once
// A typed key store standing in for the system registry: two roots, keys holding
// sub-keys and named values, kept as regedit-style text files (one per root).
#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>

namespace platform {

enum class RegRoot { LocalMachine, CurrentUser };  // HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER
enum RegType { kRegSz = 1, kRegExpandSz = 2, kRegBinary = 3, kRegDword = 4, kRegMultiSz = 7 };
inline constexpr quint32 kKeyRead = 0x20019, kKeyWrite = 0x20006, kKeyAllAccess = 0xF003F;
inline constexpr long kRegOk = 0, kRegNotFound = 2, kRegAccessDenied = 5, kRegInvalidHandle = 6,
                      kRegInvalidParameter = 87, kRegNoMoreItems = 259;
struct RegValue {
    int type = kRegSz;
    QVariant data;  // QString (1,2), QByteArray (3), quint32 (4), QStringList (7)
};
using RegHandle = qint64;
struct RegNode;

class Registry {
public:
    static Registry& instance();

    // Where the .reg-style text files live (default userDataFolder()); what was read
    // is dropped, so the next call reads the files of that folder again.
    void setFolder(const QString& folder);
    void setInMemory(bool inMemory);        // tests: nothing touches disk; switching starts from empty
    void setDenyWrites(bool deny);          // tests: opening with write rights fails with kRegAccessDenied; writes fail
    void clear();                           // tests: forget everything (in memory and on disk)

    long OpenKey(RegRoot root, const QString& subKey, quint32 access, RegHandle& out);
    long OpenKey(RegHandle parent, const QString& subKey, quint32 access, RegHandle& out);
    long CreateKey(RegRoot root, const QString& subKey, RegHandle& out);  // makes intermediate keys
    long QueryValue(RegHandle key, const QString& name, RegValue& out) const;  // "" = the default value
    long SetValue(RegHandle key, const QString& name, const RegValue& value);
    long DeleteValue(RegHandle key, const QString& name);
    long DeleteKey(RegRoot root, const QString& subKey);  // the key with everything below it
    long EnumKey(RegHandle key, int index, QString& name) const;  // case-insensitive sorted order
    long EnumValue(RegHandle key, int index, QString& name) const;
    long CloseKey(RegHandle key);

    ~Registry();

private:
    Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    struct Root;
    struct OpenHandle {
        RegRoot root;
        QStringList path;  // key names below the root
        bool writable;
    };

    Root& root(RegRoot which) const;  // loads the root's file on first use
    RegNode* find(RegRoot which, const QStringList& path) const;
    RegNode* keyOf(RegHandle handle, const OpenHandle** info = nullptr) const;
    long open(RegRoot which, const QStringList& path, quint32 access, RegHandle& out);
    long save(RegRoot which);
    QString fileOf(RegRoot which) const;
    void load(Root& data, RegRoot which) const;
    void forgetAll();

    std::unique_ptr<Root> m_roots[2];
    std::map<RegHandle, OpenHandle> m_handles;
    RegHandle m_nextHandle;
    QString m_folder;
    bool m_inMemory = false;
    bool m_denyWrites = false;
};

}  // namespace platform
