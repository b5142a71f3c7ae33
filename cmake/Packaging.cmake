# Installation and the Debian package.
#
# Layout under the prefix:
#   lib/pagevox/pagevox               the program
#   lib/pagevox/bin/libnsocr.so       its engine, found beside the program's real file
#   lib/pagevox/bin/nsocr-worker      the recognition worker, found beside the engine
#   lib/pagevox/bin/pagevox-export    the export helper: text to MP3 with its own espeak-ng
#   bin/pagevox -> ../lib/pagevox/pagevox
#   share/applications, share/metainfo, share/icons/hicolor/scalable/apps
# The program locates its engine through QCoreApplication::applicationFilePath, which reads
# /proc/self/exe and so sees through the symlink in bin/. Nothing installed carries an RPATH:
# the engine is dlopen'ed by absolute path and every other library is a system one.

set(PAGEVOX_INSTALL_DIR lib/pagevox)
set(PAGEVOX_APP_ID example.velbrook.Pagevox)

install(TARGETS pagevox RUNTIME DESTINATION ${PAGEVOX_INSTALL_DIR})
if(TARGET nsocr)
  install(TARGETS nsocr LIBRARY DESTINATION ${PAGEVOX_INSTALL_DIR}/bin NAMELINK_SKIP)
endif()
if(TARGET nsocr-worker)
  install(TARGETS nsocr-worker RUNTIME DESTINATION ${PAGEVOX_INSTALL_DIR}/bin)
endif()
install(TARGETS pagevox-export RUNTIME DESTINATION ${PAGEVOX_INSTALL_DIR}/bin)

# The command in bin/: a relative symlink, so the installed tree can be moved as a whole.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK ../${PAGEVOX_INSTALL_DIR}/pagevox ${CMAKE_BINARY_DIR}/packaging/pagevox SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/pagevox DESTINATION bin)

install(FILES ${CMAKE_SOURCE_DIR}/packaging/${PAGEVOX_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${PAGEVOX_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/pagevox.svg DESTINATION share/icons/hicolor/scalable/apps)

# cpack -G DEB (or the "package" target) in the build directory makes pagevox_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pagevox)
set(CPACK_PACKAGE_VENDOR Velbrook)
set(CPACK_PACKAGE_CONTACT "Velbrook <pagevox@velbrook.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.velbrook.example/pagevox.html")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reading aid that scans pages and reads them aloud in German")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Pagevox is a reading aid for blind and visually impaired people: lay a page on the\n"
  "scanner, press Ctrl+N and hear it read aloud in German. Every command is a keyboard\n"
  "shortcut and every message is spoken. Scanners are reached through SANE, text is\n"
  "recognised with Tesseract and spoken with espeak-ng.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries that the program, the engine and the worker link come from dpkg-shlibdeps
# (dpkg-dev) when it is there, else from the list below; the data packages are named here.
find_program(PAGEVOX_DPKG_SHLIBDEPS dpkg-shlibdeps)
# The dictionaries decide how words broken at a line end are joined (German) and which
# paragraphs are English; liblouis's tables write the braille line.
set(PAGEVOX_DEB_DEPENDS tesseract-ocr-deu tesseract-ocr-osd espeak-ng-data hunspell-de-de hunspell-en-us liblouis-data)
if(PAGEVOX_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  list(PREPEND PAGEVOX_DEB_DEPENDS libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libtesseract5 liblept5
       libsane1 libespeak-ng1 libmp3lame0 libtag1v5 libpulse0 libseccomp2 liblouis20 libbrlapi0.8 libstdc++6 libc6)
endif()
list(JOIN PAGEVOX_DEB_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# sane-airscan and ipp-usb find today's network and driverless USB scanners; brltty runs a
# braille display; the user's speech server is an alternative output the program can use.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse, fonts-dejavu-core, sane-airscan, ipp-usb, brltty")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "speech-dispatcher")
include(CPack)
