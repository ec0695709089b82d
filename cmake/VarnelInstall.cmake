# The installed layout and the Debian package.
#
# `cmake --install build --prefix <folder>` lays out the application bundle (App/CMakeLists.txt) in
# `<folder>/${VARNEL_BUNDLE_DIR}`. The privileged helpers are the component "helpers", left out of
# that default installation: they belong in root's folders, never in a bundle the user can write.
# The package (`cpack -G DEB` in a build folder configured with -DVARNEL_PACKAGE=ON) holds both:
#
#   ${VARNEL_BUNDLE_DIR}/             VarnelZuvuz, Info.json, notices, Weather.resources/cities.lzfse
#   bin/VarnelZuvuz                   a link to the bundle's program
#   bin/varnel-sample, -render, -sensors   the tools
#   share/applications/, share/icons/hicolor/   the desktop entry and the icon
#   share/man/man1/, share/doc/varnel-zuvuz/    the manual pages, README and notices
#   <libexecdir>/varnel/              VarnelHelper, VarnelEnergyHelper, varnel-energy-sampler,
#                                     varnel-services (the helpers' supervisor where systemd is not PID 1)
#   lib/systemd/system/               the helpers' sockets and services, started from <libexecdir>/varnel
#   /etc/varnel/fan-control.json      the fan drivers that may be driven (applesmc)
#   /etc/varnel/helper.json           the fan helper's configuration: the application it serves
#   /etc/varnel/energy-helper.json    the energy helper's configuration, likewise
#   /etc/varnel/services.json         varnel-services' configuration: both helpers as installed
include(GNUInstallDirs)

set(varnel_helper_dir "${CMAKE_INSTALL_LIBEXECDIR}/varnel")
set(varnel_full_helper_dir "${CMAKE_INSTALL_FULL_LIBEXECDIR}/varnel")
cmake_path(ABSOLUTE_PATH VARNEL_BUNDLE_DIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
           OUTPUT_VARIABLE varnel_full_bundle_dir)
cmake_path(IS_PREFIX varnel_full_bundle_dir "${varnel_full_helper_dir}" NORMALIZE varnel_helpers_in_bundle)

# The weather's city table beside the program, where the city search reads it.
if(TARGET varnel_city_table)
  get_target_property(varnel_city_table_file varnel_city_table VARNEL_TABLE)
  install(FILES "${varnel_city_table_file}" DESTINATION "${VARNEL_BUNDLE_DIR}/Weather.resources")
endif()

