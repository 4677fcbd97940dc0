#include "platform/qt/resources.h"

#include <QByteArray>
#include <QDir>
#include <QResource>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

// Outside any namespace, as the resource compiler's init function requires.
// Naming it also keeps the resource's object file in the link.
static void initProgramResources() {
    Q_INIT_RESOURCE(kestrane_resources);
}

namespace {

// A resource found once. The handles are 1-based indexes into the table,
// which only grows, so a handle is never a dangling pointer.
struct Found {
    QString path;
    QByteArray uncompressed;  // holds the bytes of a compressed resource for the whole run
    const void* bytes;
    std::size_t size;
};

struct Table {
    std::mutex mutex;
    std::vector<std::unique_ptr<Found>> entries;
};

Table& table() {
    static Table instance;
    return instance;
}

// Integer identifiers (values below 0x10000 in place of a string) name
// nothing here; never dereferenced.
bool isString(const wchar_t* text) {
    return reinterpret_cast<std::uintptr_t>(text) >= 0x10000;
}

// The entry of `parent` that equals `wanted` without regard to case.
QString findEntry(const QString& parent, const QString& wanted, QDir::Filters kind) {
    const QStringList entries = QDir(parent).entryList(kind | QDir::Hidden);
    for (const QString& entry : entries) {
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0) {
            return entry;
        }
    }
    return {};
}

Found* entryOf(Table& t, std::uintptr_t handle) {
    return handle >= 1 && handle <= t.entries.size() ? t.entries[handle - 1].get() : nullptr;
}

}  // namespace

HRSRC FindResourceW(HMODULE module, const wchar_t* name, const wchar_t* type) {
    if (module != 0 || !isString(name) || !isString(type)) {
        return 0;
    }
    static std::once_flag initialised;
    std::call_once(initialised, initProgramResources);

    // Resources live at ":/<type>/<name>".
    const QString typeDir = findEntry(QStringLiteral(":/"), QString::fromWCharArray(type),
                                      QDir::Dirs | QDir::NoDotAndDotDot);
    if (typeDir.isEmpty()) {
        return 0;
    }
    const QString parent = QStringLiteral(":/") + typeDir;
    const QString entry = findEntry(parent, QString::fromWCharArray(name), QDir::Files);
    if (entry.isEmpty()) {
        return 0;
    }
    const QString path = parent + QLatin1Char('/') + entry;

    Table& t = table();
    const std::lock_guard lock(t.mutex);
    for (std::size_t i = 0; i < t.entries.size(); ++i) {
        if (t.entries[i]->path == path) {
            return i + 1;
        }
    }
    const QResource resource(path);
    if (!resource.isValid()) {
        return 0;
    }
    auto found = std::make_unique<Found>();
    found->path = path;
    if (resource.compressionAlgorithm() == QResource::NoCompression) {
        // The compiled-in bytes themselves: static, valid for the whole run.
        found->bytes = resource.data();
        found->size = static_cast<std::size_t>(resource.size());
    } else {
        found->uncompressed = resource.uncompressedData();
        found->bytes = found->uncompressed.constData();
        found->size = static_cast<std::size_t>(found->uncompressed.size());
    }
    t.entries.push_back(std::move(found));
    return t.entries.size();
}

HRESLOAD LoadResource(HMODULE module, HRSRC resource) {
    Table& t = table();
    const std::lock_guard lock(t.mutex);
    return module == 0 && entryOf(t, resource) != nullptr ? resource : 0;
}

const void* LockResource(HRESLOAD loaded) {
    Table& t = table();
    const std::lock_guard lock(t.mutex);
    const Found* found = entryOf(t, loaded);
    return found != nullptr ? found->bytes : nullptr;
}

std::size_t SizeofResource(HMODULE module, HRSRC resource) {
    Table& t = table();
    const std::lock_guard lock(t.mutex);
    const Found* found = module == 0 ? entryOf(t, resource) : nullptr;
    return found != nullptr ? found->size : 0;
}
