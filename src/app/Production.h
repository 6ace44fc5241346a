#pragma once

#include <QStringList>

#include <cstdio>

namespace cli {

// Runs the command line once for each of `ports` at the same time, one
// process each, with `args` but a single port. Every output line is prefixed
// with its port, and a table of results follows. 0 only when every run
// succeeded.
int programEveryPort(const QStringList& args, const QStringList& ports, std::FILE* out, std::FILE* err);

}  // namespace cli
