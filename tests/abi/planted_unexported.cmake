# SPDX-License-Identifier: MIT
# The symbol check against a shared library that exports nothing of Tarvex's must fail and name a
# public function the static library defines (getCPUCount) as not exported.
execute_process(COMMAND perl ${CHECK} ${SHARED} ${STATIC} ${INCLUDE} RESULT_VARIABLE result OUTPUT_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a shared library that exports none of the public functions")
endif()
string(FIND "${output}" "not exported" heading)
string(FIND "${output}" "getCPUCount(std::optional<tvx::Number>&" named)
if(heading EQUAL -1 OR named EQUAL -1)
  message(FATAL_ERROR "the check failed without naming getCPUCount as not exported:\n${output}")
endif()
