# The live input through a real PulseAudio server started by the test itself: the README's
# null-sink recipe, a source removed and added, the server killed and started again
# (some six minutes of real-time audio).
halvion_add_test(NAME tst_monitor_live SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_monitor_live.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/monitor_signal.h LIBS halvion_program halvion_monitor_module)
halvion_test_timeout(tst_monitor_live 900)

# Five receivers at once through the same kind of server: about two minutes of real-time audio.
halvion_add_test(NAME tst_monitor_five SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_monitor_five.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/monitor_signal.h LIBS halvion_program halvion_monitor_module)
halvion_test_timeout(tst_monitor_five 300)
