#pragma once

#include <QString>

// The captions that hold the state of the target session, as the user sees
// them. Operations set them from here; Session's predicates compare them
// here and nowhere else.
namespace session::Caption {

inline const QString OpenCom = QStringLiteral("Open Com");
inline const QString CloseCom = QStringLiteral("Close Com");

inline const QString Unlocked = QStringLiteral("UNLOCK");
inline const QString Locked = QStringLiteral("LOCKED");

inline const QString AlgorithmNone = QStringLiteral("None");
inline const QString PortOpen = QStringLiteral("Port Open");
inline const QString NotLoaded = QStringLiteral("Not Loaded");
inline const QString Loaded = QStringLiteral("Loaded");
inline const QString StackSet = QStringLiteral("Stack Set");
inline const QString Running = QStringLiteral("Running");

inline const QString Ok = QStringLiteral("OK");  // lblHandOK, lblVfy

}  // namespace session::Caption
