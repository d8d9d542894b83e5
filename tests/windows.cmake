# The test binaries of the Windows edition, run under wine. Suites that drive POSIX processes or
# the Linux-only stand-ins (the SQL Server stand-in in a private mount namespace, the PLC stand-in
# on a socat pseudo-terminal pair, the code-reader stand-in on POSIX sockets) are not built here;
# each is listed as a test that skips with its reason. tests/windows holds the Windows side's own
# (see windows_helpers.cmake).
set(BRYL_TEST_SUPPORT support/test_support_windows.cpp)

set(BRYL_POSIX_UNIT_TESTS app_commands_test atomic_file_test record_publish_test record_open_checks_test
  record_append_failures_test
  record_file_writes_test
  share_file_lock_stations_test
  serial_link_test
  sql_client_files_test
  replace_file_test)
set(BRYL_LINUX_EDITION_TESTS linux_setup_test linux_share_test)
set(BRYL_LINUX_ONLY_CASES "")
# Windows has LOCALAPPDATA only; the platform tests check that it is still required there.
list(REMOVE_ITEM BRYL_UNIT_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/unit/local_app_data_linux_test.cpp)
string(APPEND BRYL_LINUX_ONLY_CASES
  "LINUX_ONLY(local_app_data_linux_test, \"it checks the Linux edition's fallbacks for a missing LOCALAPPDATA\")\n")
# The Windows edition names a PC by its variables alone; its table is in settings_folders_test.
list(REMOVE_ITEM BRYL_UNIT_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/unit/pc_name_linux_test.cpp)
string(APPEND BRYL_LINUX_ONLY_CASES
  "LINUX_ONLY(pc_name_linux_test, \"it checks the Linux edition's host name, set in a UTS namespace\")\n")
# It checks the page's CSP hashes with OpenSSL, which MinGW does not have.
list(REMOVE_ITEM BRYL_UNIT_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/unit/page_assets_test.cpp)
string(APPEND BRYL_LINUX_ONLY_CASES
  "LINUX_ONLY(page_assets_test, \"it hashes the page with OpenSSL; both editions compile the same page data\")\n")
# The include rule is a property of the source tree, read once by the Linux build.
list(REMOVE_ITEM BRYL_UNIT_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/unit/include_direction_test.cpp)
string(APPEND BRYL_LINUX_ONLY_CASES
  "LINUX_ONLY(include_direction_test, \"it reads the source tree, the same for both editions\")\n")
# The Windows start of the label program is checked by the platform tests, with a recorder
# installed as bartend.exe.
list(REMOVE_ITEM BRYL_UNIT_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/unit/print_routes_test.cpp)
string(APPEND BRYL_LINUX_ONLY_CASES
  "LINUX_ONLY(print_routes_test, \"it starts the POSIX label-program stand-in; the Windows start is a platform test\")\n")
foreach(name ${BRYL_POSIX_UNIT_TESTS})
  list(REMOVE_ITEM BRYL_UNIT_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/unit/${name}.cpp)
  string(APPEND BRYL_LINUX_ONLY_CASES
    "LINUX_ONLY(${name}, \"it uses POSIX calls (processes, termios, localtime_r)\")\n")
endforeach()
foreach(name ${BRYL_LINUX_EDITION_TESTS})
  list(REMOVE_ITEM BRYL_UNIT_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/unit/${name}.cpp)
  string(APPEND BRYL_LINUX_ONLY_CASES
    "LINUX_ONLY(${name}, \"it checks the Linux edition's set-up, which Windows answers with fixed texts\")\n")
endforeach()

set(BRYL_INTEGRATION_PORTABLE records_commands_test step_file_commands_test
  program_files_commands_test)
foreach(file ${BRYL_INTEGRATION_TESTS})
  get_filename_component(name ${file} NAME_WE)
  if(name IN_LIST BRYL_INTEGRATION_PORTABLE)
    continue()
  endif()
  list(REMOVE_ITEM BRYL_INTEGRATION_TESTS ${file})
  file(READ ${file} text)
  if(text MATCHES "plc_standin.h")
    set(why "it needs the PLC stand-in on a socat pseudo-terminal pair")
  elseif(text MATCHES "keyence")
    set(why "it needs the code-reader stand-in, built on POSIX sockets")
  else()
    set(why "it needs the SQL Server stand-in, which runs on Linux only")
  endif()
  string(APPEND BRYL_LINUX_ONLY_CASES "LINUX_ONLY(${name}, \"${why}\")\n")
endforeach()

set(BRYL_LINUX_ONLY_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/linux_only_suites.cpp)
file(CONFIGURE OUTPUT ${BRYL_LINUX_ONLY_SOURCE} CONTENT
"// Made by tests/windows.cmake: the suites the Windows edition does not run, and why.
#include <gtest/gtest.h>

#define LINUX_ONLY(name, why) \\
  TEST(LinuxOnly, name) { GTEST_SKIP() << \"expected: not run under wine: \" why; }

${BRYL_LINUX_ONLY_CASES}")
list(APPEND BRYL_UNIT_TESTS ${BRYL_LINUX_ONLY_SOURCE})

# Wine is started by the suite script, so the tests are listed when CTest runs, not at build time.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
