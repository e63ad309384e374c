# The option dialogs' shared parts: radio control's, the skimmer feed's and the reports'
# dialogs driven alike (tst_option_dialogs).
if(TARGET halvion_radio_dialog AND TARGET halvion_spots_window AND TARGET halvion_reports_window)
    halvion_add_test(NAME tst_option_dialogs SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_option_dialogs.cpp
        LIBS halvion_radio_dialog halvion_spots_window halvion_reports_window)
endif()
