# The installation, the manual pages, the completion and the .deb, checked as
# a distribution checks them. Sanitized builds are not what gets packaged.
if(TARGET kestravo AND NOT KESTRAVO_SANITIZE)
  set(packaging_test bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging_test.sh)
  set(trees ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  # One installation into the build folder, which the next three read.
  add_test(NAME packaging_install COMMAND ${packaging_test} install ${trees})
  set_tests_properties(packaging_install PROPERTIES FIXTURES_SETUP packaging_root)
  foreach(check tree manual completion)
    add_test(NAME packaging_${check} COMMAND ${packaging_test} ${check} ${trees})
    set_tests_properties(packaging_${check} PROPERTIES FIXTURES_REQUIRED packaging_root)
  endforeach()
  foreach(check icons dirs deb)
    add_test(NAME packaging_${check} COMMAND ${packaging_test} ${check} ${trees})
  endforeach()
endif()
