#include "naming/nameanalysis.h"

namespace batchconv::naming {

PathSplit splitSourcePath(QStringView path)
{
    qsizetype separator = path.size() - 1;
    while (separator >= 0 && path[separator] != u'\\' && path[separator] != u'/')
        --separator;
    const QStringView fileName = path.sliced(separator + 1);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QStringView baseName = dot < 0 ? fileName : fileName.first(dot);
    return {baseName.toString(), fileName.toString(), path.first(separator + 1).toString()};
}

} // namespace batchconv::naming
