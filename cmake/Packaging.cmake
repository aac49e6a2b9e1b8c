# `cpack` in a build folder makes a Debian package of what `cmake --install` puts in place, under
# /usr whatever prefix the folder was configured with. scripts/package.sh builds it from a Release
# folder configured with the prefix /usr, which puts the program's folder under the multiarch
# library folder.
set(PAGIMO_PACKAGE_MAINTAINER "Pagimo developers <dev@pagimo.invalid>" CACHE STRING
    "Maintainer of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pagimo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PAGIMO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Document-scanning workstation")
set(CPACK_PACKAGE_DESCRIPTION
    "Pagimo turns a stack of paper into one multi-page PDF or TIFF: scan from the feeder or the
glass, one or both sides, colour or black and white; review, reorder, rotate and crop the
pages; save black-and-white pages as CCITT Group 4 and colour pages as JPEG. Started with any
argument it scans unattended as Kapi.ini says. Every SANE scanner of the machine is a TWAIN
source of its own source manager.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The architecture dpkg reports, which is also the default; said here so it is not guessed.
find_program(PAGIMO_DPKG dpkg)
if(PAGIMO_DPKG)
  execute_process(COMMAND ${PAGIMO_DPKG} --print-architecture
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
# The linked libraries come from dpkg-shlibdeps; the SANE library is loaded at run time by the
# driver host, which no linker sees.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsane1")
# Text recognition with the default languages (ocrlangue=fra+eng); others are one package away.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tesseract-ocr-fra, tesseract-ocr-eng")

include(CPack)
