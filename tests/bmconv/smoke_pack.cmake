# SPDX-License-Identifier: GPL-3.0-or-later
# The real program packs seven vector inputs of mixed depths into one file and
# unpacks it again; both must give the reference converter's bytes.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/out)
set(in ${VECTORS}/in)
execute_process(
  COMMAND ${BMCONV} -q mixed.mbm -c16${in}/grad176x44_24.bmp -c16${in}/flat176x44_24.bmp -c12${in}/odd7x5_24.bmp
          -c8${in}/pal8_40x20.bmp -1${in}/mono33x9_1.bmp -c16${in}/icon16_key_24.bmp -1${in}/icon16_mask_1.bmp
  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "packing: exit ${code}: ${out}${err}")
endif()

function(expect_same got want)
  if(NOT EXISTS ${want})
    message(FATAL_ERROR "vector missing: ${want}")
  endif()
  file(SHA256 ${got} got_hash)
  file(SHA256 ${want} want_hash)
  if(NOT got_hash STREQUAL want_hash)
    message(FATAL_ERROR "${got} differs from ${want}")
  endif()
endfunction()
expect_same(${WORK}/mixed.mbm ${VECTORS}/multi/mixed.mbm)

set(names)
foreach(i RANGE 1 7)
  list(APPEND names out/u${i}.bmp)
endforeach()
execute_process(COMMAND ${BMCONV} -u mixed.mbm ${names}
  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "unpacking: exit ${code}: ${out}${err}")
endif()
foreach(i RANGE 1 7)
  expect_same(${WORK}/out/u${i}.bmp ${VECTORS}/multi/mixed_u${i}.bmp)
endforeach()
