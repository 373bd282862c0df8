# Run by `cmake --install`: writes the desktop entries with the installed path of batchconv-selection
# in their Exec lines, so that a file manager starts it whether or not the install's bin/ is on PATH.
# Expects BATCHCONV_PACKAGING_DIR, the folder of the templates.

# The path as one quoted argument of an Exec key: inside the quotes ", `, $ and \ take a backslash,
# % doubles, and then every backslash doubles once more for the key's string escapes.
function(batchconv_exec_argument path out)
    if(path MATCHES "[\n\r\t]")
        message(FATAL_ERROR "a desktop entry cannot start a program whose path holds a line break or a tab: ${path}")
    endif()
    string(REPLACE "\\" "\\\\" argument "${path}")
    string(REPLACE "\"" "\\\"" argument "${argument}")
    string(REPLACE "`" "\\`" argument "${argument}")
    string(REPLACE "$" "\\$" argument "${argument}")
    string(REPLACE "%" "%%" argument "${argument}")
    string(REPLACE "\\" "\\\\" argument "\"${argument}\"")
    set(${out} "${argument}" PARENT_SCOPE)
endfunction()

# Writes TEMPLATE (without its .in) into FOLDER under the prefix, as the install rules would.
function(batchconv_install_entry template folder)
    cmake_path(GET template STEM LAST_ONLY name)
    cmake_path(APPEND batchconv_prefix ${folder} ${name} OUTPUT_VARIABLE installed)
    message(STATUS "Installing: $ENV{DESTDIR}${installed}")
    configure_file("${BATCHCONV_PACKAGING_DIR}/${template}" "$ENV{DESTDIR}${installed}" @ONLY
                   FILE_PERMISSIONS ${ARGN})
    set(CMAKE_INSTALL_MANIFEST_FILES ${CMAKE_INSTALL_MANIFEST_FILES} "${installed}" PARENT_SCOPE)
endfunction()

# The install script has cut the prefix's trailing slash, which leaves "" for "/". A relative prefix
# counts from the current folder, as it does for the other files installed.
set(batchconv_prefix "${CMAKE_INSTALL_PREFIX}/")
cmake_path(ABSOLUTE_PATH batchconv_prefix BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
cmake_path(APPEND batchconv_prefix bin batchconv-selection OUTPUT_VARIABLE batchconv_selection)
batchconv_exec_argument("${batchconv_selection}" BATCHCONV_SELECTION_EXEC)

batchconv_install_entry(batchconv.desktop.in share/applications OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# Dolphin runs a service menu only when its file is executable.
batchconv_install_entry(dolphin/batchconv-servicemenu.desktop.in share/kio/servicemenus OWNER_READ OWNER_WRITE
                        OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
