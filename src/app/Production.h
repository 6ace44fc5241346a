#pragma once

#include "part/Part.h"

#include <QStringList>

#include <cstdio>
#include <optional>

namespace cli {

// Runs the command line once for each of `ports` at the same time, one
// process each, with `args` but a single port and `part` by its full name
// (childArguments). Every output line is prefixed
// with its port, and a table follows: each target's status and its closing
// line (or what to do). 0 only when every run succeeded; otherwise the
// status the failed runs share, or 1 when they differ.
int programEveryPort(const QStringList& args, const QStringList& ports, const part::Part& part, std::FILE* out,
                     std::FILE* err);

// The arguments of the run on `port`: `args` without their port and part
// options, after "--port PORT --part NAME", the part named as the list
// names it, so that every target is taken for the same part.
QStringList childArguments(const QStringList& args, const QString& port, const part::Part& part);

// The first of `ports` that names a port given before it (also by another
// name of the same device).
std::optional<QString> portGivenTwice(const QStringList& ports);

}  // namespace cli
