/*
 * Keeps one in-memory key tree for each of the two roots, read from that root's text file on first
 * use and written back whole after every change. A handle maps a number to a root and a list of
 * names, and that path is looked up again on each call, so a handle whose key was deleted or
 * forgotten reports not found rather than invalid. Each change is made in memory, then saved, and
 * undone if the save fails, so memory and file stay alike. A root whose unreadable file could not
 * be copied aside is frozen: it reads as empty and refuses writes.
 */
#include "Registry.h"

#include "Dialogs.h"
#include "Paths.h"
#include "RegFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <iterator>
#include <optional>

namespace platform {
namespace {

// Handles are issued counting up from here and never reused within a run, since forgetAll and
// clear leave the counter alone; failing calls leave 0 in their out parameter.
constexpr RegHandle kFirstHandle = 0x1000;
// Rights that change a key: set value, create sub-key, create link, delete, write DAC, write owner.
constexpr quint32 kWriteRights = 0x0002 | 0x0004 | 0x0020 | 0x00010000 | 0x00040000 | 0x00080000;

// Index into m_roots: 0 for LocalMachine, 1 for CurrentUser.
int indexOf(RegRoot which) { return which == RegRoot::LocalMachine ? 0 : 1; }

QString rootName(RegRoot which) {
    // Used both as the file's base name and as the root that RegFile reads and writes in each key
    // line.
    return which == RegRoot::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE") : QStringLiteral("HKEY_CURRENT_USER");
}

// A leading, trailing or doubled backslash adds no name, and an empty subKey gives an empty list,
// which names the root itself.
QStringList splitPath(const QString& subKey) { return subKey.split(QLatin1Char('\\'), Qt::SkipEmptyParts); }

// Any surrogate code unit is refused, paired or lone, so characters above U+FFFF cannot appear in
// a new key name.
bool validKeyName(const QString& name) {
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.isSurrogate()) return false;
    return true;
}

// Keeps a copy of an unreadable file beside it, so that the next write cannot lose it.
bool keepAside(const QString& file) {
    // Tries file.corrupt, then file.corrupt1, file.corrupt2 and so on until a name is free, so
    // earlier copies are never overwritten.
    QString target = file + QStringLiteral(".corrupt");
    for (int n = 1; QFile::exists(target); ++n) target = file + QStringLiteral(".corrupt") + QString::number(n);
    if (!QFile::copy(file, target)) return false;
    logLine(QStringLiteral("Registry: kept a copy of the unreadable file as ") + target);
    return true;
}

}  // namespace

// loaded is set before the file is read, so a failed read is not retried on each access.
struct Registry::Root {
    RegNode top;
    bool loaded = false;
    bool frozen = false;  // its file could neither be read nor kept aside: never overwrite it
};

Registry& Registry::instance() {
    static Registry registry;
    return registry;
}

Registry::Registry() : m_nextHandle(kFirstHandle) {
    for (auto& r : m_roots) r = std::make_unique<Root>();
}

Registry::~Registry() = default;

void Registry::setFolder(const QString& folder) {
    m_folder = folder;
    // In-memory trees are kept, since there is no file to read them from again.
    if (!m_inMemory) forgetAll();  // read again from the new folder on next use
}

void Registry::setInMemory(bool inMemory) {
    if (m_inMemory == inMemory) return;
    m_inMemory = inMemory;
    // Switching either way drops both trees, so each starts from empty (in memory) or from its
    // file.
    forgetAll();
}

void Registry::setDenyWrites(bool deny) { m_denyWrites = deny; }

// Marking both roots loaded stops the files about to be removed from being read back. Open handles
// stay in m_handles but now resolve to nothing, so they report kRegNotFound.
void Registry::clear() {
    forgetAll();
    for (auto& r : m_roots) r->loaded = true;
    if (m_inMemory) return;
    for (RegRoot which : {RegRoot::LocalMachine, RegRoot::CurrentUser}) QFile::remove(fileOf(which));
}

void Registry::forgetAll() {
    // m_handles is left alone: a handle outlives a reload and resolves by its path against the new
    // tree.
    for (auto& r : m_roots) r = std::make_unique<Root>();
}

QString Registry::fileOf(RegRoot which) const {
    const QString folder = m_folder.isEmpty() ? userDataFolder() : m_folder;
    return QDir(folder).filePath(rootName(which) + QStringLiteral(".reg"));
}

