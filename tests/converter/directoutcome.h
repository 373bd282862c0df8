#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace iview::test {

/**
 * A little-endian EXIF block (TIFF structure) holding IFD0 with an orientation (0: none), a resolution (unit
 * 0: none) and a camera maker (empty: none).
 */
QByteArray exifBlock(int orientation, int resolutionUnit = 0, quint32 xResolution = 0,
                     quint32 yResolution = 0, const QByteArray &make = {});

/** One of libvips' built-in ICC profiles: "srgb", "p3", "cmyk". */
QByteArray builtInProfile(const char *name);

/** What one conversion leaves, as a caller and a viewer see it. */
struct Outcome
{
    int status = -1;
    QString errors;
    bool written = false;
    int width = 0;
    int height = 0;
    int bands = 0;
    QByteArray pixels;             // DEST decoded by libvips
    QByteArray profile;            // its ICC profile
    int orientation = 0;           // its EXIF orientation as libvips reads it
    QMap<QString, QString> fields; // the EXIF fields a camera writes, as libvips reads them
    int dotsPerInch[2] = {0, 0};   // its resolution
};

/**
 * Runs the converter on source to destination (removed first) with extra arguments, through the direct
 * conversion where it takes the picture, or with it switched off (IVIEW_DIRECT=0), through the pipeline
 * alone; environment holds further NAME=VALUE entries.
 */
Outcome outcomeOf(const QString &source, const QString &destination, bool direct,
                  const QStringList &arguments = {}, const QStringList &environment = {});

/**
 * Fails the running test, naming the first part that differs, unless both outcomes are the same: the status,
 * the picture and its metadata, and the message of a conversion that succeeded.
 */
void compareOutcomes(const Outcome &direct, const Outcome &pipeline);

} // namespace iview::test
