#pragma once

#include <QString>
#include <QStringList>

namespace batchconv::bench {

/** A set of JPEG pictures of one size for a batch. */
struct PictureSet
{
    QString name; ///< also the file names' prefix
    int count = 0;
    int width = 0;
    int height = 0;
};

/** Starts libvips, which makes the pictures; false when it cannot. */
bool startPictureMaker(const char *program);

/**
 * The set's pictures in folder, made with libvips unless they are there already: photo-like (smooth
 * shapes and grain), each different, JPEG at quality 90. Empty when they could not be made.
 */
QStringList makePictures(const QString &folder, const PictureSet &set);

} // namespace batchconv::bench