// A missing file gives an empty, writable root. When the file cannot be read and a copy is kept
// aside, the next save overwrites it with the tree in memory; without a copy the root is frozen.
void Registry::load(Root& data, RegRoot which) const {
    data.loaded = true;
    if (m_inMemory) return;
    const QString path = fileOf(which);
    QFile file(path);
    if (!file.exists()) return;
    QString reason;
    if (file.open(QIODevice::ReadOnly)) {
        if (RegFile::read(file.readAll(), rootName(which), data.top, reason)) return;
    } else {
        reason = file.errorString();
    }
    logLine(QStringLiteral("Registry: cannot read ") + path + QStringLiteral(" (") + reason +
            QStringLiteral("); it reads as empty"));
    data.frozen = !keepAside(path);
    if (data.frozen) logLine(QStringLiteral("Registry: ") + path + QStringLiteral(" is left untouched; writes fail"));
}

Registry::Root& Registry::root(RegRoot which) const {
    Root& data = *m_roots[indexOf(which)];
    if (!data.loaded) load(data, which);
    return data;
}

// An empty path gives the root's top node.
RegNode* Registry::find(RegRoot which, const QStringList& path) const {
    RegNode* node = &root(which).top;
    for (const QString& name : path) {
        node = node->child(name);
        if (!node) return nullptr;
    }
    return node;
}

// Null both for an unknown handle (info left untouched) and for a known handle whose key is gone
// (info set); callers tell kRegInvalidHandle from kRegNotFound by whether info was filled.
RegNode* Registry::keyOf(RegHandle handle, const OpenHandle** info) const {
    const auto it = m_handles.find(handle);
    if (it == m_handles.end()) return nullptr;
    if (info) *info = &it->second;
    return find(it->second.root, it->second.path);
}

// The frozen check comes before any folder is made or file opened. QSaveFile replaces the old file
// only on commit, so a failed write leaves the previous contents in place.
long Registry::save(RegRoot which) {
    if (m_inMemory) return kRegOk;
    const Root& data = root(which);
    const QString path = fileOf(which);
    if (data.frozen) return kRegAccessDenied;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(RegFile::write(data.top, rootName(which))) >= 0 &&
        file.commit())
        return kRegOk;
    logLine(QStringLiteral("Registry: cannot write ") + path + QStringLiteral(" (") + file.errorString() +
            QLatin1Char(')'));
    return kRegAccessDenied;
}

// Write access is judged from the kWriteRights bits: kKeyRead (0x20019) has none of them and opens
// read-only, while kKeyWrite (0x20006) has 0x2 and 0x4 and opens writable. The handle keeps the
// path as the caller spelled it.
long Registry::open(RegRoot which, const QStringList& path, quint32 access, RegHandle& out) {
    out = 0;
    const bool writable = (access & kWriteRights) != 0;
    if (writable && m_denyWrites) return kRegAccessDenied;
    if (!find(which, path)) return kRegNotFound;
    out = m_nextHandle++;
    m_handles.emplace(out, OpenHandle{which, path, writable});
    return kRegOk;
}

long Registry::OpenKey(RegRoot which, const QString& subKey, quint32 access, RegHandle& out) {
    return open(which, splitPath(subKey), access, out);
}

long Registry::OpenKey(RegHandle parent, const QString& subKey, quint32 access, RegHandle& out) {
    out = 0;
    const OpenHandle* info = nullptr;
    if (!keyOf(parent, &info)) return info ? kRegNotFound : kRegInvalidHandle;
    // The new handle's rights come from access alone, not from the parent handle.
    return open(info->root, info->path + splitPath(subKey), access, out);
}

// An existing key is opened without saving. For a new path, the first missing level is remembered
// so a failed save can drop the whole new branch at once: with only A existing, A\B\C records A's
// node and "B", and erasing B removes C with it.
long Registry::CreateKey(RegRoot which, const QString& subKey, RegHandle& out) {
    out = 0;
    if (m_denyWrites) return kRegAccessDenied;
    const QStringList path = splitPath(subKey);
    for (const QString& name : path)
        if (!validKeyName(name)) return kRegInvalidParameter;
    // Too deep, a name or the path too long: its file could not be read back.
    if (!RegFile::pathFault(root(which).top, path).isEmpty()) return kRegInvalidParameter;
    if (!find(which, path)) {
        if (root(which).frozen) return kRegAccessDenied;
        RegNode* node = &root(which).top;
        RegNode* firstNewParent = nullptr;
        QString firstNew;
        for (const QString& name : path) {
            if (!firstNewParent && !node->child(name)) {
                firstNewParent = node;
                firstNew = name;
            }
            node = &node->addChild(name);
        }
        if (const long rc = save(which); rc != kRegOk) {
            firstNewParent->children.erase(RegNode::fold(firstNew));  // as it was before
            return rc;
        }
    }
    return open(which, path, kKeyAllAccess, out);
}

