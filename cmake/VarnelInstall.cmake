# The installed layout and the Debian package.
#
# `cmake --install build --prefix <folder>` lays out the application bundle (App/CMakeLists.txt) in
# `<folder>/${VARNEL_BUNDLE_DIR}`. The privileged helpers are the component "helpers", left out of
# that default installation: they belong in root's folders, never in a bundle the user can write.
# The package (`cpack -G DEB` in a build folder configured with -DVARNEL_PACKAGE=ON) holds both:
#
#   ${VARNEL_BUNDLE_DIR}/             VarnelZuvuz, Info.json, notices
#   <libexecdir>/varnel/              VarnelHelper, VarnelEnergyHelper, varnel-energy-sampler
#   lib/systemd/system/               the helpers' sockets and services, started from <libexecdir>/varnel
#   /etc/varnel/fan-control.json      the fan drivers that may be driven (applesmc)
#   /etc/varnel/helper.json           the fan helper's configuration: the application it serves
#   /etc/varnel/energy-helper.json    the energy helper's configuration, likewise
include(GNUInstallDirs)

set(varnel_helper_dir "${CMAKE_INSTALL_LIBEXECDIR}/varnel")
set(varnel_full_helper_dir "${CMAKE_INSTALL_FULL_LIBEXECDIR}/varnel")
cmake_path(ABSOLUTE_PATH VARNEL_BUNDLE_DIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
           OUTPUT_VARIABLE varnel_full_bundle_dir)
cmake_path(IS_PREFIX varnel_full_bundle_dir "${varnel_full_helper_dir}" NORMALIZE varnel_helpers_in_bundle)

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
  install(TARGETS VarnelHelper VarnelEnergyHelper varnel-energy-sampler RUNTIME DESTINATION "${varnel_helper_dir}"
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
  install(FILES "${PROJECT_SOURCE_DIR}/Resources/Helper/fan-control.json" "${varnel_units_dir}/helper.json"
                "${varnel_units_dir}/energy-helper.json"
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
  if(VARNEL_SERVICE_CONTACT STREQUAL "")
    set(CPACK_PACKAGE_CONTACT "Varnel Zuvuz maintainers")
  else()
    set(CPACK_PACKAGE_CONTACT "Varnel Zuvuz maintainers <${VARNEL_SERVICE_CONTACT}>")
  endif()
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "System monitor in the desktop's panel, with fan control and exact power")
  set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # One package of both components: the bundle and the helpers.
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL Unspecified helpers)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  include(CPack)

  # The package's own check, in the package's build folder (which builds no other test).
  enable_testing()
  add_test(NAME Package.HelpersUnitsAndConfigurationAsRootOwnsThem
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-package ${CMAKE_BINARY_DIR} ${CMAKE_INSTALL_PREFIX}
                   ${VARNEL_BUNDLE_DIR} ${CMAKE_INSTALL_LIBEXECDIR})
  set_tests_properties(Package.HelpersUnitsAndConfigurationAsRootOwnsThem
                       PROPERTIES RUN_SERIAL TRUE TIMEOUT 600 SKIP_RETURN_CODE 77)
endif()
