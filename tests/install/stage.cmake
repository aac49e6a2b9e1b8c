# Puts a fresh copy of what a user gets from the build folder BUILD into DIR: the tree
# `cmake --install` lays out under the prefix DIR (WHAT=tree), or the Debian package cpack makes
# (WHAT=package, the cpack program CPACK). A fresh folder, so that a file the install no longer
# gives cannot linger from an earlier run.
file(REMOVE_RECURSE ${DIR})
if(WHAT STREQUAL "tree")
  set(command ${CMAKE_COMMAND} --install ${BUILD} --prefix ${DIR})
elseif(WHAT STREQUAL "package")
  set(command ${CPACK} --config ${BUILD}/CPackConfig.cmake -B ${DIR})
else()
  message(FATAL_ERROR "stage.cmake: WHAT is \"${WHAT}\", neither tree nor package")
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  list(JOIN command " " shown)
  message(FATAL_ERROR "${shown} failed (${status}):\n${output}")
endif()
