halvion_add_test(NAME tst_monitor_log SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_monitor_log.cpp LIBS halvion_monitor_window)
