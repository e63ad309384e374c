halvion_add_test(NAME tst_monitor SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_monitor.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/monitor_signal.h LIBS halvion_monitor)
# Thousands of generated slots measured one after the other: about a minute on an idle
# core, several on a busy machine.
set_tests_properties(tst_monitor PROPERTIES TIMEOUT 300)
