# Build helpers shared by every folder: one library per folder, one test
# binary per test folder, one benchmark binary per benchmark folder.

include_guard(GLOBAL)

function(kemra_add_folder_if_present folder)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${folder}/CMakeLists.txt)
        add_subdirectory(${folder})
    endif()
endfunction()

# Warnings apply to our own targets only; Debian's headers come in as SYSTEM.
function(kemra_apply_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(KEMRA_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

if(KEMRA_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(KEMRA_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT KEMRA_SANITIZE STREQUAL "")
    message(FATAL_ERROR "KEMRA_SANITIZE must be address or thread, not '${KEMRA_SANITIZE}'")
endif()
# The sanitizers' checks double every object's code, and full debug
# information with it: a whole sanitizer build came to about 32 GB. Their
# reports need file and line only, which line tables give in half the space
# and a quarter less compile time.
if(NOT KEMRA_SANITIZE STREQUAL "")
    add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
    # Most of a sanitizer program's data is addresses (the checker's tables of
    # globals, vtables, type records); in a position-independent program each
    # is a run-time relocation, and they made a third of its size. Linked at a
    # fixed address they are resolved when it is linked. The objects stay
    # position-independent, so they link into either.
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
    # The static libraries name their objects instead of holding copies of
    # them: the objects are twice their plain size here.
    foreach(lang C CXX)
        set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
        set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
    endforeach()
endif()

# In a fuzz build every library a fuzz target links reports coverage to libFuzzer;
# only the targets themselves link its main.
if(KEMRA_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
    # clang's function-type check writes each function's type as an offset
    # from its entry; beside the coverage counters the split parts of a
    # coroutine land in other sections, where the assembler cannot write that
    # offset. The other undefined-behaviour checks stay.
    if(KEMRA_SANITIZE STREQUAL "address")
        add_compile_options(-fno-sanitize=function)
    endif()
endif()

# Double-word compare-and-swap on x86_64 (cmpxchg16b).
add_compile_options(-mcx16)

macro(kemra_find_dependencies)
    find_package(PkgConfig REQUIRED)
    find_package(Threads REQUIRED)
    find_package(ZLIB REQUIRED)
    find_package(PNG REQUIRED)
    find_package(Freetype REQUIRED)
    find_package(OpenSSL REQUIRED)
    find_package(CURL REQUIRED)
    find_package(SDL2 REQUIRED CONFIG)
    find_package(astcenc REQUIRED CONFIG)
    # JSON texts: the analytics context writer's escaping and the bridges' parser.
    find_package(nlohmann_json REQUIRED CONFIG)
    pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
    pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
    pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
    pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
    pkg_check_modules(BDWGC REQUIRED IMPORTED_TARGET bdw-gc)
    pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
    pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
    pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
    # The loopback HTTP and HTTPS servers of the tests (built with OpenSSL).
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    pkg_check_modules(SPEEX REQUIRED IMPORTED_TARGET speex)
    pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
    pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
    # Movie files: demuxing, decoding and pixel conversion.
    pkg_check_modules(AVFORMAT REQUIRED IMPORTED_TARGET libavformat)
    pkg_check_modules(AVCODEC REQUIRED IMPORTED_TARGET libavcodec)
    pkg_check_modules(SWSCALE REQUIRED IMPORTED_TARGET libswscale)
    pkg_check_modules(AVUTIL REQUIRED IMPORTED_TARGET libavutil)
    # Bullet's own CMake files define no targets; its pkg-config file does.
    pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
    # Header-only: sparsehash, and stb, whose implementations a single .cpp of
    # ours compiles (Debian's libstb.so is not linked).
    find_path(SPARSEHASH_INCLUDE_DIR sparsehash/dense_hash_map REQUIRED)
    find_path(STB_INCLUDE_DIR stb_image_resize.h PATH_SUFFIXES stb REQUIRED)
    if(NOT TARGET Kemra::sparsehash)
        add_library(Kemra::sparsehash INTERFACE IMPORTED)
        set_target_properties(Kemra::sparsehash PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${SPARSEHASH_INCLUDE_DIR})
        add_library(Kemra::stb INTERFACE IMPORTED)
        set_target_properties(Kemra::stb PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${STB_INCLUDE_DIR})
    endif()
    if(BUILD_TESTING)
        find_package(GTest REQUIRED)
    endif()
    find_package(benchmark REQUIRED)
endmacro()

# kemra_library(KemraCore [LINK lib...])
# One static library from every source file below the calling folder, but for
# subfolders with a CMakeLists.txt of their own: each of those is a library of
# its own (one folder, one library), which the caller adds.
function(kemra_library name)
    cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(list_file IN LISTS own_lists)
        get_filename_component(subfolder ${list_file} DIRECTORY)
        list(FILTER sources EXCLUDE REGEX "^${subfolder}/")
    endforeach()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC Threads::Threads ${ARG_LINK})
    kemra_apply_warnings(${name})
    list(LENGTH sources source_count)
    set(c_sources ${sources})
    list(FILTER c_sources INCLUDE REGEX "\\.c$")
    if(source_count GREATER_EQUAL 4 AND NOT c_sources)
        kemra_library_precompiled_header(${name})
    endif()
endfunction()

# Much of a library file's compile goes to reading the standard library's
# headers again: a library of several files reads the common ones once, from a
# precompiled header, and its files compile about two fifths faster. Only
# standard headers go in, so no file reaches an engine header it does not
# include (the layering reads the includes); libraries with C files have none.
# Every library reuses the one header: what decides whether GCC accepts it
# (position-independent code, optimisation, debug information) is the same for
# all of them, and a library's own definitions name nothing in the standard
# headers. One header instead of one a library keeps about 4 GB out of a build
# and 50 header compiles out of its time; should a library's flags ever part
# from the others', -Winvalid-pch (which CMake adds) with -Werror says so.
set(KEMRA_LIBRARY_PCH_HEADERS algorithm atomic cmath cstdint cstdio cstdlib cstring functional limits map memory new
    string utility vector)
function(kemra_library_precompiled_header target)
    if(NOT TARGET kemra-library-pch)
        kemra_add_library_pch_owner()
    endif()
    target_precompile_headers(${target} REUSE_FROM kemra-library-pch)
    kemra_quiet_pch_false_positives(${target})
endfunction()

function(kemra_add_library_pch_owner)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/kemra-library-pch.cpp
        CONTENT "// Owns the precompiled header of standard headers every library reuses.\n")
    add_library(kemra-library-pch STATIC ${CMAKE_BINARY_DIR}/kemra-library-pch.cpp)
    set(headers)
    foreach(header IN LISTS KEMRA_LIBRARY_PCH_HEADERS)
        list(APPEND headers "<${header}>")
    endforeach()
    target_precompile_headers(kemra-library-pch PRIVATE ${headers})
    kemra_apply_warnings(kemra-library-pch)
    kemra_quiet_pch_false_positives(kemra-library-pch)
endfunction()

# GCC 12 reports std::string concatenations as out of bounds or overflowing when it
# inlines them from a precompiled header (a known false positive; the tests' too).
# Clang, which builds the fuzz targets, knows no such warnings and refuses the options.
function(kemra_quiet_pch_false_positives target)
    target_compile_options(${target} PRIVATE
        "$<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds;-Wno-stringop-overflow;-Wno-stringop-overread>")
endfunction()

# kemra_test_suite(Core [LINK lib...] [PROGRAM name source... [LABELS extra...]]...)
# The folder's test binary from its *.cpp files (minus those a PROGRAM takes),
# labelled with the suite name. A PROGRAM is a further binary in the same suite,
# for tests that need a fresh process. Extra LABELS (e.g. GC) go on the whole
# suite when given before any PROGRAM.
function(kemra_test_suite suite)
    set(common_link)
    set(suite_labels ${suite})
    set(programs)
    set(mode "")
    set(current_program "")
    foreach(arg IN LISTS ARGN)
        if(arg STREQUAL "LINK" OR arg STREQUAL "LABELS")
            set(mode ${arg})
        elseif(arg STREQUAL "PROGRAM")
            set(mode PROGRAM_NAME)
        elseif(mode STREQUAL "PROGRAM_NAME")
            set(current_program ${arg})
            list(APPEND programs ${arg})
            set(${arg}_sources)
            set(${arg}_labels)
            set(mode PROGRAM_SOURCES)
        elseif(mode STREQUAL "PROGRAM_SOURCES")
            list(APPEND ${current_program}_sources ${CMAKE_CURRENT_SOURCE_DIR}/${arg})
        elseif(mode STREQUAL "LINK" AND current_program STREQUAL "")
            list(APPEND common_link ${arg})
        elseif(mode STREQUAL "LINK")
            list(APPEND ${current_program}_link ${arg})
        elseif(mode STREQUAL "LABELS" AND current_program STREQUAL "")
            list(APPEND suite_labels ${arg})
        elseif(mode STREQUAL "LABELS")
            list(APPEND ${current_program}_labels ${arg})
        else()
            message(FATAL_ERROR "kemra_test_suite(${suite}): unexpected argument '${arg}'")
        endif()
    endforeach()

    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(program IN LISTS programs)
        list(REMOVE_ITEM sources ${${program}_sources})
    endforeach()

    # Tests/Runtime/Core -> test_core, Tests/Runtime/Core/Math -> test_core_math,
    # Tests/Platform/Foundation -> test_platform_foundation.
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/Tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REGEX REPLACE "^Runtime/" "" relative "${relative}")
    string(REPLACE "/" "_" binary "${relative}")
    string(TOLOWER "${binary}" binary)
    if(sources)
        _kemra_test_binary(test_${binary} "${sources}" "${common_link}" "${suite_labels}")
    endif()
    foreach(program IN LISTS programs)
        _kemra_test_binary(${program} "${${program}_sources}" "${common_link};${${program}_link}"
            "${suite_labels};${${program}_labels}")
    endforeach()
endfunction()

# Test programs carry line tables only (-g1) in the optimised build with debug
# information: backtraces, perf and stepping by line work, and the test code,
# more than half of a clean build, compiles a quarter faster. Their own code
# is not optimised (-O0): what they test is the engine's libraries, built at
# -O2, while the test code's expanded assertions compile in three fifths of
# the time -O2 takes, and the suite runs no slower.
function(kemra_test_debug_info target)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1 -O0>)
endfunction()

