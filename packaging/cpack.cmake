# One .deb holding the window and the command line: `cpack -G DEB` in the
# build folder. The binaries are stripped here and only here; a plain
# `cmake --install` keeps them as built unless given --strip.
set(CPACK_PACKAGE_NAME kestravo)
set(CPACK_PACKAGE_VENDOR "The Kestravo developers")
set(CPACK_PACKAGE_CONTACT "${KESTRAVO_CONTACT}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${KESTRAVO_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "wave tables of 16-bit values for sine scrollers")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestravo computes tables of 16-bit integers shaped like waves, for programs
that move screen elements along a curve, such as a sine scroller. A wave is
described by six parameters, each a formula, or by one formula in the sample
index; formulas are evaluated in 80-bit extended precision, so a table comes
out the same, bit for bit, every time.
.
The package holds the window, which plots and animates the table and saves it
as big-endian 16-bit words, and kestravo-cli, which writes tables for
assemblers, C and build scripts.")
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# `make package_source`: the sources as committed, without build folders.
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}")
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/\\\\.git$" "^${PROJECT_SOURCE_DIR}/build" "^${PROJECT_SOURCE_DIR}/fuzz/corpus-work/")

include(CPack)
