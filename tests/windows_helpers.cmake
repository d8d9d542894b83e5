# The Windows platform layer's own tests, in a binary that links only the platform layer and
# src/lib (so it builds in a few minutes), and the small programs they start as other processes.
file(GLOB BRYL_WINDOWS_TESTS CONFIGURE_DEPENDS windows/*.cpp)
file(GLOB BRYL_WINDOWS_PLATFORM CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/windows/*.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/common/*.cpp)
list(APPEND BRYL_WINDOWS_PLATFORM ${CMAKE_SOURCE_DIR}/src/lib/app_error.cpp
  ${CMAKE_SOURCE_DIR}/src/lib/text.cpp ${CMAKE_SOURCE_DIR}/src/lib/text_codec.cpp)
add_executable(bryl_windows_platform_tests ${BRYL_WINDOWS_TESTS} ${BRYL_WINDOWS_PLATFORM}
  unit/cipher_vectors_test.cpp support/test_support_windows.cpp)
target_include_directories(bryl_windows_platform_tests PRIVATE . ${CMAKE_SOURCE_DIR}/src
  ${CMAKE_BINARY_DIR}/generated)
target_compile_options(bryl_windows_platform_tests PRIVATE ${BRYL_WARNINGS})
target_link_libraries(bryl_windows_platform_tests PRIVATE ${BRYL_PLATFORM_LIBS}
  nlohmann_json::nlohmann_json GTest::gtest_main)
target_compile_definitions(bryl_windows_platform_tests PRIVATE
  BRYL_INVOKE_PATH="$<TARGET_FILE:bryl-invoke>"
  BRYL_HOLD_FILE_PATH="$<TARGET_FILE:bryl-hold-file>"
  BRYL_RECORD_COMMAND_LINE_PATH="$<TARGET_FILE:bryl-record-command-line>"
  BRYL_START_REPLACE_SCRIPT_PATH="$<TARGET_FILE:bryl-start-replace-script>")
# One at a time: the serial tests share the suite's one COM9/COM10 pair, and a frame written by
# one would reach another's reads.
gtest_discover_tests(bryl_windows_platform_tests TEST_PREFIX "windows." DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 RESOURCE_LOCK wine-com-pair)

foreach(helper hold_file record_command_line)
  string(REPLACE "_" "-" program bryl-${helper})
  add_executable(${program} windows/helpers/${helper}.cpp)
  target_compile_options(${program} PRIVATE ${BRYL_WARNINGS})
  target_link_options(${program} PRIVATE -municode)
  add_dependencies(bryl_windows_platform_tests ${program})
endforeach()
# It takes the lock between stations with the program's own code.
target_sources(bryl-hold-file PRIVATE ${CMAKE_SOURCE_DIR}/src/platform/windows/file_lock.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/common/locked_file.cpp)
target_include_directories(bryl-hold-file PRIVATE ${CMAKE_SOURCE_DIR}/src)

# The station's last step before an update, as a program of its own that ends at once.
add_executable(bryl-start-replace-script windows/helpers/start_replace_script.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/windows/replace_script.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/windows/create_process.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/windows/win32_text.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/common/replace_script_text.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/common/os_error_text.cpp ${CMAKE_SOURCE_DIR}/src/lib/app_error.cpp
  ${CMAKE_SOURCE_DIR}/src/lib/text.cpp ${CMAKE_SOURCE_DIR}/src/lib/text_codec.cpp)
target_include_directories(bryl-start-replace-script PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(bryl-start-replace-script PRIVATE ${BRYL_WARNINGS})
target_link_options(bryl-start-replace-script PRIVATE -municode)
add_dependencies(bryl_windows_platform_tests bryl-start-replace-script)
