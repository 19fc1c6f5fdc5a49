# NAMEFIT.COM and NAMEFITX.COM in <build>/dos, when g++ can target 16-bit x86
# and ld knows elf_i386; build.mk beside this file holds the flags.
# $(MAKE) lets the DOS build share the jobs of the make that runs it.
execute_process(
  COMMAND sh -c "echo 'int x;' | g++ -m16 -x c++ -c -o /dev/null - && ld -V | grep -q elf_i386"
  RESULT_VARIABLE NAMEFIT_NO_DOS_TOOLS OUTPUT_QUIET ERROR_QUIET)
if(NAMEFIT_NO_DOS_TOOLS EQUAL 0 AND CMAKE_GENERATOR MATCHES "Unix Makefiles")
  set(NAMEFIT_DOS_DIR ${CMAKE_BINARY_DIR}/dos)
  add_custom_target(namefit_dos ALL
    COMMAND $(MAKE) -s -f ${CMAKE_SOURCE_DIR}/platform/dos/build.mk OUT=${NAMEFIT_DOS_DIR}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "DOS programs in ${NAMEFIT_DOS_DIR}"
    VERBATIM)
else()
  message(STATUS "DOS programs skipped: they need g++ with -m16, ld with elf_i386 and a Makefile generator")
endif()
