#pragma once

#include <string>
#include <string_view>

namespace iview {

enum class Target { Jpeg, Png, Tiff, Gif, Jp2, Ppm, Pgm, Pbm, Raw, Bmp, Ico, Pcx, Tga, Webp, Avif, Jxl };

struct TargetFormat
{
    Target target;
    std::string_view extension; // the canonical extension, lower case
    const char *magickName; // the format libvips' magick saver writes; nullptr when libvips writes it itself
    bool holdsOrientation;  // keeps the EXIF orientation, so the pixels need not be turned
    bool holdsAlpha;        // otherwise transparency is flattened onto white
    bool holdsFrames;       // keeps every frame of an animation or every page (as pages or as an animation)
    bool takesQuality;      // lossy: /jpgq=N (or the settings file's quality) sets its quality
    // The part of the pixel cap the encoder takes: 1 for those that write the picture as it is decoded; more
    // for those that hold all of it at many bytes a pixel, so that the cap bounds their memory too.
    unsigned capShare = 1;
};

struct TargetChoice
{
    const TargetFormat *format = nullptr;
    std::string error; // why DEST's name names no format we write
};

/** The format DEST's extension (case-insensitive) asks for. */
TargetChoice targetFor(std::string_view destination);

/** Every extension DEST may have, in the order of the formats table, separated by blanks. */
std::string writtenExtensions();

/** The file-name part of a path: the text after its last '/'. */
std::string_view fileNameOf(std::string_view path);

} // namespace iview
