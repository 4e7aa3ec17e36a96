# The unity build of the libraries (RO3_UNITY_BUILD): each library's sources
# are compiled eight at a time as one unit. Two sources of one library that
# define a helper of the same name in an unnamed namespace (or as static)
# cannot share a unit; those below compile as units of their own. A batch that
# fails to compile with "redefinition of" names the next one to list here
# (paths relative to the source tree).
set(RO3_UNITY_ALONE
    game/BenchmarkMode.cpp
    game/GameCashModes.cpp
    game/GameCashStarters.cpp
    game/GameGuiFactories.cpp
    game/gui/GameGuiStack.cpp
    game/gui/GameGuiSystem.cpp
    game/StateBenchmarkTesting.cpp
    game/StateMenuAchievements.cpp
    app/watchdog/WinWatchdogStub.cpp
    core/codecs/Digest.cpp
    gui/widgets/GuiImage.cpp
    gui/widgets/GuiInput.cpp
    gui/widgets/GuiView.cpp
    media/input/WinMouseInput.cpp
    race/live/StateRaceLiveStartMenu.cpp
    race/mode/RaceModeScene.cpp
    race/resources/SkierResource.cpp
    race/resources/TrackResourceHost.cpp
    render/LockableEffect.cpp
    render/buffers/VertexBuffer.cpp
    render/opengl/OpenGLRenderer.cpp
    render/opengl/OpenGLRendererDraw.cpp
    render/opengl/OpenGLTexData.cpp
    render/opengl/OpenGLVertexBuffer.cpp
    scene/generated/InstanceMesh.cpp
)

# Sources whose file-local helpers share a name with a neighbour's in the
# folders below: they matter only when those folders are batched (a build
# without the unoptimised twins).
set(RO3_UNITY_ALONE_UNTWINNED
    effects/particles/ParticleForce.cpp
    physics/skier/SkierControllerP2Blending.cpp
    skier/skier/SkierRaceRules.cpp
)

# The demos' unoptimised twins (demos/CMakeLists.txt) compile these sources
# again at -O0 and take the rest of their library as built. A batch holding one
# of them would bring a second definition of everything in it into the twin,
# so they compile as units of their own too. A build without the twins (the
# sanitizer build) batches them as well.
set(RO3_UNITY_ALONE_GLOBS
    effects/particles/*.cpp
    physics/*.cpp
    physics/skier/*.cpp
    race/benchmark/*.cpp
    race/validation/*.cpp
    scene/animation/*.cpp
    skier/skier/*.cpp
    skier/cash/*.cpp
)

# ro3_unity_batch_library(library)
# Compiles the library's sources in batches, leaving the sources listed above
# out of them.
function(ro3_unity_batch_library library)
  set(alone_sources)
  foreach(alone ${RO3_UNITY_ALONE})
    list(APPEND alone_sources ${PROJECT_SOURCE_DIR}/${alone})
  endforeach()
  if(RO3_O0_TWINS)
    foreach(pattern ${RO3_UNITY_ALONE_GLOBS})
      file(GLOB matched CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${pattern})
      list(APPEND alone_sources ${matched})
    endforeach()
  else()
    foreach(alone ${RO3_UNITY_ALONE_UNTWINNED})
      list(APPEND alone_sources ${PROJECT_SOURCE_DIR}/${alone})
    endforeach()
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
