#include "pipeline/scratch.h"

#include "base/descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <random>
#include <string_view>

namespace iview {

namespace {

using vips::VImage;

// Square tiles keep a column of the picture as cheap to read as a row, which a turn by 90 degrees needs.
constexpr int ScratchTileSide = 128;

[[noreturn]] void fail(const std::string &what)
{
    vips_error("i_view32", "%s", what.c_str());
    throw vips::VError();
}

/** A file in folder that has no name, so nothing is left behind whatever ends the process. */
int unnamedFile(const std::string &folder)
{
    const int descriptor = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return descriptor;
    // A file system without O_TMPFILE: a hidden name, removed as soon as it is open.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = folder + "/.i_view32-scratch-" + std::to_string(random());
        const int named = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (named >= 0) {
            unlink(path.c_str());
            return named;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

bool isBaseField(std::string_view name)
{
    for (std::string_view base : {"width", "height", "bands", "format", "coding", "interpretation", "xoffset",
                                  "yoffset", "xres", "yres", "filename"})
        if (name == base)
            return true;
    return false;
}

/** The stored pixels with the original's metadata in place of whatever the scratch format kept. */
VImage withMetadataOf(const VImage &stored, const VImage &original)
{
    VImage result = stored.copy(VImage::option()
                                    ->set("interpretation", original.interpretation())
                                    ->set("xres", original.xres())
                                    ->set("yres", original.yres()));
    gchar **storedFields = vips_image_get_fields(result.get_image());
    for (gchar **field = storedFields; *field; ++field)
        if (!isBaseField(*field))
            vips_image_remove(result.get_image(), *field);
    g_strfreev(storedFields);

    gchar **fields = vips_image_get_fields(original.get_image());
    for (gchar **field = fields; *field; ++field) {
        if (isBaseField(*field))
            continue;
        GValue value = G_VALUE_INIT;
        if (vips_image_get(original.get_image(), *field, &value) == 0) {
            vips_image_set(result.get_image(), *field, &value);
            g_value_unset(&value);
        }
    }
    g_strfreev(fields);
    return result;
}

} // namespace

VImage randomAccessCopy(const VImage &picture, const std::string &folder)
{
    const auto bytes =
        static_cast<std::uint64_t>(VIPS_IMAGE_SIZEOF_LINE(picture.get_image())) * picture.height();
    if (bytes <= InMemoryPictureLimit)
        return picture.copy_memory();

    const Descriptor scratch(unnamedFile(folder));
    if (scratch.get() < 0)
        fail("cannot make a scratch file in " + folder + ": " + std::strerror(errno));
    // Uncompressed tiles: written and read back at the speed of the disk.
    picture.tiffsave_target(vips::VTarget::new_to_descriptor(scratch.get()),
                            VImage::option()
                                ->set("tile", true)
                                ->set("tile_width", ScratchTileSide)
                                ->set("tile_height", ScratchTileSide)
                                ->set("bigtiff", true)
                                ->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_NONE));
    // A second opening of the file, with a read position of its own.
    const Descriptor reading(
        open(("/proc/self/fd/" + std::to_string(scratch.get())).c_str(), O_RDONLY | O_CLOEXEC));
    if (reading.get() < 0)
        fail(std::string("cannot read the scratch file back: ") + std::strerror(errno));
    const VImage stored = VImage::tiffload_source(vips::VSource::new_from_descriptor(reading.get()),
                                                  VImage::option()->set("access", VIPS_ACCESS_RANDOM));
    // A turn asks for a few columns of every row at a time: holding two columns of tiles reads each tile
    // once instead of once per strip, within the same budget as a picture held whole.
    const std::uint64_t tileBytes = std::uint64_t{ScratchTileSide} * ScratchTileSide *
                                    static_cast<std::uint64_t>(VIPS_IMAGE_SIZEOF_PEL(picture.get_image()));
    const std::uint64_t tilesDown =
        (static_cast<std::uint64_t>(picture.height()) + ScratchTileSide - 1) / ScratchTileSide;
    const auto cachedTiles = static_cast<int>(std::clamp<std::uint64_t>(
        std::min(2 * tilesDown, InMemoryPictureLimit / tileBytes), 1, std::numeric_limits<int>::max()));
    const VImage cached = stored.tilecache(VImage::option()
                                               ->set("tile_width", ScratchTileSide)
                                               ->set("tile_height", ScratchTileSide)
                                               ->set("max_tiles", cachedTiles)
                                               ->set("access", VIPS_ACCESS_RANDOM)
                                               ->set("threaded", true));
    return withMetadataOf(cached, picture);
}

} // namespace iview
