# CLI11 and nlohmann-json, both header-only, as the targets vrk_cli11 and
# vrk_json. A native build uses the installed packages (Debian: libcli11-dev,
# nlohmann-json3-dev). A cross build must not search the build machine's
# include directory, which holds headers for another system: the two
# libraries' folders alone are copied into the build tree at configure time,
# and only that copy is put on the include path (as GoogleTest's sources
# are built for it instead of using the installed library).
add_library(vrk_cli11 INTERFACE)
add_library(vrk_json INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(VRK_CLI11_INCLUDE_DIR /usr/include CACHE PATH "Folder holding CLI11's CLI/ headers")
  set(VRK_JSON_INCLUDE_DIR /usr/include CACHE PATH "Folder holding nlohmann-json's nlohmann/ headers")
  set(copied ${PROJECT_BINARY_DIR}/header-libraries)
  foreach(folder IN ITEMS ${VRK_CLI11_INCLUDE_DIR}/CLI ${VRK_JSON_INCLUDE_DIR}/nlohmann)
    if(NOT EXISTS ${folder})
      message(FATAL_ERROR "${folder} was not found: install libcli11-dev and nlohmann-json3-dev, "
                          "or set VRK_CLI11_INCLUDE_DIR and VRK_JSON_INCLUDE_DIR")
    endif()
    file(COPY ${folder} DESTINATION ${copied})
  endforeach()
  # SYSTEM: the libraries' own warnings are not ours to fix.
  target_include_directories(vrk_cli11 SYSTEM INTERFACE ${copied})
  target_include_directories(vrk_json SYSTEM INTERFACE ${copied})
else()
  find_package(CLI11 CONFIG REQUIRED)
  find_package(nlohmann_json CONFIG REQUIRED)
  target_link_libraries(vrk_cli11 INTERFACE CLI11::CLI11)
  target_link_libraries(vrk_json INTERFACE nlohmann_json::nlohmann_json)
endif()
