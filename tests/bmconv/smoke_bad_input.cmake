# SPDX-License-Identifier: GPL-3.0-or-later
# A BMP that is no BMP: exit 4, one line on stderr naming the file, and the
# output that was there before is left alone.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/notes.bmp "this is text, not a picture\n")
file(WRITE ${WORK}/out.mbm "previous contents")
execute_process(COMMAND ${BMCONV} out.mbm /c16notes.bmp
  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 4)
  message(FATAL_ERROR "expected exit 4, got ${code}: ${out}${err}")
endif()
if(NOT err MATCHES "^bmconv: notes\\.bmp: [^\n]+\n$")
  message(FATAL_ERROR "expected one error line naming notes.bmp, got: ${err}")
endif()
file(READ ${WORK}/out.mbm kept)
if(NOT kept STREQUAL "previous contents")
  message(FATAL_ERROR "out.mbm was changed")
endif()
