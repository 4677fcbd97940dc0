/*
 * Both functions reach their stores through open(), which builds a fresh QSettings from a fixed
 * name pair on each call.
 */
#include "app/settings.h"

namespace {

struct StoreName {
    const char* organisation;
    const char* application;
};

constexpr StoreName kStore{"Kestrane", "Kestrane"};
// Where versions before the rename kept their settings.
constexpr StoreName kOldStore{"kestrane", "kestrane"};

QSettings open(const StoreName& name) {
    return QSettings(QString::fromLatin1(name.organisation), QString::fromLatin1(name.application));
}

}  // namespace

QSettings KestraneSettings() { return open(kStore); }

bool CarryOverOldSettings() {
    QSettings store = open(kStore);
    // A single key blocks the copy, so later starts cannot overwrite newer choices.
    if (!store.allKeys().isEmpty()) return false;
    const QSettings old = open(kOldStore);
    const QStringList keys = old.allKeys();
    if (keys.isEmpty()) return false;
    for (const QString& key : keys) store.setValue(key, old.value(key));
    // setValue() returns no result; sync() writes now, so status() can tell of a failed write.
    store.sync();
    return store.status() == QSettings::NoError;
}
