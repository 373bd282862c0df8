#include "formats.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace iview {

namespace {

struct Alias
{
    // Must be lower case, since it is compared with an already lowercased key.
    std::string_view extension;
    TargetFormat format;
};

// The WebP, AVIF and JPEG XL encoders hold the whole picture: a further megapixel with alpha costs them 20,
// 30 and 66 MB (bench/encoders/bench_target_memory). An eighth, a tenth and a twentieth of the cap keep each
// under about 1 GB.
constexpr unsigned WebpCapShare = 8, AvifCapShare = 10, JxlCapShare = 20;

// JPEG keeps EXIF as written by cameras; every other target gets turned pixels, because viewers ignore or
// mishandle an orientation stored in TIFF, PNG or the magick formats, and AVIF and JPEG XL define
// orientations of their own that overrule EXIF's.
constexpr std::array<Alias, 18> Formats = {{
    {"jpg", {Target::Jpeg, "jpg", nullptr, true, false, false, true}},
    {"jpeg", {Target::Jpeg, "jpg", nullptr, true, false, false, true}},
    {"png", {Target::Png, "png", nullptr, false, true, false, false}},
    {"tif", {Target::Tiff, "tif", nullptr, false, true, true, false}},
    {"tiff", {Target::Tiff, "tif", nullptr, false, true, true, false}},
    {"gif", {Target::Gif, "gif", nullptr, false, true, true, false}},
    {"jp2", {Target::Jp2, "jp2", nullptr, false, true, false, false}},
    {"ppm", {Target::Ppm, "ppm", nullptr, false, false, false, false}},
    {"pgm", {Target::Pgm, "pgm", nullptr, false, false, false, false}},
    {"pbm", {Target::Pbm, "pbm", nullptr, false, false, false, false}},
    {"raw", {Target::Raw, "raw", nullptr, false, false, false, false}},
    {"bmp", {Target::Bmp, "bmp", "BMP", false, true, false, false}},
    {"ico", {Target::Ico, "ico", "ICO", false, true, false, false}},
    {"pcx", {Target::Pcx, "pcx", "PCX", false, false, false, false}},
    {"tga", {Target::Tga, "tga", nullptr, false, true, false, false}},
    {"webp", {Target::Webp, "webp", nullptr, false, true, true, true, WebpCapShare}},
    {"avif", {Target::Avif, "avif", nullptr, false, true, false, true, AvifCapShare}},
    {"jxl", {Target::Jxl, "jxl", nullptr, false, true, false, true, JxlCapShare}},
}};

// Consulted only after the alias table has failed, and only to choose the wording of the error; an
// extension listed in both would be written.
constexpr std::array<std::string_view, 6> RefusedFormats = {"lwf", "ldf", "ecw", "emf", "fsh", "jpm"};

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which bytes above 127 become where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string upperCase(std::string_view text)
{
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

} // namespace

std::string_view fileNameOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string writtenExtensions()
{
    std::string list;
    for (const Alias &alias : Formats)
        list.append(list.empty() ? "" : " ").append(alias.extension);
    return list;
}

TargetChoice targetFor(std::string_view destination)
{
    TargetChoice choice;
    // Cutting the folders off first keeps a dot in a folder name from counting: "a.b/photo" has no
    // extension.
    const std::string_view name = fileNameOf(destination);
    const std::size_t dot = name.rfind('.');
    // A trailing dot, as in "photo.", counts as no extension, so the key looked up below is never
    // empty.
    if (dot == std::string_view::npos || dot + 1 == name.size()) {
        choice.error = "the name has no extension to tell the format";
        return choice;
    }
    const std::string extension = lowerCase(name.substr(dot + 1));
    for (const Alias &alias : Formats) {
        if (alias.extension == extension) {
            choice.format = &alias.format;
            return choice;
        }
    }
    if (std::find(RefusedFormats.begin(), RefusedFormats.end(), extension) != RefusedFormats.end())
        choice.error = "writing " + upperCase(extension) + " pictures is not supported";
    else
        choice.error = "'." + std::string(name.substr(dot + 1)) + "' is not a format this converter writes";
    return choice;
}

} // namespace iview
