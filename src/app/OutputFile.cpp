#include "OutputFile.h"

#include <cerrno>
#include <cstring>

namespace cli {

QString writeStream(std::FILE* out, const QByteArray& bytes)
{
    errno = 0;
    const auto size = std::size_t(bytes.size());
    const bool all = std::fwrite(bytes.constData(), 1, size, out) == size;
    const bool flushed = std::fflush(out) == 0;
    if (all && flushed && !std::ferror(out))
        return {};
    return QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO));
}

}  // namespace cli
