# Where `cmake --install` (and the Debian package) puts Ruvelo, relative to CMAKE_INSTALL_PREFIX:
#   lib/ruvelo/RuveloInput.app                the input method bundle, laid out as in the build tree
#   lib/ruvelo/Ruvelo.app                     the setup app bundle, carrying its own RuveloInput.app
#   bin/ruvelo-cli, bin/ruvelo-setup          the command-line tool and a link to the setup program
#   share/ibus/component/<bundle id>.xml      the IBus component of the installed input method
#   <fcitx5 addon folder>/ruvelo.so, share/fcitx5/{addon,inputmethod}/ruvelo.conf
#                                             the fcitx5 addon and its descriptions
# Each installed file belongs to one install component, one Debian package each: common
# (ruvelo-common: the bundles' shared parts, the setup app, ruvelo-cli), ibus (ibus-ruvelo: the
# IBus program and component, the setup app's IBus module), fcitx5 (fcitx5-ruvelo: the addon) and
# meta (ruvelo: only its documentation). An install() that names no component is common's.
# The bundles go to lib/ruvelo, not to GNUInstallDirs' multiarch LIBDIR: they hold programs and
# data, no libraries for other programs to link.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME common)
# The prefix of the Debian packages (cpack installs there whatever CMAKE_INSTALL_PREFIX says):
# what a program built here names as an installed path.
set(RUVELO_PACKAGING_PREFIX /usr)

set(RUVELO_INSTALL_PKGLIBDIR "lib/ruvelo" CACHE STRING
    "Folder (relative to the prefix) that holds the installed Ruvelo.app and RuveloInput.app")
set(RUVELO_INSTALL_INPUT_BUNDLE "${RUVELO_INSTALL_PKGLIBDIR}/RuveloInput.app")
set(RUVELO_INSTALL_SETUP_BUNDLE "${RUVELO_INSTALL_PKGLIBDIR}/Ruvelo.app")
# Every installed copy of the input method bundle: the one IBus starts and the setup app's.
set(RUVELO_INSTALL_INPUT_BUNDLES
    "${RUVELO_INSTALL_INPUT_BUNDLE}"
    "${RUVELO_INSTALL_SETUP_BUNDLE}/Contents/Library/InputMethods/RuveloInput.app")

# The installed input method bundle as seen from the installed bin folder (../lib/ruvelo/...), so
# that ruvelo-cli finds the model and the runtime module wherever the whole tree is unpacked.
file(RELATIVE_PATH RUVELO_INPUT_BUNDLE_FROM_BINDIR "/prefix/${CMAKE_INSTALL_BINDIR}"
     "/prefix/${RUVELO_INSTALL_INPUT_BUNDLE}")

# Installed folders are world-readable whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Installs the given files (install(FILES ...) arguments after DESTINATION's value, a COMPONENT
# among them) into SUBDIR of every installed copy of the input method bundle.
function(ruvelo_install_into_input_bundles subdir)
  foreach(bundle IN LISTS RUVELO_INSTALL_INPUT_BUNDLES)
    install(${ARGN} DESTINATION "${bundle}/${subdir}")
  endforeach()
endfunction()
