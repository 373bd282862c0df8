#include "platform/paths.h"

namespace batchconv::paths {

QString joinToFolder(const QString &folder, const QString &name)
{
    if (folder.endsWith(nativeSeparator))
        return folder + name;
    return folder + nativeSeparator + name;
}

QStringView folderPart(QStringView path)
{
    return path.first(path.lastIndexOf(nativeSeparator) + 1);
}

QStringView namePart(QStringView path)
{
    return path.sliced(path.lastIndexOf(nativeSeparator) + 1);
}

bool wildcardMatch(QStringView pattern, QStringView name)
{
    // Iterative glob match with a single backtrack point: linear in practice, never exponential.
    qsizetype p = 0, n = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        // A star is always a wildcard, also where the name holds a star of its own.
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

bool hasWildcard(QStringView text)
{
    return text.contains(u'*') || text.contains(u'?');
}

} // namespace batchconv::paths
