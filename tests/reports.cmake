# Reception reports to PSK Reporter: the writer, the schedule and the sender against a
# collector of the test's own on 127.0.0.1, read again by tshark (tst_reports); the
# dialog and the program's wiring (tst_reports_window); the monitor's five live inputs
# reporting end to end (tst_reports_live).
if(TARGET halvion_reports)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Network)
    halvion_add_test(NAME tst_reports
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_reports.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ipfix_collector.h
            ${CMAKE_CURRENT_SOURCE_DIR}/ipfix_checks.h
        LIBS halvion_reports halvion_reports_slot Qt6::Network)
endif()
if(TARGET halvion_reports_window AND TARGET halvion_program)
    halvion_add_test(NAME tst_reports_window
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_reports_window.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ipfix_collector.h
        LIBS halvion_program halvion_monitor_module halvion_reports_window Qt6::Network)
endif()
if(TARGET halvion_reports_window AND TARGET halvion_program)
    # About a minute and a half of real-time audio on five inputs.
    halvion_add_test(NAME tst_reports_live
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_reports_live.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ipfix_checks.h
        LIBS halvion_program halvion_monitor_module halvion_reports_window Qt6::Network)
    halvion_test_timeout(tst_reports_live 300)
endif()
if(TARGET halvion_reports_window AND TARGET halvion_monitor_module)
    # Not a test: the dialog and the monitor window with a report sent, for scripts/make_reports_shot.sh.
    add_executable(reports_demo EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/reports_demo.cpp)
    target_link_libraries(reports_demo PRIVATE halvion_reports_window halvion_monitor_module halvion_radio Qt6::Network)
endif()