# The checkers that compute a check's expected picture without engine code,
# and the benchmarks, stay optimised (a checker works through every pixel, a
# benchmark measures its own loops) but carry line tables only, as the test
# programs do: their backtraces and perf profiles keep file and line, and
# their code compiles a quarter faster. The engine code they link keeps its
# full debug information.
function(kemra_line_tables_only target)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
endfunction()

# A test program's files compile in batches of KEMRA_TEST_UNITY_BATCH, each
# batch one translation unit: the engine headers, GoogleTest's templates and
# the inline functions they emit are compiled once a batch instead of once a
# file, and the test code compiles in about a third of the processor time.
# The files of a batch share one scope: a file whose helpers (in its anonymous
# namespace, or a using-directive) meet another file's compiles alone, listed
# in Tests/CompileAlone.txt. GCC's warning for a type of an anonymous
# namespace used in an included file reads every batched file as a header and
# is off for these programs.
set(KEMRA_TEST_UNITY_BATCH 8)
function(kemra_test_unity_build target)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KEMRA_TEST_UNITY_BATCH})
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Tests/CompileAlone.txt)
    file(STRINGS ${CMAKE_SOURCE_DIR}/Tests/CompileAlone.txt alone REGEX "^[^#]")
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
        get_filename_component(source_path ${source} ABSOLUTE)
        file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source_path})
        if(relative IN_LIST alone)
            set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
