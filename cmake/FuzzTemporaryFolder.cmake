# Checks that a fuzz target keeps its files in the temporary folder the
# environment names and leaves nothing there: run with TMPDIR set to an empty
# folder, it must pass and leave the folder empty; with TMPDIR naming a folder
# that does not exist, it must fail, or it never looked at TMPDIR.
# cmake -DTARGET=<program> -DCORPUS=<folder> -DSCRATCH=<folder> -P FuzzTemporaryFolder.cmake
foreach(variable TARGET CORPUS SCRATCH)
  if(NOT ${variable})
    message(FATAL_ERROR "FuzzTemporaryFolder.cmake needs -D${variable}=...")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/tmp ${SCRATCH}/artifacts)
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${SCRATCH}/tmp
                        ${TARGET} --seconds 0.5 --artifacts ${SCRATCH}/artifacts ${CORPUS}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TARGET} failed (${result}) with TMPDIR=${SCRATCH}/tmp")
endif()
file(GLOB left ${SCRATCH}/tmp/*)
if(left)
  message(FATAL_ERROR "${TARGET} left ${left} in its temporary folder")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${SCRATCH}/missing
                        ${TARGET} --seconds 0 --artifacts ${SCRATCH}/artifacts ${CORPUS}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(result EQUAL 0)
  message(FATAL_ERROR "${TARGET} ran with TMPDIR naming no folder: it does not keep its files there")
endif()
file(REMOVE_RECURSE ${SCRATCH})
