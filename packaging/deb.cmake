# `cpack -G DEB` in the build folder makes batchconv_<version>_amd64.deb, installing under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME batchconv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "batchconv developers <batchconv-dev@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert the selected pictures to another image format")
# Lines as they stand in the control file, which CPack does not wrap.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "batchconv converts the pictures picked in a file manager to another image"
    "format. One small window offers the target format, the JPEG quality, whether"
    "existing files are overwritten and whether the sources are deleted; Enter"
    "converts every picture, several at once, with progress. Each file is written"
    "completely or not at all, and a source is deleted only after its conversion"
    "succeeded."
    ""
    "The package brings a desktop entry for Open With, a Dolphin service menu and"
    "batchconv-selection, which hands a file manager's selection to the window."
    "The converter is built on libvips.")
if(BATCHCONV_FAST_CONVERTER)
    string(APPEND CPACK_PACKAGE_DESCRIPTION
           "\nIts fast build links a single-library libvips 8.18 that ships with it in\n/usr/lib/batchconv.")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://batchconv.example.org/)
# Depends as dpkg-shlibdeps works it out from the programs and the shipped library. Qt's platform and
# image plugins come with libqt6gui6, and libvips' ImageMagick and HEIF modules with libvips42.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
