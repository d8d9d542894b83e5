# Small Windows programs the Windows tests start as other processes.
foreach(helper hold_file record_command_line)
  string(REPLACE "_" "-" program bryl-${helper})
  add_executable(${program} windows/helpers/${helper}.cpp)
  target_compile_options(${program} PRIVATE ${BRYL_WARNINGS})
  target_link_options(${program} PRIVATE -municode)
  add_dependencies(bryl_unit_tests ${program})
endforeach()
target_compile_definitions(bryl_unit_tests PRIVATE
  BRYL_HOLD_FILE_PATH="$<TARGET_FILE:bryl-hold-file>"
  BRYL_RECORD_COMMAND_LINE_PATH="$<TARGET_FILE:bryl-record-command-line>")
