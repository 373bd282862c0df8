#pragma once

#include <vips/vips8>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace iview::test {

/** Starts libvips in the test process (all modules, to read back every format); idempotent. */
void startVips();

/**
 * The converter under test: IVIEW_CONVERTER when set (the suites run once against each build), else the built
 * i_view32.exe, found through BATCHCONV_BIN_DIR.
 */
QString converterPath();

/**
 * Copies the converter under test into folder as i_view32.exe, with what it needs beside it (the build it
 * hands over to, the libvips it links); returns the copy's path.
 */
QString copyConverter(const QString &folder);

struct ConverterRun
{
    bool finished = false; // false when it hung and was killed
    bool crashed = false;
    int exitCode = -1;
    QString errors;
};

struct RunOptions
{
    QString folder;                   // working folder; the test's current one when empty
    QString program;                  // another copy of the converter
    QStringList environment;          // extra NAME=VALUE entries
    std::function<void()> childSetUp; // runs in the child before exec

    RunOptions &in(const QString &workingFolder) { return folder = workingFolder, *this; }
    RunOptions &using_(const QString &otherProgram) { return program = otherProgram, *this; }
    RunOptions &with(const QString &nameIsValue) { return environment.append(nameIsValue), *this; }
    RunOptions &before(std::function<void()> setUp) { return childSetUp = std::move(setUp), *this; }
};

/** Runs the converter with an argument vector, never through a shell. */
ConverterRun runConverter(const QStringList &arguments, const RunOptions &options = {});

/** A photo-like picture: horizontal and vertical gradients plus noise, so turns and flips show. */
vips::VImage photo(int width, int height);

/** Saves a picture in the format of the path's extension (bmp, ico, pcx through ImageMagick; tga bottom-up,
 * by the tests' own writer). */
void savePicture(const vips::VImage &picture, const QString &path, vips::VOption *options = nullptr);

/** Decodes a file completely with libvips; throws VError when it cannot. */
vips::VImage decode(const QString &path);

/** The mean absolute difference between two pictures of the same size, 0 to 255. */
double difference(const vips::VImage &a, const vips::VImage &b);

/** The bytes of a libvips blob, which it releases. */
QByteArray bytesOf(VipsBlob *blob);

/** The first bytes of a file. */
QByteArray leadingBytes(const QString &path, int count);

/** Every entry of a folder, hidden ones included, sorted. */
QStringList entriesOf(const QString &folder);

} // namespace iview::test
