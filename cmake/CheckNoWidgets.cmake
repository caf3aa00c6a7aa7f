# cmake -DPROGRAM=<file> -P CheckNoWidgets.cmake
# Fails when the program loads the Qt Widgets or Gui library: tools that need no screen stay free of it.
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE libraries RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed (${result})")
endif()
string(REGEX MATCHALL "libQt6(Widgets|Gui)[^ \t\n]*" widgets "${libraries}")
if(widgets)
  message(FATAL_ERROR "${PROGRAM} links ${widgets}")
endif()
message(STATUS "${PROGRAM}: no Qt Widgets or Gui")
