# The desktop shell: the page built by Vite and embedded Brotli-compressed, the app/ data, and
# the WebKitGTK window backend.
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
find_program(BRYL_NPM npm REQUIRED)

add_executable(bryl-embed-assets tools/embed_assets.cpp)
target_compile_options(bryl-embed-assets PRIVATE ${BRYL_WARNINGS})
target_link_libraries(bryl-embed-assets PRIVATE PkgConfig::BROTLI OpenSSL::Crypto)

set(BRYL_FRONTEND ${CMAKE_SOURCE_DIR}/frontend)
set(BRYL_GENERATED ${CMAKE_BINARY_DIR}/generated)
# Each build tree gets its own page output, so trees built side by side never share one.
set(BRYL_PAGE_DIST ${CMAKE_BINARY_DIR}/page-dist)
file(GLOB_RECURSE BRYL_PAGE_INPUTS CONFIGURE_DEPENDS
  ${BRYL_FRONTEND}/src/* ${BRYL_FRONTEND}/public/*)
list(APPEND BRYL_PAGE_INPUTS ${BRYL_FRONTEND}/index.html ${BRYL_FRONTEND}/package.json
  ${BRYL_FRONTEND}/package-lock.json ${BRYL_FRONTEND}/vite.config.ts
  ${BRYL_FRONTEND}/tsconfig.json)

add_custom_command(
  OUTPUT ${BRYL_GENERATED}/page_assets_data.cpp
  COMMAND ${BRYL_NPM} run --silent build -- --outDir ${BRYL_PAGE_DIST} --emptyOutDir
          --logLevel warn
  COMMAND bryl-embed-assets page ${BRYL_PAGE_DIST} ${BRYL_GENERATED}/page_assets_data.cpp
  WORKING_DIRECTORY ${BRYL_FRONTEND}
  DEPENDS ${BRYL_PAGE_INPUTS} bryl-embed-assets
  COMMENT "Building the page and embedding it"
  VERBATIM)

set(BRYL_APP_INPUTS ${CMAKE_SOURCE_DIR}/app/permissions/catalog.json
  ${CMAKE_SOURCE_DIR}/app/permissions/capability.json
  ${CMAKE_SOURCE_DIR}/app/icons/window_icon_32.txt)
add_custom_command(
  OUTPUT ${BRYL_GENERATED}/app_data.cpp
  COMMAND bryl-embed-assets app ${BRYL_APP_INPUTS} ${BRYL_GENERATED}/app_data.cpp
  DEPENDS ${BRYL_APP_INPUTS} bryl-embed-assets
  COMMENT "Embedding the application data"
  VERBATIM)

target_sources(bryl_core PRIVATE ${BRYL_GENERATED}/page_assets_data.cpp
  ${BRYL_GENERATED}/app_data.cpp)
set_source_files_properties(${BRYL_GENERATED}/page_assets_data.cpp ${BRYL_GENERATED}/app_data.cpp
  PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
target_link_libraries(bryl_core PUBLIC PkgConfig::BROTLI)

file(GLOB BRYL_WINDOW_SOURCES CONFIGURE_DEPENDS src/shell/webkitgtk/*.cpp)
add_library(bryl_window STATIC ${BRYL_WINDOW_SOURCES})
target_compile_options(bryl_window PRIVATE ${BRYL_WARNINGS})
target_link_libraries(bryl_window PUBLIC bryl_core PkgConfig::WEBKITGTK)

if(NOT DEFINED BUILD_TESTING OR BUILD_TESTING)
  # A program of the real shell and page with a few commands of its own, for the window tests
  # and benchmarks while they need no other part of the program.
  add_executable(bryl-shell-entry tests/e2e/shell_entry.cpp)
  target_compile_options(bryl-shell-entry PRIVATE ${BRYL_WARNINGS})
  target_link_libraries(bryl-shell-entry PRIVATE bryl_window)

  # The station program with a quick database watchdog and a scriptable Linux set-up, for the
  # window tests.
  add_executable(bryl-station-test-entry tests/e2e/station_entry.cpp tests/e2e/scripted_setup.cpp)
  target_include_directories(bryl-station-test-entry PRIVATE tests)
  target_compile_options(bryl-station-test-entry PRIVATE ${BRYL_WARNINGS})
  target_link_libraries(bryl-station-test-entry PRIVATE bryl_window)

  # The station program answering that label printing is supported, for the whole-print test.
  add_executable(bryl-print-test-entry tests/e2e/print_entry.cpp)
  target_compile_options(bryl-print-test-entry PRIVATE ${BRYL_WARNINGS})
  target_link_libraries(bryl-print-test-entry PRIVATE bryl_window)

  # Both of the above at once, for the whole-line test: printing supported, quick watchdog.
  add_executable(bryl-line-test-entry tests/e2e/line_entry.cpp)
  target_compile_options(bryl-line-test-entry PRIVATE ${BRYL_WARNINGS})
  target_link_libraries(bryl-line-test-entry PRIVATE bryl_window)

  pkg_check_modules(XTEST IMPORTED_TARGET x11 xtst)
  if(XTEST_FOUND)
    add_executable(bryl-x11-input tests/e2e/x11_input.c)
    target_link_libraries(bryl-x11-input PRIVATE PkgConfig::XTEST)
  endif()

  add_executable(bryl-bare-window bench/window/bare_window.cpp)
  target_compile_options(bryl-bare-window PRIVATE ${BRYL_WARNINGS})
  target_link_libraries(bryl-bare-window PRIVATE PkgConfig::WEBKITGTK)
endif()
