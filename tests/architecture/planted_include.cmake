# SPDX-License-Identifier: MIT
# Copies the project's src/ and include/ to PLANTED, adds one upward include (a pci file that
# includes a reports header), and runs the layer check there: it must fail and name that include.
file(REMOVE_RECURSE ${PLANTED})
file(COPY ${ROOT}/src ${ROOT}/include DESTINATION ${PLANTED})
file(WRITE ${PLANTED}/src/pci/planted.cpp "#include \"reports/machine_identification.h\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DTABLE=${TABLE} -DROOT=${PLANTED} -P ${CMAKE_CURRENT_LIST_DIR}/check_layers.cmake
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE_RECURSE ${PLANTED})
if(result EQUAL 0)
  message(FATAL_ERROR "the layer check passed a pci file that includes a reports header:\n${output}")
endif()
if(NOT output MATCHES "src/pci/planted.cpp:1: layer pci includes \"reports/machine_identification.h\" of layer reports")
  message(FATAL_ERROR "the layer check failed, but not on the planted include:\n${output}")
endif()
message("the planted upward include is refused")
