#pragma once

#include <QString>

#include <cstdio>

namespace cli {

// Standard error as the command line uses it: log lines, and on a terminal a
// progress bar labelled by its stage, redrawn on one line and cleared before
// any other line is written. Line ends are LF.
class Terminal {
public:
    Terminal(std::FILE* err, bool showBar)
        : err_(err)
        , showBar_(showBar)
    { }

    void setStage(const QString& stage) { stage_ = stage; }
    void progress(int percent);
    void line(const QString& text);  // a line of its own, the bar cleared first
    void endBar();                   // clears the bar, if one is drawn

private:
    std::FILE* err_;
    bool showBar_;
    bool barShown_ = false;
    QString stage_;
};

bool isTerminal(std::FILE* f);

}  // namespace cli
