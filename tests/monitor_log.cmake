halvion_add_test(NAME tst_monitor_log SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_monitor_log.cpp ${CMAKE_CURRENT_SOURCE_DIR}/monitor_signal.h LIBS halvion_monitor_window halvion_spot_log)
