#include "request/settingsfile.h"

#include "base/descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace iview {

std::optional<std::string> readSettingsFile(const std::string &path) noexcept
{
    try {
        // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
        const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        struct stat info = {};
        if (file.get() < 0 || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_size > static_cast<off_t>(SettingsFileLimit))
            return std::nullopt;
        // The size is read again, not trusted: the file may grow while it is read.
        std::string text(SettingsFileLimit + 1, '\0');
        std::size_t filled = 0;
        while (filled < text.size()) {
            const ssize_t got = read(file.get(), text.data() + filled, text.size() - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return std::nullopt;
            if (got == 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        if (filled > SettingsFileLimit)
            return std::nullopt;
        text.resize(filled);
        return text;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace iview
