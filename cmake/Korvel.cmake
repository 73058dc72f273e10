# Helpers shared by every target kind, so that a folder's CMakeLists.txt stays a few lines.

# Warnings for our own code only; third-party sources compiled into a target set their own flags.
function(korvel_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# korvel_add_test(NAME n SOURCES a.cpp ... [LIBS l ...] [LABELS unit|peer|gui ...])
# Builds one QtTest executable and registers it with CTest. Widget tests (label gui) run offscreen.
function(korvel_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
    if(T_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "korvel_add_test: unknown arguments ${T_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT T_NAME OR NOT T_SOURCES OR NOT T_LABELS)
        message(FATAL_ERROR "korvel_add_test: NAME, SOURCES and LABELS are required")
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE korveltestsupport Qt5::Test ${T_LIBS})
    korvel_warnings(${T_NAME})
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set(env "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
    if(KORVEL_SANITIZE)
        # The fast unwinder: every suppressed leak has the library the suppression names in its top
        # frames, and the slow one takes three times as long on the windows' programs.
        set(asan "detect_leaks=1:abort_on_error=1:strict_string_checks=1")
        list(APPEND env "ASAN_OPTIONS=${asan}"
            "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
            "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
    endif()
    # The longest suites take 150 to 270 s under the sanitizers on a machine loaded several times
    # over; a bound that close would fail a passing suite.
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "${env}" TIMEOUT 600)
endfunction()