endfunction()

function(_kemra_test_binary name sources link labels)
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE KemraTestMain ${link} GTest::gtest GTest::gmock)
    target_precompile_headers(${name} REUSE_FROM kemra-test-pch)
    kemra_test_debug_info(${name})
    kemra_test_unity_build(${name})
    # GCC 12 reports std::string concatenations as out of bounds or overflowing when it
    # inlines them from a precompiled header (a known false positive).
    target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    kemra_apply_warnings(${name})
    gtest_discover_tests(${name}
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
        TEST_LIST ${name}_TESTS
        DISCOVERY_TIMEOUT 60)
    # The labels go on in a script of our own, read by ctest after the discovered
    # tests: a list of several labels does not survive GoogleTest's discovery
    # script, which splits it into separate property arguments.
    set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${label_script}
        "if(${name}_TESTS)\n"
        "    set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
endfunction()

# kemra_picture_check(prefix name size labels checker...): what a user sees.
# Data/Checks/<name>.json is built, played headless on Mesa for two frames at
# `size` and its picture left in the build folder as <name>.png
# (<prefix>Picture-<name>, labels `labels` and GC) with what the player printed
# beside it as <name>.log; then the checker command,
# which computes the expected picture without engine code, must accept it
# (<prefix>Check-<name>, after the picture). The player runs over a data home
# of the check's own, so no stored preference changes what it draws; a
# caller's KEMRA_PICTURE_CHECK_ENV (NAME=value ...) goes into its environment.
function(kemra_picture_check prefix name size labels)
    set(bundle ${CMAKE_CURRENT_BINARY_DIR}/${name}-bundle)
    add_test(NAME ${prefix}Picture-${name}
        COMMAND sh -c "rm -rf '${bundle}' '${bundle}-home' && mkdir -p '${bundle}' '${bundle}-home' && \
'$<TARGET_FILE:player-data-builder>' '${bundle}' --scene '${CMAKE_SOURCE_DIR}/Data/Checks/${name}.json' \
--data '${CMAKE_SOURCE_DIR}/Data' && env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME='${bundle}-home' ${KEMRA_PICTURE_CHECK_ENV} \
'$<TARGET_FILE:kemra-player>' \
-bundle '${bundle}' -screen-size ${size} -frames 2 -screenshot '${CMAKE_BINARY_DIR}/${name}.png' \
> '${CMAKE_BINARY_DIR}/${name}.log' 2>&1; rc=$?; cat '${CMAKE_BINARY_DIR}/${name}.log'; exit $rc")
    set_tests_properties(${prefix}Picture-${name} PROPERTIES LABELS "${labels};GC" FIXTURES_SETUP ${name}_picture)
    add_test(NAME ${prefix}Check-${name} COMMAND ${ARGN})
    set_tests_properties(${prefix}Check-${name} PROPERTIES LABELS "${labels}" FIXTURES_REQUIRED ${name}_picture)
