#pragma once

#include <QStringList>

#include <cstdio>

namespace cli {

// Exit statuses of the command line.
inline constexpr int Ok = 0;
inline constexpr int Failed = 1;
inline constexpr int Usage = 2;

// Runs `hc08dl-cli` with its arguments (without the program name). The
// status log goes to `err` as it is logged, as do errors of use; the
// outcome of a run goes to `out`.
int run(const QStringList& args, std::FILE* out, std::FILE* err);

}  // namespace cli
