# The unity build of the libraries (RO3_UNITY_BUILD): each library's sources
# are compiled RO3_UNITY_BATCH_SIZE at a time as one unit. Two sources of one
# library that define a helper of the same name in an unnamed namespace (or as
# static) cannot share a unit, and each such unit costs a whole parse: give the
# helper a name of its own in its file (or move a truly shared one into a
# header of its library). A source listed below compiles as a unit of its own;
# none is at present (paths relative to the source tree).
set(RO3_UNITY_ALONE
)

# The same for sources in the folders below; none at present.
set(RO3_UNITY_ALONE_UNTWINNED
)

# The folders whose sources the demos' unoptimised twins (demos/CMakeLists.txt)
# compile again at -O0, taking the rest of their library as built. A batch
# holding sources of such a folder and others would bring a second definition
# of those others into the twin, or optimised copies of the twinned code
# inlined into them. With the twins, each of these folders is therefore
# batched on its own (ro3_folder_batches), and the twins' -O0 objects are
# batched the same way: a twin's batch defines just what the library's batch
# of the same sources does.
set(RO3_UNITY_TWINNED_FOLDERS
    effects/particles
    physics
    physics/skier
    scene/animation
    skier/skier
)

# With the twins, these sources compile as units of their own: they have no
# twins, but a batch of them beside the twinned folders' once broke the
# twins' link.
set(RO3_UNITY_ALONE_GLOBS
    race/benchmark/*.cpp
    race/validation/*.cpp
    skier/cash/*.cpp
)

# ro3_folder_batches(result folder name)
# Writes the C++ sources directly in folder (relative to the source tree) as
# batches of RO3_UNITY_BATCH_SIZE into batches/<name>/, the sources listed in
# RO3_UNITY_ALONE and RO3_UNITY_ALONE_UNTWINNED apart, and sets result to the
# batches followed by those sources. Called with the same folder, it makes the
# same units in every target (a library, a twin's -O0 objects).
function(ro3_folder_batches result folder name)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  set(alone ${RO3_UNITY_ALONE} ${RO3_UNITY_ALONE_UNTWINNED})
  string(REPLACE "/" "_" tag "${folder}")
  set(output ${CMAKE_BINARY_DIR}/batches/${name}/${tag})
  set(included)
  set(loose)
  foreach(source ${sources})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    if(relative IN_LIST alone)
      list(APPEND loose ${source})
      continue()
    endif()
    list(APPEND included "#include \"${relative}\"\n")
  endforeach()
  ro3_write_batches(units ${output}_ ${RO3_UNITY_BATCH_SIZE} ${included})
  if(units)
    set_source_files_properties(${units} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  set(${result} ${units} ${loose} PARENT_SCOPE)
endfunction()

# ro3_unity_batch_library(library)
# Compiles the library's sources in batches, leaving the sources listed above
# out of them.
function(ro3_unity_batch_library library)
  set(alone_sources)
  foreach(alone ${RO3_UNITY_ALONE})
    list(APPEND alone_sources ${PROJECT_SOURCE_DIR}/${alone})
  endforeach()
  foreach(alone ${RO3_UNITY_ALONE_UNTWINNED})
    list(APPEND alone_sources ${PROJECT_SOURCE_DIR}/${alone})
  endforeach()
  if(RO3_O0_TWINS)
    foreach(pattern ${RO3_UNITY_ALONE_GLOBS})
      file(GLOB matched CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${pattern})
      list(APPEND alone_sources ${matched})
    endforeach()
    # Each twinned folder of this library in batches of its own.
    get_target_property(sources ${library} SOURCES)
    foreach(folder ${RO3_UNITY_TWINNED_FOLDERS})
      file(GLOB in_folder CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
      set(found FALSE)
      foreach(source ${in_folder})
        if(source IN_LIST sources)
          set(found TRUE)
        endif()
      endforeach()
      if(found)
        list(REMOVE_ITEM sources ${in_folder})
        ro3_folder_batches(units ${folder} ${library})
        list(APPEND sources ${units})
      endif()
    endforeach()
    set_property(TARGET ${library} PROPERTY SOURCES ${sources})
  endif()
  if(alone_sources)
    set_source_files_properties(${alone_sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  ro3_batch_test_sources(${library} ${RO3_UNITY_BATCH_SIZE})
  # In a batch every source is an included file, for which GCC warns about
  # types in unnamed namespaces as if they were in a header. (Clang has no such
  # warning, and would warn about the unknown option in every batch.)
  target_compile_options(${library} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()
