#pragma once

#include <QString>

#include <optional>

namespace ui {

// The file-open dialog: preset with a file name, returns the chosen file as
// a full path, nothing when the user cancelled. save() asks for a file to
// write the flash into (by default there is none to ask).
class FileDialog {
public:
    virtual ~FileDialog() = default;
    virtual std::optional<QString> open(const QString& preset) = 0;
    virtual std::optional<QString> save(const QString& /*preset*/) { return std::nullopt; }
};

}  // namespace ui
