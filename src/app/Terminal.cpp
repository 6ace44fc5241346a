#include "Terminal.h"

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

#include <string>

namespace cli {

bool isTerminal(std::FILE* f)
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(f)) != 0;
#else
    return isatty(fileno(f)) != 0;
#endif
}

void Terminal::progress(int percent)
{
    if (!showBar_)
        return;
    constexpr int Width = 40;
    const int filled = percent * Width / 100;
    std::fprintf(err_, "\r%-8s [%s%s] %3d%%", stage_.toLocal8Bit().constData(),
                 std::string(std::size_t(filled), '#').c_str(), std::string(std::size_t(Width - filled), ' ').c_str(),
                 percent);
    std::fflush(err_);
    barShown_ = true;
}

void Terminal::endBar()
{
    if (!barShown_)
        return;
    std::fputs("\r\033[K", err_);  // back to the start and clear the line
    barShown_ = false;
}

void Terminal::line(const QString& text)
{
    endBar();
    std::fputs(text.toLocal8Bit().constData(), err_);
    std::fputs("\n", err_);
    std::fflush(err_);
}

}  // namespace cli