endfunction()

# kemra_benchmark(Core [LINK lib...]): bench_core from the folder's *.cpp files
# and the benchmark main, which puts the ratio and target on targeted cases.
function(kemra_benchmark folder)
    cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
    string(TOLOWER ${folder} lower)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_executable(bench_${lower} ${sources} ${CMAKE_SOURCE_DIR}/Benchmarks/Support/BenchmarkMain.cpp)
    target_link_libraries(bench_${lower} PRIVATE ${ARG_LINK} benchmark::benchmark)
    target_include_directories(bench_${lower} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/Benchmarks)
    kemra_apply_warnings(bench_${lower})
    kemra_line_tables_only(bench_${lower})
endfunction()

# kemra_fuzz_target(name source [LINK lib...] [SEEDS seed_source | CORPUS dir] [ARGS flag...]): a
# libFuzzer binary, built only in the fuzz configuration, run by ctest for a
# few seconds over the seed corpus in <name>_corpus beside the source. With
# SEEDS, a program built from seed_source writes the corpus into the build
# folder instead (run as `program <name> <folder>` after each build), so seeds
# made by our own writers need no binary files in the repository. ARGS go to
# the fuzzer (e.g. -malloc_limit_mb=256). CORPUS names a folder that a build
# step of the caller fills.
function(kemra_fuzz_target name source)
    if(NOT KEMRA_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "SEEDS;CORPUS" "LINK;ARGS" ${ARGN})
    add_executable(fuzz_${name} ${source})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_LINK})
    target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR})
    kemra_apply_warnings(fuzz_${name})
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/${name}_corpus)
    if(ARG_SEEDS)
        set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
        file(MAKE_DIRECTORY ${corpus})
        get_filename_component(seeder ${ARG_SEEDS} NAME_WE)
        string(TOLOWER ${seeder} seeder)
        set(seeder seeds_${seeder})
        if(NOT TARGET ${seeder})
            add_executable(${seeder} ${ARG_SEEDS})
            target_link_libraries(${seeder} PRIVATE ${ARG_LINK})
            target_include_directories(${seeder} PRIVATE ${CMAKE_SOURCE_DIR})
            kemra_apply_warnings(${seeder})
        endif()
        # A post-build step names its program but does not order the build
        # after it: without the dependency a parallel build may run the seeder
        # while it is still being linked.
        add_dependencies(fuzz_${name} ${seeder})
        add_custom_command(TARGET fuzz_${name} POST_BUILD COMMAND ${seeder} ${name} ${corpus} VERBATIM)
    elseif(ARG_CORPUS)
        set(corpus ${ARG_CORPUS})
        file(MAKE_DIRECTORY ${corpus})
    endif()
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_work)
    file(MAKE_DIRECTORY ${work})
    add_test(NAME fuzz_${name}
        COMMAND fuzz_${name} -max_total_time=5 -timeout=10 -rss_limit_mb=4096 ${ARG_ARGS} ${work} ${corpus})
    set_tests_properties(fuzz_${name} PROPERTIES LABELS "Fuzz")
    # scripts/test --fuzz builds this target alone: the fuzz targets and what they link.
    if(NOT TARGET kemra_fuzz_targets)
        add_custom_target(kemra_fuzz_targets)
    endif()
    add_dependencies(kemra_fuzz_targets fuzz_${name})
endfunction()
