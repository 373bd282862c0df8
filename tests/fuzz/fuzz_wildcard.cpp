// The wildcard match against a plain reference: recursion over every way a star can stretch.
#include "platform/paths.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

bool referenceMatch(QStringView pattern, QStringView name)
{
    // matches[i][j]: pattern from i matches name from j.
    std::vector<std::vector<char>> matches(pattern.size() + 1, std::vector<char>(name.size() + 1, 0));
    matches[pattern.size()][name.size()] = 1;
    for (qsizetype i = pattern.size() - 1; i >= 0; --i)
        for (qsizetype j = name.size(); j >= 0; --j) {
            if (pattern[i] == u'*')
                matches[i][j] = matches[i + 1][j] || (j < name.size() && matches[i][j + 1]);
            else
                matches[i][j] =
                    j < name.size() && (pattern[i] == u'?' || pattern[i] == name[j]) && matches[i + 1][j + 1];
        }
    return matches[0][0];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Pattern and name are separated by the first zero byte.
    const auto *text = reinterpret_cast<const char *>(data);
    std::size_t zero = 0;
    while (zero < size && data[zero] != 0)
        ++zero;
    const QString pattern = QString::fromLatin1(text, static_cast<qsizetype>(zero));
    const QString name = zero < size
                             ? QString::fromLatin1(text + zero + 1, static_cast<qsizetype>(size - zero - 1))
                             : QString();
    if (pattern.size() > 200 || name.size() > 200)
        return 0;
    if (batchconv::paths::wildcardMatch(pattern, name) != referenceMatch(pattern, name))
        std::abort();
    return 0;
}
