# Runs the cross-built Windows programs under Wine. CTest starts every test
# (and GoogleTest's discovery) through CMAKE_CROSSCOMPILING_EMULATOR, which
# here is Wine with a prefix of this build's own: no prior WINEPREFIX, no
# display and no dialogs needed, nothing written outside the build tree.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  return()  # chosen by whoever configured the build
endif()
find_program(VRK_WINE NAMES wine wine64)
find_program(VRK_WINESERVER NAMES wineserver wineserver64 PATHS /usr/lib/wine /usr/lib64/wine)
if(NOT VRK_WINE OR NOT VRK_WINESERVER)
  message(WARNING "Wine was not found: the Windows tests cannot run on this machine")
  return()
endif()

set(VRK_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
# mscoree and mshtml off: no offer to install Mono or Gecko; no menu entries.
# C.UTF-8: Wine writes file names to disk as UTF-8 (under plain C it cannot
# write non-ASCII names at all), and the OEM code page is 437, which the
# tests' name lists are written in.
set(vrk_wine_environment
    ${CMAKE_COMMAND} -E env WINEPREFIX=${VRK_WINEPREFIX} WINEDEBUG=-all LC_ALL=C.UTF-8
    WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=d)
set(CMAKE_CROSSCOMPILING_EMULATOR ${vrk_wine_environment} ${VRK_WINE})

# Creating the prefix takes several seconds, too long for the first test
# to absorb, so the build does it once.
set(vrk_wine_session ${CMAKE_CURRENT_LIST_DIR}/wine-session.sh)
set(vrk_wine_stamp ${PROJECT_BINARY_DIR}/wineprefix.stamp)
add_custom_command(
  OUTPUT ${vrk_wine_stamp}
  COMMAND ${vrk_wine_environment} sh ${vrk_wine_session} prepare ${VRK_WINE} ${VRK_WINESERVER}
  COMMAND ${CMAKE_COMMAND} -E touch ${vrk_wine_stamp}
  COMMENT "Preparing the Wine prefix for the Windows tests"
  VERBATIM)
add_custom_target(vrk_wine_prefix ALL DEPENDS ${vrk_wine_stamp})

# Adds the tests that start and stop the Wine session (cmake/wine-session.sh)
# and sets out_var to the properties that make a test run inside it.
function(vrk_add_wine_session out_var)
  foreach(action start stop)
    add_test(NAME wine_session_${action}
             COMMAND ${vrk_wine_environment} sh ${vrk_wine_session} ${action} ${VRK_WINE}
                     ${VRK_WINESERVER})
  endforeach()
  set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP vrk_wine_session)
  set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP vrk_wine_session)
  set(${out_var} FIXTURES_REQUIRED vrk_wine_session PARENT_SCOPE)
endfunction()