long Registry::QueryValue(RegHandle key, const QString& name, RegValue& out) const {
    const OpenHandle* info = nullptr;
    const RegNode* node = keyOf(key, &info);
    if (!node) return info ? kRegNotFound : kRegInvalidHandle;
    // The stored form is copied out, so the caller cannot change the tree through out.
    const RegNode::Entry* entry = node->value(name);
    if (!entry) return kRegNotFound;
    out = entry->value;
    return kRegOk;
}

long Registry::SetValue(RegHandle key, const QString& name, const RegValue& value) {
    const OpenHandle* info = nullptr;
    RegNode* node = keyOf(key, &info);
    if (!node) return info ? kRegNotFound : kRegInvalidHandle;
    if (!info->writable || m_denyWrites || root(info->root).frozen) return kRegAccessDenied;
    RegValue stored;
    // Normalising before any change means a refused value leaves the key and its file untouched.
    if (!RegFile::normalise(value, stored)) return kRegInvalidParameter;
    const RegRoot which = info->root;
    RegNode::Entry* e = node->value(name);
    const std::optional<RegValue> previous = e ? std::optional<RegValue>(e->value) : std::nullopt;
    if (e)
        e->value = stored;
    else
        node->values.push_back({name, stored});
    const long rc = save(which);
    if (rc != kRegOk) {  // keep memory and file alike
        if (previous)
            node->value(name)->value = *previous;
        else
            node->values.pop_back();
    }
    return rc;
}

long Registry::DeleteValue(RegHandle key, const QString& name) {
    const OpenHandle* info = nullptr;
    RegNode* node = keyOf(key, &info);
    if (!node) return info ? kRegNotFound : kRegInvalidHandle;
    if (!info->writable || m_denyWrites || root(info->root).frozen) return kRegAccessDenied;
    // Only the first entry whose folded name matches is removed.
    const QString folded = RegNode::fold(name);
    for (auto it = node->values.begin(); it != node->values.end(); ++it) {
        if (RegNode::fold(it->name) != folded) continue;
        const RegRoot which = info->root;
        const qsizetype at = it - node->values.begin();
        RegNode::Entry removed = std::move(*it);
        node->values.erase(it);
        const long rc = save(which);
        // Put back at its old index so EnumValue order survives a failed save.
        if (rc != kRegOk) node->values.insert(node->values.begin() + at, std::move(removed));
        return rc;
    }
    return kRegNotFound;
}

long Registry::DeleteKey(RegRoot which, const QString& subKey) {
    if (m_denyWrites || root(which).frozen) return kRegAccessDenied;
    const QStringList path = splitPath(subKey);
    if (path.isEmpty()) return kRegAccessDenied;  // the root itself stays
    RegNode* parent = find(which, path.mid(0, path.size() - 1));
    if (!parent || !parent->child(path.last())) return kRegNotFound;
    const QString folded = RegNode::fold(path.last());
    // The subtree is moved out before erasing, so a failed save can put it back whole with all its
    // keys and values.
    std::unique_ptr<RegNode> removed = std::move(parent->children[folded]);
    parent->children.erase(folded);
    const long rc = save(which);
    if (rc != kRegOk) parent->children[folded] = std::move(removed);
    return rc;
}

long Registry::EnumKey(RegHandle key, int index, QString& name) const {
    const OpenHandle* info = nullptr;
    const RegNode* node = keyOf(key, &info);
    if (!node) return info ? kRegNotFound : kRegInvalidHandle;
    if (index < 0 || size_t(index) >= node->children.size()) return kRegNoMoreItems;
    // Children are ordered by folded name, and std::next walks from the start, so enumerating n
    // keys takes on the order of n² steps. The name returned is the spelling the key was made
    // with.
    name = std::next(node->children.begin(), index)->second->name;
    return kRegOk;
}

long Registry::EnumValue(RegHandle key, int index, QString& name) const {
    const OpenHandle* info = nullptr;
    const RegNode* node = keyOf(key, &info);
    if (!node) return info ? kRegNotFound : kRegInvalidHandle;
    if (index < 0 || size_t(index) >= node->values.size()) return kRegNoMoreItems;
    name = node->values[size_t(index)].name;
    return kRegOk;
}

long Registry::CloseKey(RegHandle key) {
    return m_handles.erase(key) ? kRegOk : kRegInvalidHandle;
}

}  // namespace platform