# Installed as a Linux program (the bundle in a folder of its own under the prefix, as packaged),
# it is found by the desktop's menu: a link in bin/, the desktop entry, the icon (drawn by
# scripts/draw-icon) and the documentation. A bundle that is the prefix itself gets none of them.
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE varnel_full_prefix)
string(REGEX REPLACE "/+$" "" varnel_full_prefix "${varnel_full_prefix}")
string(REGEX REPLACE "/+$" "" varnel_bundle_no_slash "${varnel_full_bundle_dir}")
if(NOT varnel_bundle_no_slash STREQUAL varnel_full_prefix)
  cmake_path(RELATIVE_PATH varnel_full_bundle_dir BASE_DIRECTORY "${CMAKE_INSTALL_FULL_BINDIR}" OUTPUT_VARIABLE
             varnel_bundle_from_bin)
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/installed-bin" "${CMAKE_BINARY_DIR}/installed-man")
  file(CREATE_LINK "${varnel_bundle_from_bin}/VarnelZuvuz" "${CMAKE_BINARY_DIR}/installed-bin/VarnelZuvuz" SYMBOLIC)
  install(FILES "${CMAKE_BINARY_DIR}/installed-bin/VarnelZuvuz" DESTINATION "${CMAKE_INSTALL_BINDIR}")
  install(FILES "${PROJECT_SOURCE_DIR}/Resources/Desktop/com.ostrand.VarnelZuvuz.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  foreach(size 16 24 32 48 64 128 256)
    install(FILES "${PROJECT_SOURCE_DIR}/Resources/Desktop/icons/${size}.png"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps" RENAME com.ostrand.VarnelZuvuz.png)
  endforeach()
  install(FILES "${PROJECT_SOURCE_DIR}/Resources/Desktop/icons/scalable.svg"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" RENAME com.ostrand.VarnelZuvuz.svg)
  install(FILES "${PROJECT_SOURCE_DIR}/README.md"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/varnel-zuvuz")
  # The tools beside it, and the manual pages, compressed as Debian's policy asks.
  set(varnel_manual_pages VarnelZuvuz)
  if(TARGET varnel-sample)
    install(TARGETS varnel-sample varnel-render varnel-sensors RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    list(APPEND varnel_manual_pages varnel-sample varnel-render varnel-sensors)
  endif()
  foreach(page ${varnel_manual_pages})
    set(source "${PROJECT_SOURCE_DIR}/Resources/Manual/${page}.1")
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
    execute_process(COMMAND gzip -9nc "${source}" OUTPUT_FILE "${CMAKE_BINARY_DIR}/installed-man/${page}.1.gz"
                    COMMAND_ERROR_IS_FATAL ANY)
    install(FILES "${CMAKE_BINARY_DIR}/installed-man/${page}.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  endforeach()
endif()


# Root-owned, written by root alone: the helpers' trusted-file rule holds for what the package installs.
set(varnel_program_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(varnel_file_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

if(varnel_helpers_in_bundle)
  # Only a package may install the helpers; a bundle that holds their folder is refused there.
  if(VARNEL_PACKAGE)
    message(FATAL_ERROR "The helpers' folder ${varnel_full_helper_dir} lies in the bundle ${varnel_full_bundle_dir}, "
                        "which its user can write: set VARNEL_BUNDLE_DIR to a folder of its own")
  endif()
else()
  set(varnel_helpers VarnelHelper VarnelEnergyHelper varnel-energy-sampler)
  if(TARGET varnel-services)
    list(APPEND varnel_helpers varnel-services)
  endif()
  install(TARGETS ${varnel_helpers} RUNTIME DESTINATION "${varnel_helper_dir}"
          PERMISSIONS ${varnel_program_permissions} COMPONENT helpers EXCLUDE_FROM_ALL)

  # The units name the helpers where this build installs them.
  set(varnel_units_dir "${CMAKE_BINARY_DIR}/installed-units")
  foreach(unit Helper/com.ostrand.VarnelZuvuz.helper.socket Helper/com.ostrand.VarnelZuvuz.helper.service
               EnergyHelper/com.ostrand.VarnelZuvuz.energy.socket EnergyHelper/com.ostrand.VarnelZuvuz.energy.service)
    file(READ "${PROJECT_SOURCE_DIR}/Resources/${unit}" text)
    string(REPLACE "/usr/libexec/varnel-zuvuz" "${varnel_full_helper_dir}" text "${text}")
    get_filename_component(name "${unit}" NAME)
    file(CONFIGURE OUTPUT "${varnel_units_dir}/${name}" CONTENT "${text}" @ONLY)
    install(FILES "${varnel_units_dir}/${name}" DESTINATION lib/systemd/system
            PERMISSIONS ${varnel_file_permissions} COMPONENT helpers EXCLUDE_FROM_ALL)
  endforeach()

  # What each helper serves: the installed application.
  set(varnel_application "${varnel_full_bundle_dir}/VarnelZuvuz")
  file(CONFIGURE OUTPUT "${varnel_units_dir}/helper.json" CONTENT "{\"application\": \"${varnel_application}\"}\n")
  file(CONFIGURE OUTPUT "${varnel_units_dir}/energy-helper.json"
       CONTENT "{\"application\": \"${varnel_application}\", \"sampler\": \"${varnel_full_helper_dir}/varnel-energy-sampler\"}\n")
  # varnel-services, where systemd does not run, starts both helpers as their units would.
  set(helper_socket "/run/varnel/com.ostrand.VarnelZuvuz.helper.sock")
  set(energy_socket "/run/varnel/com.ostrand.VarnelZuvuz.energy.sock")
  file(CONFIGURE OUTPUT "${varnel_units_dir}/services.json" @ONLY CONTENT [=[
{"application": "@varnel_application@", "registry": "/var/lib/varnel/services.json",
 "services": [
  {"name": "com.ostrand.VarnelZuvuz.helper", "socket": "@helper_socket@",
   "executable": "@varnel_full_helper_dir@/VarnelHelper", "arguments": ["/etc/varnel/helper.json"],
   "log": "/var/log/varnel/helper.log",
   "afterEnd": ["@varnel_full_helper_dir@/VarnelHelper", "--restore-automatic", "/etc/varnel/helper.json"],
   "oomScoreAdjust": -900},
  {"name": "com.ostrand.VarnelZuvuz.energy", "socket": "@energy_socket@",
   "executable": "@varnel_full_helper_dir@/VarnelEnergyHelper", "arguments": ["/etc/varnel/energy-helper.json"],
   "log": "/var/log/varnel/energy-helper.log"}]}
]=])
  install(FILES "${PROJECT_SOURCE_DIR}/Resources/Helper/fan-control.json" "${varnel_units_dir}/helper.json"
                "${varnel_units_dir}/energy-helper.json" "${varnel_units_dir}/services.json"
          DESTINATION /etc/varnel PERMISSIONS ${varnel_file_permissions} COMPONENT helpers EXCLUDE_FROM_ALL)
endif()

if(VARNEL_PACKAGE)
  if(NOT VARNEL_UPDATE_FEED STREQUAL "" OR NOT VARNEL_UPDATE_PUBLIC_KEY STREQUAL "")
    message(FATAL_ERROR "The Debian package carries no update feed: the package manager brings its updates")
  endif()
  if(VARNEL_TEST_HOOKS)
    message(FATAL_ERROR "The Debian package is built without the tests' hooks: -DVARNEL_TESTS=OFF")
  endif()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME varnel-zuvuz)
  set(CPACK_PACKAGE_VENDOR "Ostrand")
  # The distributor's contact (required of a package, see the top CMakeLists.txt).
  set(CPACK_PACKAGE_CONTACT "Varnel Zuvuz maintainers <${VARNEL_SERVICE_CONTACT}>")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "System monitor in the desktop's panel, with fan control and exact power")
  set(CPACK_PACKAGE_DESCRIPTION
      "CPU, memory, network, disks, battery, hardware sensors and weather as status\nitems in the desktop's panel, with history kept on disk. Two helpers started\nby systemd on demand drive the fans and read the energy counters.")
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # One package of both components: the bundle and the helpers.
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL Unspecified helpers)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The maintainer scripts register the helpers and take them away again; /etc/varnel's files
  # are the administrator's (kept on removal, gone on purge).
  set(varnel_control_dir "${CMAKE_BINARY_DIR}/package-control")
  set(VARNEL_HELPER_DIR "${varnel_full_helper_dir}")
  set(VARNEL_RUN_DIR "/run/varnel")
  foreach(script postinst prerm postrm)
    configure_file("${PROJECT_SOURCE_DIR}/Resources/Debian/${script}.in" "${varnel_control_dir}/${script}" @ONLY
                   FILE_PERMISSIONS ${varnel_program_permissions})
  endforeach()
  file(CONFIGURE OUTPUT "${varnel_control_dir}/conffiles"
       CONTENT "/etc/varnel/fan-control.json\n/etc/varnel/helper.json\n/etc/varnel/energy-helper.json\n/etc/varnel/services.json\n")
  # Debian's documentation of the package: the copyright note and a changelog of this version.
  string(TIMESTAMP varnel_package_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(CONFIGURE OUTPUT "${varnel_control_dir}/changelog"
       CONTENT "varnel-zuvuz (${PROJECT_VERSION}) stable; urgency=medium\n\n  * Version ${PROJECT_VERSION}.\n\n -- ${CPACK_PACKAGE_CONTACT}  ${varnel_package_date}\n")
  execute_process(COMMAND gzip -9nc "${varnel_control_dir}/changelog" OUTPUT_FILE "${varnel_control_dir}/changelog.gz"
                  COMMAND_ERROR_IS_FATAL ANY)
  install(FILES "${PROJECT_SOURCE_DIR}/Resources/Debian/copyright" "${varnel_control_dir}/changelog.gz"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/varnel-zuvuz")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${varnel_control_dir}/postinst" "${varnel_control_dir}/prerm"
                                         "${varnel_control_dir}/postrm" "${varnel_control_dir}/conffiles")
  include(CPack)

  # The package's own check, in the package's build folder (which builds no other test).
  enable_testing()
  add_test(NAME Package.HelpersUnitsAndConfigurationAsRootOwnsThem
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-package ${CMAKE_BINARY_DIR} ${CMAKE_INSTALL_PREFIX}
                   ${VARNEL_BUNDLE_DIR} ${CMAKE_INSTALL_LIBEXECDIR})
  set_tests_properties(Package.HelpersUnitsAndConfigurationAsRootOwnsThem
                       PROPERTIES RUN_SERIAL TRUE TIMEOUT 600 SKIP_RETURN_CODE 77)
  # Installed, started, removed and purged in a clean Debian 12 root (made from the mirror).
  add_test(NAME Package.InstallsRunsAndPurgesInCleanDebianRoot
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-package-install ${CMAKE_BINARY_DIR})
  set_tests_properties(Package.InstallsRunsAndPurgesInCleanDebianRoot
                       PROPERTIES RUN_SERIAL TRUE TIMEOUT 1800 SKIP_RETURN_CODE 77)
endif()
