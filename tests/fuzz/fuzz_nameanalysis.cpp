// Name analysis: the pieces always put the path back together, and none holds a separator it must not.
#include "naming/nameanalysis.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto split = batchconv::naming::splitSourcePath(path);
    if (split.folder + split.fileName != path || split.fileName.contains(u'/') ||
        !split.fileName.startsWith(split.baseName) ||
        (split.baseName.size() != split.fileName.size() &&
         split.fileName.indexOf(u'.', split.baseName.size()) != split.baseName.size()) ||
        (!split.folder.isEmpty() && !split.folder.endsWith(u'/')))
        std::abort();
    return 0;
}
