# NAMEFIT.COM and NAMEFITX.COM in <build>/dos, when g++ can target 16-bit x86
# and ld knows elf_i386; build.mk beside this file holds the flags.
# $(MAKE) lets the DOS build share the jobs of the make that runs it.
# Where they cannot be built, <build>/dos-skipped.txt says why in one line,
# which `make` and `make dist` print.
set(NAMEFIT_DOS_SKIPPED ${CMAKE_BINARY_DIR}/dos-skipped.txt)
execute_process(COMMAND sh -c "echo 'int x;' | g++ -m16 -x c++ -c -o /dev/null -"
  RESULT_VARIABLE NAMEFIT_NO_M16 OUTPUT_QUIET ERROR_QUIET)
execute_process(COMMAND sh -c "ld -V | grep -q elf_i386"
  RESULT_VARIABLE NAMEFIT_NO_ELF_I386 OUTPUT_QUIET ERROR_QUIET)
set(NAMEFIT_DOS_MISSING "")
if(NOT NAMEFIT_NO_M16 EQUAL 0)
  list(APPEND NAMEFIT_DOS_MISSING "g++ cannot compile with -m16")
endif()
if(NOT NAMEFIT_NO_ELF_I386 EQUAL 0)
  list(APPEND NAMEFIT_DOS_MISSING "ld cannot link elf_i386")
endif()
if(NOT CMAKE_GENERATOR MATCHES "Unix Makefiles")
  list(APPEND NAMEFIT_DOS_MISSING "the generator is ${CMAKE_GENERATOR}, not Unix Makefiles")
endif()

if(NAMEFIT_DOS_MISSING STREQUAL "")
  file(REMOVE ${NAMEFIT_DOS_SKIPPED})
  set(NAMEFIT_DOS_DIR ${CMAKE_BINARY_DIR}/dos)
  add_custom_target(namefit_dos ALL
    COMMAND $(MAKE) -s -f ${CMAKE_SOURCE_DIR}/platform/dos/build.mk OUT=${NAMEFIT_DOS_DIR}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "DOS programs in ${NAMEFIT_DOS_DIR}"
    VERBATIM)
else()
  list(JOIN NAMEFIT_DOS_MISSING ", " NAMEFIT_DOS_MISSING)
  set(NAMEFIT_DOS_LINE "DOS programs skipped: ${NAMEFIT_DOS_MISSING}")
  file(WRITE ${NAMEFIT_DOS_SKIPPED} "${NAMEFIT_DOS_LINE}\n")
  message(STATUS "${NAMEFIT_DOS_LINE}")
endif()
