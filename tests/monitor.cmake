halvion_add_test(NAME tst_monitor SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_monitor.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/monitor_signal.h LIBS halvion_monitor)
# Thousands of generated slots measured one after the other: about a minute on an idle
# core, several on a busy machine, and a quarter of an hour or more under the sanitizers.
halvion_test_timeout(tst_monitor 600)
