#pragma once

#include <QString>
#include <QStringView>

namespace batchconv::naming {

/** A source path split into the pieces the caption, the status watcher and the run use. */
struct PathSplit
{
    QString baseName; ///< the file name without its last dot and what follows
    QString fileName; ///< the text after the last separator
    QString folder;   ///< the text up to and including the last separator

    bool operator==(const PathSplit &) const = default;
};

/**
 * Splits path at its last native separator ("/": a "\" is an ordinary character of a file name here) and
 * its file name at its last dot. folder + fileName is always the whole path. A file name without a dot is its
 * own base name, and a path without a separator has an empty folder and is its own file name.
 */
PathSplit splitSourcePath(QStringView path);

/**
 * Where a conversion writes: folder, base name, ".", the target's extension. With an empty folder it is the
 * bare name the converter is told in single-file mode and the caption's warning names.
 */
QString destinationPath(QStringView folder, QStringView baseName, QStringView extension);

} // namespace batchconv::naming
