# The plot geometry, core only.
kestravo_test(preview_test preview_test.cpp)

# The window, driven with Qt Test without a display.
if(NOT TARGET kestravo_ui)
  return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Test)

foreach(name ui_window_test ui_about_test ui_application_test ui_export_test)
  add_executable(${name} ${name}.cpp ui_test_support.h)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE kestravo_ui Qt6::Test)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endforeach()

# The plot at the screen's pixel ratio, whole and fractional.
foreach(ratio 1.25 1.5 2 3)
  add_test(NAME ui_window_scaled_${ratio}_test COMMAND ui_window_test plotIsDrawnAtTheScreensPixelRatio)
  set_tests_properties(ui_window_scaled_${ratio}_test PROPERTIES
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=${ratio}" TIMEOUT 120)
endforeach()

# Frames are real only on a display: a virtual one of the test's own, with a
# window manager and without. Skipped where Xvfb or openbox is missing.
add_executable(ui_frame_test ui_frame_test.cpp ui_test_support.h)
set_target_properties(ui_frame_test PROPERTIES AUTOMOC ON)
target_link_libraries(ui_frame_test PRIVATE kestravo_ui Qt6::Test)
foreach(mode wm bare)
  add_test(NAME ui_frames_${mode}_test
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/ui_frames.sh $<TARGET_FILE:ui_frame_test> ${mode})
  set_tests_properties(ui_frames_${mode}_test PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endforeach()

# Saving through the window where a save fails or cannot rename.
add_executable(ui_save_test ui_save_test.cpp ui_test_support.h)
set_target_properties(ui_save_test PROPERTIES AUTOMOC ON)
target_link_libraries(ui_save_test PRIVATE kestravo_ui Qt6::Test)
add_test(NAME ui_save_test COMMAND ui_save_test)
set_tests_properties(ui_save_test PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
