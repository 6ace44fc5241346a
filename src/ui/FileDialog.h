#pragma once

#include <QString>

#include <optional>

namespace ui {

// The file-open dialog: preset with a file name, returns the chosen file as
// a full path, nothing when the user cancelled.
class FileDialog {
public:
    virtual ~FileDialog() = default;
    virtual std::optional<QString> open(const QString& preset) = 0;
};

}  // namespace ui
