# Packages the staged VS Code extension as a .vsix with vsce (which checks
# its manifest) and unpacks the result beside it, so that tests read the
# files as VS Code gets them:
#   cmake -DNPM=npm -DSTAGE=<staged extension> -DVSIX=<output> -P package.cmake
foreach(var NPM STAGE VSIX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "package.cmake needs -D${var}=...")
  endif()
endforeach()
# The files of an earlier packaging stay out of this one.
file(REMOVE_RECURSE ${STAGE}/unpacked ${VSIX})
execute_process(COMMAND ${NPM} ci --no-audit --no-fund --loglevel=error
  WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "npm ci failed in ${STAGE}")
endif()
execute_process(COMMAND ${STAGE}/node_modules/.bin/vsce package --skip-license --allow-missing-repository --out ${VSIX}
  WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "vsce could not package the extension in ${STAGE}")
endif()
file(MAKE_DIRECTORY ${STAGE}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${VSIX} WORKING_DIRECTORY ${STAGE}/unpacked RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "can't unpack ${VSIX}")
endif()
