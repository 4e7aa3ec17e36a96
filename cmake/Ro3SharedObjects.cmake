include_guard(GLOBAL)

# ro3_shared_objects(name SOURCES sources... [INCLUDES folders...] [DEFINITIONS definitions...])
# Helper sources that several demos and benchmarks take (a test's skier run,
# the offscreen OpenGL context) are compiled once a build, as an object library
# whose objects those programs take, instead of once in every program: they
# were a third of the demos' and benchmarks' compile time. They are compiled
# with the flags each program gave its own copy: every library's include
# folders and definitions, as ro3_link_whole gives a program, and the include
# folders and definitions named here.
function(ro3_shared_objects name)
  cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDES;DEFINITIONS" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  if(ARG_INCLUDES)
    target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  endif()
  get_property(libraries GLOBAL PROPERTY RO3_STATIC_SUBSYSTEMS)
  target_link_libraries(${name} PRIVATE ${libraries})
  if(ARG_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  endif()
endfunction()
