#pragma once

#include <QString>

#include <memory>

namespace session {

// The per-user settings store: string values under application "VELMORA",
// section "Settings".
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual QString read(const QString& key, const QString& fallback) = 0;
    // False when the store could not be written.
    virtual bool write(const QString& key, const QString& value) = 0;
};

// The store of the program: QSettings per user. On Linux the file
// ~/.config/VELMORA/VELMORA.conf, on Windows the registry key
// HKEY_CURRENT_USER\Software\VB and VBA Program Settings\VELMORA\Settings.
// `directory` (for tests) puts the file under that folder instead.
std::unique_ptr<SettingsStore> makeQtSettingsStore(const QString& directory = {});

namespace Key {
inline const QString Serial = QStringLiteral("Serial");
inline const QString Filename = QStringLiteral("Filename");
inline const QString Always = QStringLiteral("Always");
inline const QString Classic = QStringLiteral("Classic");
inline const QString Clock = QStringLiteral("Clock");
inline const QString Divide = QStringLiteral("Divide");
inline const QString Part = QStringLiteral("Part");
}  // namespace Key

}  // namespace session

namespace session {

// A store that reads every key as its default and keeps nothing, for runs
// that must not touch the user's settings.
class NullSettingsStore final : public SettingsStore {
public:
    QString read(const QString&, const QString& fallback) override { return fallback; }
    bool write(const QString&, const QString&) override { return true; }
};

}  // namespace session
