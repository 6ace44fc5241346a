/*
 * Keeps the string settings in a QSettings object, either the user's own store or an INI file
 * under a given folder. The constructor chooses between them once; after that read and write treat
 * both alike and put the same group before the key, so a value is found where it was written.
 */
#include "session/SettingsStore.h"

#include <QDir>
#include <QSettings>

namespace session {

namespace {

class QtSettingsStore final : public SettingsStore {
public:
    explicit QtSettingsStore(const QString& directory)
        : settings_(directory.isEmpty() ? makeDefault() : makeInFolder(directory))
    { }

    QString read(const QString& key, const QString& fallback) override
    {
        return settings_->value(group() + key, fallback).toString();
    }

    bool write(const QString& key, const QString& value) override
    {
        settings_->setValue(group() + key, value);
        // setValue alone may only change the copy in memory; syncing now lets the status below
        // tell whether this write reached the store.
        settings_->sync();
        return settings_->status() == QSettings::NoError && settings_->isWritable();
    }

private:
    static QString group() { return QStringLiteral("Settings/"); }

    // Per user, where earlier installations kept the same keys.
    static std::unique_ptr<QSettings> makeDefault()
    {
#ifdef Q_OS_WIN
        return std::make_unique<QSettings>(QStringLiteral("VB and VBA Program Settings"), QStringLiteral("VELMORA"));
#else
        return std::make_unique<QSettings>(QStringLiteral("VELMORA"), QStringLiteral("VELMORA"));
#endif
    }

    static std::unique_ptr<QSettings> makeInFolder(const QString& directory)
    {
        return std::make_unique<QSettings>(QDir(directory).filePath(QStringLiteral("VELMORA/VELMORA.conf")),
                                           QSettings::IniFormat);
    }

    // Held by pointer because a QSettings can be neither copied nor moved, and the two factories
    // have to hand one over.
    std::unique_ptr<QSettings> settings_;
};

}  // namespace

std::unique_ptr<SettingsStore> makeQtSettingsStore(const QString& directory)
{
    return std::make_unique<QtSettingsStore>(directory);
}

}  // namespace session
