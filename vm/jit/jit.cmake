# The native-code compiler's sources for the VM's core library: the asmjit
# backend on x86-64 hosts that have the library, elsewhere the fallback that
# leaves -J to the interpreter.
find_package(asmjit CONFIG QUIET)
if(asmjit_FOUND AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(W5VM_JIT_SOURCES jit/native_code.cpp jit/emitter.cpp jit/templates.cpp jit/module_call.cpp jit/register_map.cpp jit/code_index.cpp
      jit/proven_loops.cpp jit/liveness.cpp)
  set(W5VM_JIT_LIBRARIES asmjit::asmjit)
  set(W5VM_HAVE_JIT ON)
else()
  set(W5VM_JIT_SOURCES jit/no_backend.cpp)
  set(W5VM_JIT_LIBRARIES)
  set(W5VM_HAVE_JIT OFF)
endif()
