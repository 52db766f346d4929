cmake_minimum_required(VERSION 3.20)
# Fails when a file of the debugger includes the VM's state header: the
# debugger reads the VM through vm/core.h, vm/observe.h and vm/cpu.h.
file(GLOB sources ${DEBUGGER_DIR}/*.cpp ${DEBUGGER_DIR}/*.h)
foreach(source ${sources})
  file(STRINGS ${source} lines REGEX "^#include \"vm/state\\.h\"")
  if(lines)
    message(SEND_ERROR "${source}: includes vm/state.h; use the VM's interface (vm/core.h, vm/observe.h, vm/cpu.h)")
  endif()
endforeach()
