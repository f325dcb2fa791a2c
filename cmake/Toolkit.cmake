# toolkit_library(NAME [STATIC] DIRS dir... LIBS lib...): a library made of every .cpp/.h
# of the given folders (not of their subfolders).
function(toolkit_library name)
  cmake_parse_arguments(L "STATIC" "" "DIRS;LIBS" ${ARGN})
  set(sources)
  foreach(dir ${L_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  if(L_STATIC)
    add_library(${name} STATIC ${sources})
  else()
    add_library(${name} SHARED ${sources})
  endif()
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(${name} PUBLIC ${L_LIBS})
endfunction()

# toolkit_test(NAME SOURCES... LIBS ... [WIDGETS] [SPANS]): a GoogleTest program registered with
# CTest. Its main runs a QCoreApplication (a QApplication with WIDGETS) on the offscreen
# platform, so no test needs a display and no window waits for a person. SPANS labels a
# program that asserts bounds on spans of the clock ("spans"): the test command runs
# those once more with simulated pauses (tests/support/PauseMode.h).
function(toolkit_test name)
  cmake_parse_arguments(T "WIDGETS;SPANS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_WIDGETS)
    target_link_libraries(${name} PRIVATE ${T_LIBS} TestSupportWidgets)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} TestSupport)
  endif()
  # In the sanitized test build a test's own code is compiled without optimisation: it
  # runs once, the libraries it drives keep theirs, and that takes about a third off the
  # CPU its files cost to compile.
  if(TOOLKIT_SANITIZE)
    target_compile_options(${name} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-O0>")
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TOOLKIT_BUILD_DIR=${PROJECT_BINARY_DIR};ASAN_OPTIONS=abort_on_error=1:detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    TIMEOUT 600)
  if(T_SPANS)
    set_tests_properties(${name} PROPERTIES LABELS spans)
  endif()
endfunction()
