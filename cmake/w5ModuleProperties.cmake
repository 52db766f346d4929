# The build settings every w5 module needs: a shared library named <name>.so
# (no "lib" prefix) whose only visible symbols are the functions marked
# W5_EXPORT. Used by this project's own modules and, installed, by the w5
# package of module authors.
function(w5_module_properties target)
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so"
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()
