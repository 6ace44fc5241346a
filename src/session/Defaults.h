#pragma once

#include <QString>

namespace session {

// What the settings store gives when a key is absent, and the algorithm file
// looked up beside the program.
inline const QString DefaultPort = QStringLiteral("1");
inline const QString DefaultUserFile = QStringLiteral("hello.s19");
inline const QString DefaultAlgorithm = QStringLiteral("Fp4.SX");
inline const QString DefaultAlways = QStringLiteral("1");

}  // namespace session
