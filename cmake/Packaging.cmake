# `cpack -G DEB` in the build tree makes kestrane_<version>_<arch>.deb: the
# program, its desktop entry and icons (installed by src/app), the AppStream
# metainfo, the manual page, the copyright and the changelog. Its dependencies
# come from the binary through dpkg-shlibdeps (dpkg-dev).

include(GNUInstallDirs)

set(KESTRANE_PACKAGE_MAINTAINER "The Kestrane developers <maintainers@users.noreply.c-seed-bc8a4805.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${packaging_out})

# Debian wants manual pages and changelogs compressed with gzip -9n (no name,
# no timestamp); done at configure time, again whenever the source changes.
foreach(source IN ITEMS kestrane.1 changelog)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packaging_dir}/${source})
  execute_process(COMMAND gzip -9n -c ${packaging_dir}/${source}
                  OUTPUT_FILE ${packaging_out}/${source}.gz
                  RESULT_VARIABLE gzip_result)
  if(NOT gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip ${source}: ${gzip_result}")
  endif()
endforeach()

install(FILES ${packaging_dir}/io.github.kestrane.Kestrane.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging_out}/kestrane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaging_dir}/copyright ${packaging_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrane)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kestrane developers")
set(CPACK_PACKAGE_CONTACT ${KESTRANE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio test-signal generator")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Directories the package creates are 0755 whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KESTRANE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kestrane plays test signals for loudspeakers, headphones, rooms and audio
chains: fast sweeps that loop every 1.3 seconds, a 45-second slow sweep with
optional silent markers at every half octave, a manual tone and a steady tone,
with looping white noise on top of any of them. Output is 16-bit stereo PCM at
44100 Hz through PulseAudio or PipeWire.")
include(CPack)

# The package built and unpacked into a temporary root; what a user gets is
# validated there and started from there. Packages are made from optimised
# builds: the sanitizer builds (Debug) skip this.
if(KESTRANE_TESTS AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(package_test_dir ${PROJECT_BINARY_DIR}/package-test)
  set(package_root ${package_test_dir}/root)
  add_test(NAME PackageBuildsAndUnpacks
           COMMAND ${packaging_dir}/build-and-unpack.sh ${PROJECT_BINARY_DIR} ${package_test_dir})
  set_tests_properties(PackageBuildsAndUnpacks PROPERTIES FIXTURES_SETUP kestrane_package LABELS package TIMEOUT 300)

  add_test(NAME PackageDesktopEntryIsValid
           COMMAND desktop-file-validate ${package_root}/usr/share/applications/kestrane.desktop)
  add_test(NAME PackageMetainfoIsValid
           COMMAND appstreamcli validate --no-net ${package_root}/usr/share/metainfo/io.github.kestrane.Kestrane.metainfo.xml)
  # Exits 0 and names the version; bounded, since a program that opened its
  # window instead would never end.
  add_test(NAME PackagedProgramReportsItsVersion
           COMMAND sh -c "out=$(QT_QPA_PLATFORM=offscreen timeout 15 \"$0/usr/bin/kestrane\" --version) || exit 1; echo \"$out\"; case \"$out\" in *${PROJECT_VERSION}*) ;; *) exit 1 ;; esac"
                   ${package_root})
  set_tests_properties(PackageDesktopEntryIsValid PackageMetainfoIsValid PackagedProgramReportsItsVersion
                       PROPERTIES FIXTURES_REQUIRED kestrane_package LABELS package TIMEOUT 60)
endif()
