/*
 * Turns a selection of pictures into what a start of the program takes: dropped URLs become paths,
 * and handOver splits paths between one argument, a list file and an escaped string. The functions
 * share no state; a list file written here stays on disk for the caller to remove.
 */
#include "startup/handover.h"

#include <QTemporaryFile>

namespace batchconv::startup {

namespace {

// A lone CR counts too, since TextLineReader ends a line there as well.
bool holdsLineBreak(const QString &name)
{
    return name.contains(u'\n') || name.contains(u'\r');
}

} // namespace

Handover handOver(const QStringList &pictures, const QString &folder)
{
    Handover handover;
    // A single name with a line break goes on below: its list file is empty and the name travels
    // in leftOutVariable.
    if (pictures.size() == 1 && !holdsLineBreak(pictures.first())) {
        handover.argument = pictures.first();
        return handover;
    }
    QStringList leftOut;
    QByteArray lines;
    for (const QString &picture : pictures) {
        if (holdsLineBreak(picture))
            leftOut << picture;
        else
            lines += picture.toUtf8() + '\n';
    }
    // Set before the file is tried, so these names reach the caller even when writing fails.
    handover.leftOutVariable = encodeLeftOutNames(leftOut);
    QTemporaryFile list(folder + QStringLiteral("/cmdXXXXXX.tmp"));
    list.setAutoRemove(false);
    // write() may only fill a buffer; flush() brings out a failure such as a full disk.
    if (!list.open() || list.write(lines) != lines.size() || !list.flush()) {
        list.remove();
        return handover;
    }
    handover.argument = handover.listFile = list.fileName();
    return handover;
}

QString encodeLeftOutNames(const QStringList &names)
{
    QStringList lines;
    for (QString name : names) {
        // Backslashes go first, or those added below would be doubled too.
        name.replace(u'\\', QStringLiteral("\\\\"));
        name.replace(u'\n', QStringLiteral("\\n"));
        name.replace(u'\r', QStringLiteral("\\r"));
        lines << name;
    }
    return lines.join(u'\n');
}

QStringList localFiles(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile() || url.toLocalFile().isEmpty())
            return {};
        paths << url.toLocalFile();
    }
    return paths;
}

QString pictureFilter()
{
    static const char *const extensions[] = {"jpg",  "jpeg", "jpe",  "png", "gif", "tif", "tiff", "webp",
                                             "heic", "heif", "avif", "jp2", "j2k", "jpf", "ppm",  "pgm",
                                             "pbm",  "pnm",  "pfm",  "bmp", "dib", "ico", "pcx",  "tga"};
    QStringList patterns;
    for (const char *extension : extensions)
        patterns << QStringLiteral("*.") + QLatin1StringView(extension);
    // Names on Linux are matched as they are written: a camera's DSC01.JPG too.
    for (const char *extension : extensions)
        patterns << QStringLiteral("*.") + QString::fromLatin1(extension).toUpper();
    return QStringLiteral("Pictures (%1);;All files (*)").arg(patterns.join(u' '));
}

} // namespace batchconv::startup
